// The multi-line entry field (WC_MLE): its instance record, the narrow interface its Qt view
// implements, and what the view calls back when the user acts in it.
//
// The plain state is the truth. Messages change it and leave the view a note of what it has
// to show (MleInfo::pending); the view catches up on the next turn of the event loop, before
// it is drawn and before it handles the user's input, so that a text brought in by many
// MLM_IMPORT calls reaches the view once. The user's own edits happen in the view first; it
// hands each change to the state at once (Mle_ViewChanged), so both agree whenever a message
// arrives.
#pragma once

#include "platform/mle_state.h"
#include "platform/pm.h"

#include <memory>
#include <string>
#include <vector>

class QPlainTextEdit;
class QWidget;

namespace pmmle {

// What the state holds that the view does not show yet.
struct PendingView {
    bool full = false; // the whole text anew (cheaper than the edits, or the view was empty)
    struct Edit {
        size_t pos;     // in the view's positions, as the view stands before this edit
        size_t removed; // the view's positions that go
        size_t from;    // where the bytes stand in the state's text
        std::string bytes;
    };
    std::vector<Edit> edits; // in order, while not full
    size_t cbEdits = 0;
    bool selection = false;
    bool reveal = false; // the selection is a found match: the middle of the view, if out of it
    bool Any() const { return full || !edits.empty() || selection; }
};

class MleView {
  public:
    virtual ~MleView() = default;
    virtual void ScheduleCatchUp() = 0; // on the next turn of the event loop
    virtual void CatchUpNow() = 0;
    virtual void ApplyFont(const FATTRS& fattrs) = 0;
    virtual void Detach() = 0; // the window goes
};

struct MleInfo : std::enable_shared_from_this<MleInfo> {
    HWND hwnd = 0;
    ULONG style = 0;
    bool destroyed = false;
    MleState state;
    PendingView pending;
    MleView* view = nullptr;
    bool foreignTold = false; // the owner heard of a refused character since the last edit
    bool wrap = false;        // long lines wrap at the window's edge
};

// The view of a window, made by its peer factory (mle_peer.cpp).
QWidget* MakeMleView(MleInfo* info, QWidget* parent, MleView** ppView);

// ---- Called by the view ------------------------------------------------------------------
// The user changed the view's text: at pos, removed positions gave way to these bytes.
void Mle_ViewChanged(MleInfo* info, size_t pos, size_t removed, const std::string& bytes);
// The user moved the cursor or the selection.
void Mle_ViewSelection(MleInfo* info, size_t anchor, size_t cursor);
// The user pasted or dropped text: the bytes replace the selection. False (the alarm sounded
// and the owner told) when ok is false: the text holds characters the code page cannot hold.
bool Mle_UserPaste(MleInfo* info, bool ok, const std::string& bytes);
// A typed character was refused: the code page lacks it (foreign), or the text is full.
void Mle_Refuse(MleInfo* info, bool foreign);

} // namespace pmmle

// ---- For tests: reach into an editor window ------------------------------------------------
pmmle::MleState* PmMleState(HWND hwndMle);
QPlainTextEdit* PmMlePeer(HWND hwndMle);
