// The real font dialog on the offscreen desktop: what it answers when the user changes nothing.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QFontDialog>

#include <cstring>

namespace {

MRESULT AcceptProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_USER) { // the user presses OK at once
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFontDialog*>(w); d && d->isVisible()) d->accept();
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class FontDialogTest : public PmTest {};

// OK without a change answers DID_OK and leaves the record as it was handed over, byte for
// byte: no face name from another system replaced by the family shown for it here, no size
// or style of the dialog's own choosing.
TEST_F(FontDialogTest, OkWithoutAChangeLeavesTheRecordAsItWas) {
    ASSERT_TRUE(WinRegisterClass(hab, "Accept", AcceptProc, 0, 0));
    HWND owner = WinCreateWindow(HWND_DESKTOP, "Accept", "", WS_VISIBLE, 0, 0, 50, 50, 0, HWND_TOP,
                                 1, nullptr, nullptr);
    struct Case {
        const char* face;
        USHORT fsSelection;
        SHORT sNominalPointSize;
    };
    const Case cases[] = {{"DejaVu Sans", 0, 120},
                          {"DejaVu Serif", FATTR_SEL_BOLD, 140},
                          {"Helv", 0, 80},
                          {"Tms Rmn", FATTR_SEL_ITALIC, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        FONTDLG fd = {};
        fd.fl = FNTS_CENTER | FNTS_INITFROMFATTRS;
        fd.fAttrs.usRecordLength = sizeof(FATTRS);
        fd.fAttrs.fsSelection = c.fsSelection;
        fd.fAttrs.lMaxBaselineExt = 13; // as another system's bitmap font had it
        fd.fAttrs.lAveCharWidth = 6;
        std::strncpy(fd.fAttrs.szFacename, c.face, FACESIZE - 1);
        fd.sNominalPointSize = c.sNominalPointSize;
        const FATTRS given = fd.fAttrs;
        PmSetDesktopMode(PmDesktopMode::Interactive);
        WinPostMsg(owner, WM_USER, 0, 0);
        HWND hwnd = WinFontDlg(HWND_DESKTOP, owner, &fd);
        PmSetDesktopMode(PmDesktopMode::Scripted);
        EXPECT_NE(hwnd, NULLHANDLE);
        EXPECT_EQ(fd.lReturn, DID_OK);
        EXPECT_EQ(std::memcmp(&fd.fAttrs, &given, sizeof given), 0)
            << "answered " << fd.fAttrs.szFacename << " " << fd.fAttrs.fsSelection;
        EXPECT_EQ(fd.sNominalPointSize, c.sNominalPointSize);
    }
}

} // namespace
