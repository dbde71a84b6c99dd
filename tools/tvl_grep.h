// tvl grep (tvl_grep.cpp), and what it takes from the rest of tvl (tvl.cpp).
#pragma once

// tvl grep [-i] [-n] TEXT DOC, given the arguments after "grep"; answers the exit status.
int TvlGrep(int argc, char** argv);

// Reads a document into the tree as tvl check does: 2 when it cannot be used (said on stderr),
// 1 when it is damaged (the nodes before the damage are there), else -1.
int TvlReadDocument(const char* pszPath);
// Says on stderr where the document last read is damaged.
void TvlReportDamage(const char* pszPath);
