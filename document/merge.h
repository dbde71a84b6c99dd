// Merging two versions of one document: what a sync tool leaves when the document was changed
// on two machines between two syncs (the file it kept and its conflict copy), or the version
// on disk and the one in hand.
//
// Nodes are matched across the versions by what identifies them in the file: the create
// stamp and the kind first, then the name and the place (the matched parent), then the
// content. The entries of address books, to-do lists and lists are matched alike: equal
// entries first, then the same first date and first text, then the same first date, then the
// same first text.
//
// With a base (a version both descend from) the merge is three-way: a change made on one
// side only is taken; a node changed on both sides in different ways keeps ours and gets
// theirs beside it, named "NAME (other copy)"; an entry changed on both sides keeps ours and
// gets theirs as a second entry; a node deleted on one side is deleted unless the other side
// changed it (or keeps a node below it); a node added on either side is kept. Without a base
// it is two-way: nothing is deleted, and whatever differs is kept both ways.
//
// The result depends only on the three versions, never on the order of hash tables or the
// clock.
#pragma once

#include "document/interchange.h"

#include <string>
#include <vector>

enum class MergeAction {
    Taken,    // a change of theirs came in
    KeptBoth, // changed on both sides: ours stands, theirs beside it
    Added,    // a node or entry of theirs alone came in
    Deleted,  // theirs deleted it and ours had not changed it: it went
    Kept,     // one side deleted it, the other changed it (or keeps something below it)
};

struct MergeNote {
    MergeAction action;
    bool fEntry = false; // an entry of a list node, else a node
    std::string node;    // the node's name, code page bytes
    std::string entry;   // the entry's first text (fEntry)
    std::string detail;  // what changed, in a few words
};

struct MergeOutcome {
    InterDocument doc; // the merged document
    std::vector<MergeNote> notes;
    bool fThreeWay = false;
    size_t cKeptBoth = 0; // nodes and entries kept both ways
    bool Changed() const { return !notes.empty(); }
};

// The text a node's other copy is named with.
#define MERGE_OTHER_COPY " (other copy)"

// The versions must be linked and normalized (ParseInterDocument leaves them so). The result
// has the header of ours; its contents may borrow bytes of any of the three, which must
// outlive it.
MergeOutcome MergeDocuments(const InterDocument* pBase, const InterDocument& ours,
                            const InterDocument& theirs);

// Does v descend from base: every node of base that v still holds is as base has it, or was
// written later (its write stamp is newer)? A version with an older write stamp than the base,
// or with the same stamp and other contents, has not seen the base.
bool DescendsFrom(const InterDocument& base, const InterDocument& v);

// Of the versions kept of a document (newest first: what this machine read or wrote), the
// newest that ours and theirs both descend from, or -1 when none will do. A version written
// here descends from the versions kept before it back to the one read that its run of writes
// began with; a version known to be kept[j] (iOurs, iTheirs; -1 when it is none of them)
// descends from no version kept after it. Beyond that, a version descends from kept[i] when its
// stamps say so (DescendsFrom) and it holds the changes kept[i] made to kept[i + 1]: taking a
// version written here and never seen by the other machine for the common base would count
// what it added as deleted on the other side.
struct KeptVersion {
    const InterDocument* pDoc;
    enum Kind { Read, Written, Merged } kind; // read from the file; written here; a merge saved
};
long ChooseMergeBase(const std::vector<KeptVersion>& kept, const InterDocument& ours, long iOurs,
                     const InterDocument& theirs, long iTheirs);

// One line of the report: "taken: book \"Name\" (renamed)". Names stay code page bytes.
std::string MergeNoteText(const MergeNote& note);
