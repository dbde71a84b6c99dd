// Capturing and applying window placements: default, stored, minimized and maximized.
#include "tests/common/doc_fixture.h"

#include <cstring>

namespace {

// Creates a frame window in a 400 x 300 parent, has ApplyPlacement position it from a node record,
// and compares the result with worked-out rectangles. The record, rec, carries the frame handle,
// the stored placement and the content size that decides whether that placement counts.
// CapturePlacement goes the other way, from window to record, and the round trips check that
// nothing is lost between them. SetUp has to build the parent and frame before a test can place
// anything.
class PlacementTest : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        WinRegisterClass(hab, "PlacementParent", WinDefWindowProc, 0, 0);
        hwndParent =
            WinCreateWindow(appState.hwndClient, "PlacementParent", nullptr, WS_VISIBLE, 0, 0, 400,
                            300, appState.hwndClient, HWND_TOP, 1, nullptr, nullptr);
        ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON;
        // The style is 0, without WS_VISIBLE, so the visibility check in ExpectAt shows that
        // placing the frame also shows it.
        rec.hwndFrame = WinCreateStdWindow(hwndParent, 0, &fl, "PlacementParent", "node", 0,
                                           NULLHANDLE, 0, nullptr);
        ASSERT_NE(rec.hwndFrame, NULLHANDLE);
    }
    SWP Pos() {
        SWP swp = {};
        WinQueryWindowPos(rec.hwndFrame, &swp);
        return swp;
    }
    // Presentation Manager measures y upwards from the parent's lower edge, so (x, y) is the lower
    // left corner and y + cy is the top.
    void ExpectAt(LONG x, LONG y, LONG cx, LONG cy) {
        SWP swp = Pos();
        EXPECT_EQ(swp.x, x);
        EXPECT_EQ(swp.y, y);
        EXPECT_EQ(swp.cx, cx);
        EXPECT_EQ(swp.cy, cy);
        EXPECT_TRUE(WinIsWindowVisible(rec.hwndFrame));
    }
    // Sets cbContent as well, because a stored placement is ignored for a node without content. A
    // test that wants another content size must set it after this call.
    void Store(LONG x, LONG y, LONG cx, LONG cy, ULONG fl = SWP_SIZE | SWP_MOVE | SWP_SHOW) {
        rec.swpWindow = SWP{};
        rec.swpWindow.x = x;
        rec.swpWindow.y = y;
        rec.swpWindow.cx = cx;
        rec.swpWindow.cy = cy;
        rec.swpWindow.fl = fl;
        rec.cbContent = 10;
    }
    HWND hwndParent = 0;
    // Starts zeroed: with cbContent 0, ApplyPlacement picks the default place until a test says
    // otherwise.
    NodeData rec = {};
};

TEST_F(PlacementTest, DefaultTakesTheMiddleHalfOfTheParent) {
    ApplyPlacement(&rec);
    ExpectAt(100, 75, 200, 225);
    // The default is also written back into the record, not just given to the window.
    EXPECT_EQ(rec.swpWindow.cy, 225);

    // 302 / 4 is 75 in whole numbers, and 3 * 75 is 225; computing 302 * 3 / 4 instead would give
    // 226.
    WinSetWindowPos(hwndParent, HWND_TOP, 0, 0, 400, 302, SWP_SIZE);
    ApplyPlacement(&rec);
    ExpectAt(100, 75, 200, 225); // a quarter of the height taken three times
}

// A stored placement is used when the node has content and it would fit a parent as large as
// the screen; one that reaches past this parent (saved in a larger main window) is pushed into
// reach, and the place it was given is what a capture gives for the next save.
// Frames without a place of their own step right and down from one another while there is
// room; one with a stored place goes there, whatever stands there.
TEST_F(PlacementTest, DefaultPlacesStepAwayFromFramesAlreadyThere) {
    ApplyPlacement(&rec);
    std::vector<NodeData> more(5);
    for (NodeData& d : more) {
        ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER;
        d.hwndFrame = WinCreateStdWindow(hwndParent, 0, &fl, "PlacementParent", "more", 0,
                                         NULLHANDLE, 0, nullptr);
        ASSERT_NE(d.hwndFrame, NULLHANDLE);
    }
    // Compares top left corners, since the cascade goes right and down: the top is y + cy.
    auto corner = [](const NodeData& d) {
        SWP swp = {};
        WinQueryWindowPos(d.hwndFrame, &swp);
        return std::pair<LONG, LONG>(swp.x, swp.y + swp.cy);
    };
    // The expected corners need a step above 18 and at most 25: three steps fit into the 75 below
    // the default place, four do not. The fourth frame therefore stays on the third one's corner.
    const LONG step = CASCADE_STEP;
    // The parent is 400 x 300: the default place is (100, 75) 200 x 225, its top at 300; the
    // fourth step would leave the parent's lower edge.
    const std::pair<LONG, LONG> want[] = {{100 + step, 300 - step},
                                          {100 + 2 * step, 300 - 2 * step},
                                          {100 + 3 * step, 300 - 3 * step},
                                          {100 + 3 * step, 300 - 3 * step}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ApplyPlacement(&more[i]);
        EXPECT_EQ(corner(more[i]), want[i]);
        SWP swp = {};
        WinQueryWindowPos(more[i].hwndFrame, &swp);
        EXPECT_EQ(swp.cx, 200);
        EXPECT_EQ(swp.cy, 225);
    }
    // The same rectangle as the default place that rec already occupies, so a stored place that
    // gave way to other frames would show up here.
    more[4].swpWindow = SWP{};
    more[4].swpWindow.x = 100;
    more[4].swpWindow.y = 75;
    more[4].swpWindow.cx = 200;
    more[4].swpWindow.cy = 225;
    more[4].swpWindow.fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
    more[4].cbContent = 10;
    ApplyPlacement(&more[4]);
    EXPECT_EQ(corner(more[4]), std::make_pair(LONG(100), LONG(300))) << "its stored place";
    // Placed again, a frame does not step away from itself.
    ApplyPlacement(&rec);
    EXPECT_NE(corner(rec), corner(more[4])) << "the stored one stands on its corner now";
}

TEST_F(PlacementTest, StoredPlacementIsUsedWhenItFitsTheScreenAndPushedIntoReach) {
    enum Outcome { kStored, kPushed, kDefault };
    const struct {
        const char* what;
        LONG x, y, cx, cy;
        ULONG cbContent;
        Outcome outcome;
        // A pushed frame keeps its size and has its right or top edge set on the parent's: x = 400
        // - 251 = 149, y = 300 - 200 = 100. One higher than the parent gets 300 - 400 = -100, so
        // its top stays in reach and its bottom hangs out.
        LONG xAt = 0, yAt = 0; // where a pushed frame stands
    } cases[] = {
        {"fits", 10, 20, 300, 200, 10, kStored},
        {"fits exactly", 0, 0, 400, 300, 10, kStored},
        {"right edge past the parent", 150, 20, 251, 200, 10, kPushed, 149, 20},
        {"top edge past the parent", 10, 101, 300, 200, 10, kPushed, 10, 100},
        {"wholly right of the parent, inside the screen", 500, 20, 300, 200, 10, kPushed, 100, 20},
        {"higher than the parent", 10, 0, 300, 400, 10, kPushed, 10, -100},
        {"width 0", 10, 20, 0, 200, 10, kDefault},
        {"negative width", 10, 20, -300, 200, 10, kDefault},
        {"negative height", 10, 20, 300, -200, 10, kDefault},
        {"wholly left of the parent", -300, 20, 300, 200, 10, kDefault},
        {"wholly below the parent", 10, -200, 300, 200, 10, kDefault},
        {"partly below the parent, pushed down by a smaller parent", 10, -150, 300, 200, 10,
         kStored},
        {"far left, so that the right edge would seem inside", -2147483647 - 1, 20, 300, 200, 10,
         kDefault},
        {"an edge past the largest number", 2147483647, 20, 300, 200, 10, kDefault},
        {"a size past the largest number", 10, 2147483647, 300, 2147483647, 10, kDefault},
        {"a height past the screen, its top edge brought back inside", 10, -2147483137, 300,
         2147483647, 10, kDefault},
        {"a width past the screen, its right edge brought back inside", -2147483000, 20, 2147483300,
         200, 10, kDefault},
        {"no content, so nothing was stored", 10, 20, 300, 200, 0, kDefault},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        // Moves the frame to a rectangle that no case expects, so a placement that did nothing
        // cannot pass on the previous case's position.
        WinSetWindowPos(rec.hwndFrame, HWND_TOP, 0, 0, 50, 50, SWP_MOVE | SWP_SIZE);
        Store(c.x, c.y, c.cx, c.cy);
        rec.cbContent = c.cbContent;
        ApplyPlacement(&rec);
        if (c.outcome == kStored) ExpectAt(c.x, c.y, c.cx, c.cy);
        if (c.outcome == kPushed) ExpectAt(c.xAt, c.yAt, c.cx, c.cy);
        if (c.outcome == kDefault) {
            ExpectAt(100, 75, 200, 225);
            continue;
        }
        // For a pushed frame the window stands at 149 while the capture must still give 150.
        // Otherwise saving in a small main window would overwrite the place chosen in a larger
        // one.
        NodeData captured = rec;
        CapturePlacement(&captured);
        EXPECT_EQ((std::vector<LONG>{captured.swpWindow.x, captured.swpWindow.y,
                                     captured.swpWindow.cx, captured.swpWindow.cy}),
                  (std::vector<LONG>{c.x, c.y, c.cx, c.cy}))
            << "the place given is the one kept";
    }
}

TEST_F(PlacementTest, CaptureInTheNormalStateIsWhatThePositionSays) {
    WinSetWindowPos(rec.hwndFrame, HWND_TOP, 12, 34, 156, 78, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    CapturePlacement(&rec);
    SWP swp = Pos();
    // Compares the whole structure, flags and window handles included, not only the rectangle.
    EXPECT_EQ(std::memcmp(&rec.swpWindow, &swp, sizeof swp), 0);
}

TEST_F(PlacementTest, MinimizedAndMaximizedWindowsComeBackInThatState) {
    for (ULONG flState : {SWP_MINIMIZE, SWP_MAXIMIZE}) {
        SCOPED_TRACE(flState);
        WinSetWindowPos(rec.hwndFrame, HWND_TOP, 20, 30, 200, 100,
                        SWP_MOVE | SWP_SIZE | SWP_SHOW | SWP_RESTORE);
        // Without SWP_MOVE and SWP_SIZE the zeros are no new position. The capture below must give
        // the state flag together with the normal rectangle, not the minimized or maximized one.
        WinSetWindowPos(rec.hwndFrame, HWND_TOP, 0, 0, 0, 0, flState);
        CapturePlacement(&rec);
        EXPECT_EQ(rec.swpWindow.fl & flState, flState);
        EXPECT_EQ(rec.swpWindow.x, 20);
        EXPECT_EQ(rec.swpWindow.y, 30);
        EXPECT_EQ(rec.swpWindow.cx, 200);
        EXPECT_EQ(rec.swpWindow.cy, 100);

        // Takes the frame out of the state and gives it another normal rectangle, so the values
        // checked next can only come from ApplyPlacement.
        WinSetWindowPos(rec.hwndFrame, HWND_TOP, 1, 1, 50, 50, SWP_MOVE | SWP_SIZE | SWP_RESTORE);
        rec.cbContent = 1;
        ApplyPlacement(&rec);
        EXPECT_EQ(Pos().fl & flState, flState);
        // The QWS_ restore words hold the rectangle the frame returns to; the SWP_RESTORE below
        // confirms that it really goes there.
        EXPECT_EQ(WinQueryWindowUShort(rec.hwndFrame, QWS_XRESTORE), 20);
        EXPECT_EQ(WinQueryWindowUShort(rec.hwndFrame, QWS_YRESTORE), 30);
        EXPECT_EQ(WinQueryWindowUShort(rec.hwndFrame, QWS_CXRESTORE), 200);
        EXPECT_EQ(WinQueryWindowUShort(rec.hwndFrame, QWS_CYRESTORE), 100);
        WinSetWindowPos(rec.hwndFrame, HWND_TOP, 0, 0, 0, 0, SWP_RESTORE);
        ExpectAt(20, 30, 200, 100);
    }
}

TEST_F(PlacementTest, ParentWithoutSizeFallsBackToTheFrameAboveIt) {
    // A quarter and a half of 0 would give an empty frame. The size used instead depends on the
    // main frame, so the test only asks for more than 0.
    WinSetWindowPos(hwndParent, HWND_TOP, 0, 0, 0, 0, SWP_SIZE);
    ApplyPlacement(&rec);
    SWP swp = Pos();
    EXPECT_GT(swp.cx, 0) << "the main frame's restore rectangle, not nothing";
    EXPECT_GT(swp.cy, 0);
}

} // namespace
