// Every key a menu item shows, pressed in its window with the keyboard on the window's
// control, gives that item's command: the tree window, the page window and the three entry
// list windows.
#include "tests/common/program_fixture.h"

#include "platform/pm_res.h"
#include "resources/resources.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <map>

namespace {

// A key as a menu item names it ("Ctrl+Shift+F", "Shift+Delete"), as the keyboard gives it.
struct ShownKey {
    int key = 0;
    Qt::KeyboardModifiers mods;
    QString text;
};

bool ParseKey(const std::string& name, ShownKey* pKey) {
    std::string rest = name;
    for (;;) {
        if (rest.rfind("Ctrl+", 0) == 0) {
            pKey->mods |= Qt::ControlModifier;
            rest = rest.substr(5);
        } else if (rest.rfind("Shift+", 0) == 0) {
            pKey->mods |= Qt::ShiftModifier;
            rest = rest.substr(6);
        } else {
            break;
        }
    }
    if (rest == "Delete") {
        pKey->key = Qt::Key_Delete;
    } else if (rest == "Insert") {
        pKey->key = Qt::Key_Insert;
    } else if (rest == "Up") {
        pKey->key = Qt::Key_Up;
    } else if (rest == "Down") {
        pKey->key = Qt::Key_Down;
    } else if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') {
        pKey->key = Qt::Key_A + (rest[0] - 'A');
        // A control character with Ctrl, as the keyboard gives it.
        pKey->text = (pKey->mods & Qt::ControlModifier) ? QString(QChar(rest[0] - 'A' + 1))
                                                        : QString(QChar(rest[0]));
    } else {
        return false;
    }
    return true;
}

// The items of a menu that show a key, with their keys.
void ItemsWithKeys(const std::vector<MENUITEMDEF>& items,
                   std::vector<std::pair<USHORT, std::string>>* pOut) {
    for (const MENUITEMDEF& item : items) {
        if (!item.submenu.empty()) ItemsWithKeys(item.submenu, pOut);
        const size_t tab = item.text.find('\t');
        if (tab != std::string::npos && item.id > 0)
            pOut->push_back({static_cast<USHORT>(item.id), item.text.substr(tab + 1)});
    }
}

// The commands a client is sent while keys are pressed, taken without being carried out.
std::vector<USHORT> commandsSeen;
PFNWP pfnClientProc = nullptr;
MRESULT RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND) {
        commandsSeen.push_back(SHORT1FROMMP(mp1));
        return 0;
    }
    return pfnClientProc(hwnd, msg, mp1, mp2);
}

class MenuKeys : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        Start();
    }

    // The frame of a new node of the kind, opened as Detail... opens it.
    HWND OpenNew(USHORT idAdd) {
        Select(docState.pRoot);
        TreeCommand(idAdd);
        NodeRecord* last = nullptr;
        for (NodeRecord* c = FirstChild(docState.pRoot); c; c = NextSibling(c))
            last = c;
        Select(last);
        TreeCommand(IDM_TREE_DETAIL);
        return last->pNodeData->hwndFrame;
    }

    // Presses each key the frame's menu shows with the keyboard on hwndFocus: the commands
    // the client was given, in order, against the items' ids.
    void CheckKeys(HWND hwndFrame, ULONG idMenu, HWND hwndFocus) {
        std::vector<std::pair<USHORT, std::string>> items;
        for (const MENUDEF& menu : ProgramMenus())
            if (menu.id == idMenu) ItemsWithKeys(menu.items, &items);
        ASSERT_FALSE(items.empty()) << idMenu;
        HWND client = WinWindowFromID(hwndFrame, FID_CLIENT);
        pfnClientProc = WinSubclassWindow(client, RecordingProc);
        ASSERT_NE(pfnClientProc, nullptr);
        WinSetFocus(HWND_DESKTOP, hwndFocus);
        PmProcessPending();
        for (const auto& [id, name] : items) {
            SCOPED_TRACE(std::to_string(idMenu) + ": " + name);
            // Delete in the page's Edit menu is the editor's own key for Clear.
            if (id == IDM_PAGE_CLEAR) continue;
            ShownKey key;
            ASSERT_TRUE(ParseKey(name, &key));
            commandsSeen.clear();
            QWidget* target = QApplication::focusWidget();
            ASSERT_NE(target, nullptr);
            QKeyEvent press(QEvent::KeyPress, key.key, key.mods, key.text);
            QApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key.key, key.mods, key.text);
            QApplication::sendEvent(target, &release);
            PmProcessPending();
            EXPECT_EQ(commandsSeen, std::vector<USHORT>{id});
        }
        WinSubclassWindow(client, pfnClientProc);
    }
};

TEST_F(MenuKeys, EveryKeyAMenuShowsGivesItsItemsCommand) {
    CheckKeys(WinQueryWindow(appState.hwndTree, QW_PARENT), ID_TREEWND, appState.hwndCnr);
    struct Window {
        USHORT idAdd;
        ULONG idMenu;
    } windows[] = {
        {IDM_ADD_PAGE, ID_PAGEWND},
        {IDM_ADD_ADDRBOOK, ID_ADDRWND},
        {IDM_ADD_TODOLIST, ID_TODOWND},
        {IDM_ADD_LIST, ID_LST2WND},
    };
    for (const Window& w : windows) {
        HWND frame = OpenNew(w.idAdd);
        ASSERT_TRUE(frame);
        NodeRecord* pNode = docState.pCurrent;
        CheckKeys(frame, w.idMenu, pNode->pNodeData->hwndContent);
    }
}

} // namespace
