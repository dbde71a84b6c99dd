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

TEST_F(FontDialogTest, OkWithoutAChangeAnswersTheFontItStartedFrom) {
    ASSERT_TRUE(WinRegisterClass(hab, "Accept", AcceptProc, 0, 0));
    HWND owner = WinCreateWindow(HWND_DESKTOP, "Accept", "", WS_VISIBLE, 0, 0, 50, 50, 0, HWND_TOP,
                                 1, nullptr, nullptr);
    for (const char* face : {"DejaVu Sans", "DejaVu Serif", "Helv"}) {
        SCOPED_TRACE(face);
        FONTDLG fd = {};
        fd.fl = FNTS_CENTER | FNTS_INITFROMFATTRS;
        fd.fAttrs.usRecordLength = sizeof(FATTRS);
        std::strncpy(fd.fAttrs.szFacename, face, FACESIZE - 1);
        fd.sNominalPointSize = 120;
        PmSetDesktopMode(PmDesktopMode::Interactive);
        WinPostMsg(owner, WM_USER, 0, 0);
        HWND hwnd = WinFontDlg(HWND_DESKTOP, owner, &fd);
        PmSetDesktopMode(PmDesktopMode::Scripted);
        EXPECT_NE(hwnd, NULLHANDLE);
        EXPECT_EQ(fd.lReturn, DID_OK);
        EXPECT_EQ(fd.fAttrs.fsSelection & (FATTR_SEL_ITALIC | FATTR_SEL_BOLD), 0)
            << "no style was chosen";
        EXPECT_EQ(fd.sNominalPointSize, 120);
    }
}

} // namespace
