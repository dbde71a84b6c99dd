// The history of an entry list window's changes.
#include "lists/entryundo.h"

#include <unordered_map>
#include <utility>

// Holds a window's changes as one line of steps, split by cDone_: steps before it can be undone,
// steps from it on can be redone. Of copies an entry's texts into strings the step owns, and
// Fields lends them out again as views, which hold only while that KeptEntry lives unchanged.
// Recording a step cuts off the redo part and trims the oldest step, and recoding replaces the
// texts in all steps or drops the history.
KeptEntry KeptEntry::Of(const EntryFields& e) {
    KeptEntry k;
    for (int i = 0; i < 6; ++i)
        k.text[i] = std::string(e.text[i]);
    for (int i = 0; i < 3; ++i)
        k.date[i] = e.date[i];
    k.ulDone = e.ulDone;
    return k;
}

EntryFields KeptEntry::Fields() const {
    EntryFields e;
    for (int i = 0; i < 6; ++i)
        e.text[i] = text[i];
    for (int i = 0; i < 3; ++i)
        e.date[i] = date[i];
    e.ulDone = ulDone;
    return e;
}

namespace {

bool RecodeText(ULONG cpFrom, ULONG cpTo, std::string* pText) {
    std::string out;
    // The result goes to a separate string, so a refused conversion leaves *pText as it was.
    if (!PmConvertText(cpFrom, cpTo, pText->data(), pText->size(), &out, nullptr)) return false;
    *pText = std::move(out);
    return true;
}

} // namespace

// The texts are converted in a copy that replaces the entry only at the end: if the fourth text
// fails, the first three keep their old bytes too.
bool KeptEntry::Recode(ULONG cpFrom, ULONG cpTo) {
    KeptEntry k = *this;
    for (std::string& t : k.text)
        if (!RecodeText(cpFrom, cpTo, &t)) return false;
    *this = std::move(k);
    return true;
}

bool KeptEntry::operator==(const KeptEntry& o) const {
    for (int i = 0; i < 6; ++i)
        if (text[i] != o.text[i]) return false;
    for (int i = 0; i < 3; ++i)
        if (date[i].day != o.date[i].day || date[i].month != o.date[i].month ||
            date[i].year != o.date[i].year)
            return false;
    return ulDone == o.ulDone;
}

void EntryHistory::Record(EntryStep step) {
    // With 5 steps and cDone_ at 3, steps 3 and 4 are dropped here, the new step lands at index 3
    // and cDone_ becomes 4.
    steps_.resize(cDone_);
    steps_.push_back(std::move(step));
    // One step comes in per call, so erasing one is enough. cDone_ is taken from the size after
    // this, as the erase shifts the indexes.
    if (steps_.size() > ENTRY_HISTORY_STEPS) steps_.erase(steps_.begin());
    cDone_ = steps_.size();
}

bool EntryHistory::Recode(ULONG cpFrom, ULONG cpTo) {
    std::vector<EntryStep> steps = steps_;
    for (EntryStep& step : steps)
        if (!step.before.Recode(cpFrom, cpTo) || !step.after.Recode(cpFrom, cpTo) ||
            !RecodeText(cpFrom, cpTo, &step.titleBefore) ||
            !RecodeText(cpFrom, cpTo, &step.titleAfter)) {
            *this = EntryHistory{};
            return false;
        }
    steps_ = std::move(steps);
    return true;
}

std::string EntryHistory::UndoText() const {
    return CanUndo() ? "~Undo " + steps_[cDone_ - 1].what + "\tCtrl+Z" : "~Undo\tCtrl+Z";
}

std::string EntryHistory::RedoText() const {
    return CanRedo() ? "~Redo " + steps_[cDone_].what + "\tCtrl+Y" : "~Redo\tCtrl+Y";
}

std::vector<ULONG> OrderBefore(const std::vector<const void*>& recordsBefore,
                               const std::vector<const void*>& recordsAfter) {
    // If A, B, C became C, A, B, the map holds A=0, B=1, C=2 and the result is 2, 0, 1.
    std::unordered_map<const void*, ULONG> placeBefore;
    placeBefore.reserve(recordsBefore.size());
    for (size_t i = 0; i < recordsBefore.size(); ++i)
        placeBefore.emplace(recordsBefore[i], static_cast<ULONG>(i));
    std::vector<ULONG> order;
    order.reserve(recordsAfter.size());
    for (const void* p : recordsAfter) {
        auto it = placeBefore.find(p);
        order.push_back(it == placeBefore.end() ? 0u : it->second);
    }
    return order;
}
