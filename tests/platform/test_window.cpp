// The window table: handles, creation and destruction, relations, words, text, code page.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <string>
#include <vector>

namespace {

// Checks the window calls on live windows and the text conversions beside them. SetUp empties
// g_events and registers the class "Named", whose procedure NamedProc appends a line to g_events
// at creation and destruction; windows built by Make therefore leave a record whose order a test
// can compare. Where PM's bottom-up coordinates meet Qt's top-down ones, the tests fetch the
// widget behind a handle through pmi::Find and look at its geometry or its pixels. The last two
// tests work on strings alone and need no window.
std::vector<std::string> g_events;

// The name is read back from the window itself, so a window must already have its text at
// WM_CREATE and still have it at WM_DESTROY. Both messages go on to the default procedure as well.
MRESULT NamedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE || msg == WM_DESTROY) {
        char text[32] = {};
        WinQueryWindowText(hwnd, sizeof text, text);
        g_events.push_back(std::string(msg == WM_CREATE ? "create " : "destroy ") + text);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class WindowTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        g_events.clear();
        ASSERT_TRUE(WinRegisterClass(hab, "Named", NamedProc, 0, 8));
    }
    // The parent is passed a second time as the owner. HWND_TOP puts each new window above its
    // earlier siblings, which the walking test relies on.
    HWND Make(HWND parent, const char* name, ULONG id) {
        return WinCreateWindow(parent, "Named", name, WS_VISIBLE, 0, 0, 100, 50, parent, HWND_TOP,
                               id, nullptr, nullptr);
    }
};

TEST_F(WindowTest, DestroyTellsChildrenFirstAndRefusesStaleHandles) {
    HWND top = Make(HWND_DESKTOP, "top", 1);
    HWND a = Make(top, "a", 10);
    HWND a1 = Make(a, "a1", 11);
    HWND b = Make(top, "b", 12);
    ASSERT_TRUE(top && a && a1 && b);
    EXPECT_EQ(WinQueryWindow(a1, QW_PARENT), a);
    EXPECT_EQ(WinWindowFromID(top, 12), b);
    // Drops the four "create" lines, so that the comparison below sees destruction only.
    g_events.clear();
    EXPECT_TRUE(WinDestroyWindow(top));
    // Depth first: a1 goes before its parent a, then a's sibling b, made later, and top itself
    // last.
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"destroy a1", "destroy a", "destroy b", "destroy top"}));
    for (HWND h : {top, a, a1, b}) {
        EXPECT_FALSE(WinIsWindow(hab, h));
        EXPECT_FALSE(WinSetWindowText(h, "x"));
        EXPECT_EQ(WinQueryWindowPtr(h, 0), nullptr);
        EXPECT_FALSE(WinSetWindowPos(h, HWND_TOP, 0, 0, 1, 1, SWP_SIZE));
    }
    EXPECT_FALSE(WinDestroyWindow(top));
    // A new window reusing the slot gets a different handle.
    HWND again = Make(HWND_DESKTOP, "again", 1);
    EXPECT_NE(again, top);
    EXPECT_FALSE(WinIsWindow(hab, top));
}

// The top and the bottom of a window are its children's; the next and the previous are its
// siblings, the next one below.
TEST_F(WindowTest, AWindowsChildrenAreWalkedFromItsTopDownwards) {
    HWND top = Make(HWND_DESKTOP, "top", 1);
    HWND a = Make(top, "a", 10);
    HWND b = Make(top, "b", 11);
    HWND c = Make(top, "c", 12);
    EXPECT_EQ(WinQueryWindow(top, QW_TOP), c) << "the last made is on top";
    EXPECT_EQ(WinQueryWindow(top, QW_BOTTOM), a);
    std::vector<HWND> walked;
    // Ends after the bottom window, whose QW_NEXT is NULLHANDLE.
    for (HWND h = WinQueryWindow(top, QW_TOP); h; h = WinQueryWindow(h, QW_NEXT))
        walked.push_back(h);
    EXPECT_EQ(walked, (std::vector<HWND>{c, b, a}));
    EXPECT_EQ(WinQueryWindow(a, QW_PREV), b);
    EXPECT_EQ(WinQueryWindow(c, QW_PREV), NULLHANDLE);
    EXPECT_EQ(WinQueryWindow(a, QW_TOP), NULLHANDLE) << "a has no children";
    WinDestroyWindow(top);
}

TEST_F(WindowTest, WrongHandlesAreRefused) {
    for (HWND h : {HWND(0), HWND(5), HWND(0x12345678), HWND(0xFFFFFFFF)}) {
        EXPECT_FALSE(WinIsWindow(hab, h));
        EXPECT_EQ(WinQueryWindow(h, QW_PARENT), NULLHANDLE);
        EXPECT_FALSE(WinShowWindow(h, TRUE));
    }
}

TEST_F(WindowTest, WordsHoldPointersAndUlongs) {
    HWND w = Make(HWND_DESKTOP, "w", 1);
    int value = 0;
    EXPECT_TRUE(WinSetWindowPtr(w, 0, &value));
    // Read back before the ULONG at offset 4 is written: where pointers take 8 bytes, one stored
    // at offset 0 would also cover bytes 4 to 7.
    EXPECT_EQ(WinQueryWindowPtr(w, 0), &value);
    EXPECT_TRUE(WinSetWindowULong(w, 4, 0xDEADBEEF));
    EXPECT_EQ(WinQueryWindowULong(w, 4), 0xDEADBEEFu);
    EXPECT_FALSE(WinSetWindowULong(w, 8, 1)); // past the 8 bytes the class asked for
    EXPECT_TRUE(WinSetWindowPtr(w, QWL_USER, &value));
    EXPECT_EQ(WinQueryWindowPtr(w, QWL_USER), &value);
}

TEST_F(WindowTest, PositionsArePmCoordinatesOfTheParent) {
    HWND parent = Make(HWND_DESKTOP, "p", 1);
    EXPECT_TRUE(pmi::Find(parent)->peer->isVisible()); // made with WS_VISIBLE
    // Makes the parent 300 high; the Qt rectangle expected below is worked out from that height.
    WinSetWindowPos(parent, HWND_TOP, 0, 0, 400, 300, SWP_SIZE | SWP_MOVE);
    HWND child = Make(parent, "c", 2);
    WinSetWindowPos(child, HWND_TOP, 10, 20, 100, 50, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(child, &swp));
    EXPECT_EQ(swp.x, 10);
    EXPECT_EQ(swp.y, 20);
    EXPECT_EQ(swp.cx, 100);
    EXPECT_EQ(swp.cy, 50);
    // In Qt the child's top edge is measured from the parent's top.
    pmi::Window* w = pmi::Find(child);
    ASSERT_TRUE(w && w->peer);
    // The child's bottom edge is 20 above the parent's bottom and the child is 50 high, so its top
    // is at 70 from below, which is 300 - 70 = 230 from above.
    EXPECT_EQ(w->peer->geometry(), QRect(10, 300 - 70, 100, 50));
    // The point is converted in place: the child's own lower left corner becomes (10, 20) in the
    // parent.
    POINTL pt{0, 0};
    WinMapWindowPoints(child, parent, &pt, 1);
    EXPECT_EQ(pt.x, 10);
    EXPECT_EQ(pt.y, 20);
}

// Paints the corner only. Any other colour in the window has to come from the erasing that the
// TRUE answer asks for.
MRESULT EraseProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_ERASEBACKGROUND) return MRFROMLONG(TRUE); // let the frame erase it
    if (msg == WM_PAINT) {
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, 0, &rcl);
        RECTL corner{0, 0, 10, 10}; // the lower left corner, in black
        WinFillRect(hps, &corner, CLR_BLACK);
        WinEndPaint(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(WindowTest, PaintingErasesOnRequestAndDrawsInPmCoordinates) {
    ASSERT_TRUE(WinRegisterClass(hab, "Erase", EraseProc, 0, 0));
    HWND w = WinCreateWindow(HWND_DESKTOP, "Erase", "", WS_VISIBLE, 0, 0, 40, 30, 0, HWND_TOP, 1,
                             nullptr, nullptr);
    QWidget* peer = pmi::Find(w)->peer;
    // grab() renders the widget at once, so no event loop has to run before the pixels are read.
    const QImage img = peer->grab().toImage();
    EXPECT_EQ(img.pixelColor(20, 5), peer->palette().color(QPalette::Base));
    EXPECT_EQ(img.pixelColor(2, 27), QColor(Qt::black)); // PM's lower left is Qt's bottom row
    // The corner covers PM rows 0 to 9, which are Qt rows 20 to 29 of 30. Row 5 would be black
    // only if the vertical flip were missing.
    EXPECT_NE(img.pixelColor(2, 5), QColor(Qt::black));
}

TEST_F(WindowTest, AllCodePageBytesRoundTrip) {
    // Holds the zero byte too, so the conversions must go by the string's length and not stop at a
    // terminator.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString shown = pmi::ToUnicode(all);
    EXPECT_EQ(shown.size(), 256);
    EXPECT_EQ(pmi::FromUnicode(shown), all);
    EXPECT_EQ(shown[0x82], QChar(0x00E9)); // é
    EXPECT_EQ(shown[0xFB], QChar(0x221A)); // the check mark of to-do lists
    EXPECT_EQ(shown[0x09], QChar('\t'));   // control bytes stay what they are
    EXPECT_EQ(pmi::FromUnicode(QString::fromUtf8("a€b")), "a?b"); // not in the page
}

TEST_F(WindowTest, ExactConversionRefusesWhatThePageCannotHold) {
    struct Case {
        const char* utf8;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"plain", true, "plain"},
        {"caf\xc3\xa9 \xc3\x89t\xc3\xa9", true, "caf\x82 \x90t\x82"},
        {"a\tb\nc", true, "a\tb\nc"},
        {"", true, ""},
        {"en \xe2\x80\x93 dash", false, "kept"},
        {"sun \xf0\x9f\x8c\x9e", false, "kept"},
    };
    for (const Case& c : cases) {
        // Starts filled to show both outcomes: a refused text leaves the output untouched, and an
        // accepted one replaces it, even when the result is empty.
        std::string out = "kept";
        EXPECT_EQ(PmUtf8ToCodePageExact(c.utf8, &out), c.ok) << c.utf8;
        EXPECT_EQ(out, c.ok ? c.bytes : std::string("kept")) << c.utf8;
    }
}

} // namespace
