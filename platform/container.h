// The container control (WC_CONTAINER): its instance record and what its Qt peer calls back.
//
// The control's truth is its plain state (records, links, emphasis, CNRINFO, columns, the
// edit in progress); the peer draws it and turns gestures into the calls below, which change
// the state and notify the owner.
#pragma once

#include "platform/container_state.h"
#include "platform/pm.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QAbstractScrollArea;
class QRect;
class QString;
class QWidget;

namespace pmcnr {

class CnrPeer;

// One container window. An owner may destroy the container while it is being notified: the
// notifying code holds a reference and looks at `destroyed` before it goes on.
struct CnrInfo : std::enable_shared_from_this<CnrInfo> {
    HWND hwnd = 0;
    bool destroyed = false;
    CnrState state;
    QPointer<CnrPeer> peer;
    // The program made a record cursored: the shown view scrolls it into sight as it
    // catches up.
    bool revealCursor = false;

    // The direct edit in progress: a record's text (field null for pszTree), a cell, or a
    // column title (record null).
    struct Edit {
        bool active = false;
        PRECORDCORE record = nullptr;
        PFIELDINFO field = nullptr;
        PSZ* ppszText = nullptr;
        const void* editor = nullptr;       // which editor widget holds it
        std::function<void()> closeKeeping; // ends the editor, taking its text
        std::function<QString()> shownText; // what the editor shows now
    } edit;
};

// ---- Called by the peer on the user's gestures -----------------------------------------
// A view's selection gesture: the records lose, then gain, CRA_SELECTED, and the
// owner is told of each (the view draws from the records, so nothing is handed back to it).
void Container_UserEmphasis(CnrInfo* info, const std::vector<PRECORDCORE>& lose,
                            const std::vector<PRECORDCORE>& gain);
void Container_UserExpand(CnrInfo* info, PRECORDCORE record, bool expanded);
void Container_NotifyEnter(CnrInfo* info, PRECORDCORE record, bool fromKey);
void Container_NotifyContextMenu(CnrInfo* info, PRECORDCORE record);
// True when the owner has the view carry the drag; then, as it goes, the place under the
// pointer (CN_DRAGOVER: true where the owner would take the record) and its end (CN_DROP or
// CN_DRAGLEAVE).
bool Container_NotifyInitDrag(CnrInfo* info, PRECORDCORE record, LONG x, LONG y);
bool Container_NotifyDrag(CnrInfo* info, USHORT code, PRECORDCORE record, PRECORDCORE target,
                          ULONG where, bool copy);
void Container_UserSplitbar(CnrInfo* info, LONG x);
// Direct editing: begin (CN_BEGINEDIT), the edited text (CN_REALLOCPSZ and the copy when
// the owner agrees), end (CN_ENDEDIT). closeKeeping ends the editor for CM_CLOSEEDIT.
bool Container_BeginEdit(CnrInfo* info, PRECORDCORE record, PFIELDINFO field, const void* editor,
                         std::function<void()> closeKeeping, std::function<QString()> shownText);
void Container_CommitEdit(CnrInfo* info, const std::string& text);
// The same with the editor's text: unchanged, the text keeps its bytes (stray ones too); a
// character the code page lacks goes to the program's convert question first.
void Container_CommitEditText(CnrInfo* info, const QString& text);
// Ends the edit held by that editor (null: whichever edit is open).
void Container_EndEdit(CnrInfo* info, const void* editor = nullptr);
// Whether that text may be edited at all.
bool Container_CanEdit(const CnrInfo* info, PRECORDCORE record, PFIELDINFO field);
// The address of the edited text pointer, null when the record has no room for it.
PSZ* Container_TextPointer(const CnrInfo* info, PRECORDCORE record, PFIELDINFO field);

} // namespace pmcnr

// ---- For tests: reach into a container window --------------------------------------------
pmcnr::CnrState* PmContainerState(HWND hwndCnr);
QWidget* PmContainerPeer(HWND hwndCnr);
// Brings the drawn view up to date with the state now, as the next event-loop turn would.
void PmContainerCatchUp(HWND hwndCnr);
// The tree view (null in the details view): a scroll area whose viewport takes the mouse.
QAbstractScrollArea* PmContainerTree(HWND hwndCnr);
// The shown view's rows as it last built them (empty until it caught up): each shown record
// with its depth, in item order.
std::vector<std::pair<PRECORDCORE, ULONG>> PmContainerShownRows(HWND hwndCnr);
// Where the tree view draws a record's icon and name, in its viewport's coordinates (empty
// when the record is not a row); how often the shown view has built its rows.
QRect PmContainerItemRect(HWND hwndCnr, PRECORDCORE record);
int PmContainerRowBuilds(HWND hwndCnr);

// The details view (null in the tree view): it takes the keyboard, and its vertical scroll
// bar scrolls both panes. Its panes, 0 the left (or only) one, 1 the right one of a split
// view (null in the tree view): each takes the mouse over its titles and its cells, and holds
// the editors opened there.
QAbstractScrollArea* PmContainerDetails(HWND hwndCnr);
QWidget* PmContainerPane(HWND hwndCnr, int pane);
// The splitter between the panes.
QWidget* PmContainerSplitter(HWND hwndCnr);
// A column (an index into the columns in order): the pane it stands in (-1: not shown), its
// width, the width its title needs, where its title is and where a record's cell is, in the
// pane's coordinates (empty when not shown); the text a cell shows; the titles' height.
int PmContainerColumnPane(HWND hwndCnr, int column);
int PmContainerColumnWidth(HWND hwndCnr, int column);
int PmContainerTitleWidth(HWND hwndCnr, int column);
QRect PmContainerTitleRect(HWND hwndCnr, int column);
QRect PmContainerCellRect(HWND hwndCnr, PRECORDCORE record, int column);
QString PmContainerCellText(HWND hwndCnr, PRECORDCORE record, int column);
int PmContainerTitleHeight(HWND hwndCnr);
