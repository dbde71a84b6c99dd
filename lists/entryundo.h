// The history of an entry list window: what its Undo takes back and its Redo does again.
//
// Every change the window makes to its entries is one step: Add, Paste, Delete, Cut, a cell
// typed into, a column title typed into, the done mark, a date changed and a sort. A step
// names its entry by its place in the window's order (counted from 0), never by its record:
// steps are undone newest first, so when a step is undone the list stands as the step left
// it, and its place leads to the same entry whatever records came and went meanwhile.
//
// The history belongs to the window: it goes when the window closes. It keeps at most 100
// steps; the oldest go first.
#pragma once

#include "document/entries.h"

#include <cstddef>
#include <string>
#include <vector>

// An entry held apart from any record: its own copies of the texts.
struct KeptEntry {
    std::string text[6];
    DateStamp date[3] = {};
    ULONG ulDone = 0;

    static KeptEntry Of(const EntryFields& e);
    EntryFields Fields() const; // views of this entry's texts
    // The texts from code page cpFrom into cpTo; false, with nothing changed, when one has
    // no place in cpTo.
    bool Recode(ULONG cpFrom, ULONG cpTo);
    bool operator==(const KeptEntry& o) const;
};

enum class EntryStepKind {
    Insert, // an entry came in at iPlace (after: the entry)
    Remove, // the entry at iPlace went (before: the entry)
    Change, // the entry at iPlace changed from before to after
    Title,  // the title of the text column iPlace changed from titleBefore to titleAfter
    Order,  // the entries were reordered: the entry at place j stood at order[j] before
};

struct EntryStep {
    EntryStepKind kind = EntryStepKind::Change;
    std::string what; // the command's name, for the menu: "Delete", "Sort" ...
    ULONG iPlace = 0;
    KeptEntry before, after;
    std::string titleBefore, titleAfter;
    std::vector<ULONG> order;
};

#define ENTRY_HISTORY_STEPS 100u

class EntryHistory {
  public:
    // A change just made: what was undone and not redone is forgotten.
    void Record(EntryStep step);
    bool CanUndo() const { return cDone_ > 0; }
    bool CanRedo() const { return cDone_ < steps_.size(); }
    // The step Undo takes back (and counts as undone), or none.
    const EntryStep* TakeUndo() { return CanUndo() ? &steps_[--cDone_] : nullptr; }
    // The step Redo does again (and counts as done), or none.
    const EntryStep* TakeRedo() { return CanRedo() ? &steps_[cDone_++] : nullptr; }
    // The menu texts: "~Undo Delete\tCtrl+Z", or "~Undo\tCtrl+Z" with nothing to undo.
    std::string UndoText() const;
    std::string RedoText() const;
    // The document's texts have gone from code page cpFrom to cpTo: so do the steps' texts.
    // When one has no place in cpTo, the history is forgotten (false).
    bool Recode(ULONG cpFrom, ULONG cpTo);
    size_t UndoCount() const { return cDone_; }
    size_t RedoCount() const { return steps_.size() - cDone_; }

  private:
    std::vector<EntryStep> steps_;
    size_t cDone_ = 0;
};

// For a sort: the order the entries stood in before it, as the places of the records before
// (recordsBefore) that now stand at each place (recordsAfter). Both hold the same records.
std::vector<ULONG> OrderBefore(const std::vector<const void*>& recordsBefore,
                               const std::vector<const void*>& recordsAfter);
