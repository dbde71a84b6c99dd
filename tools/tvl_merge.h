// tvl merge: two versions of one document made into one (document/merge.h).
#pragma once

// The arguments after the verb: [--base BASE] OURS THEIRS OUT. Exit status 0 when the merge
// needed nothing kept both ways, 1 when it did, 2 on errors (nothing is written then).
int TvlMerge(int argc, char** argv);
