// Message boxes on a real desktop: the title bar has room for the whole title.
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <string>

namespace {

class MessageBoxTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        PmSetDesktopMode(PmDesktopMode::Interactive);
    }
    void TearDown() override {
        PmSetDesktopMode(PmDesktopMode::Scripted);
        PmTest::TearDown();
    }
};

// A short text under a longer title: the window manager would cut the title to fit a box
// sized for the text alone ("PM Ta... RROR").
TEST_F(MessageBoxTest, IsWideEnoughForItsTitle) {
    const struct {
        const char* text;
        const char* title;
    } cases[] = {
        {"Not a PM Tavelin file.", "PM Tavelin ERROR"},
        {"Gone.", "A title much longer than the text of the box itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        int cxBox = 0;
        int cxTitle = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
            if (!box) return;
            QFont bold = box->font();
            bold.setBold(true);
            cxTitle = QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(c.title));
            cxBox = box->width();
            box->done(0);
        });
        WinMessageBox(HWND_DESKTOP, NULLHANDLE, c.text, c.title, 0, MB_OK | MB_ICONEXCLAMATION);
        ASSERT_GT(cxTitle, 0) << "no box was shown";
        // Beside the title the window manager puts the icon and three buttons.
        EXPECT_GE(cxBox, cxTitle + 100);
    }
}

// A box in UTF-8 shows a character the code page lacks, and the scripted desktop answers it
// as any other, recording the text as it was given.
TEST_F(MessageBoxTest, AUtf8BoxShowsWhatTheCodePageLacks) {
    const std::string text = "No place for \xE2\x80\x9C\xE2\x80\x94\xE2\x80\x9D here.";
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                shown = b->text();
                b->done(0);
            }
    });
    PmMessageBoxUtf8(HWND_DESKTOP, NULLHANDLE, text.c_str(), "Convert", 0, MB_YESNO);
    EXPECT_EQ(shown, QString::fromStdString(text));

    PmSetDesktopMode(PmDesktopMode::Scripted);
    PmScriptClear();
    PmScriptExpectMessageBox(MBID_YES, "\xE2\x80\x94");
    EXPECT_EQ(PmMessageBoxUtf8(HWND_DESKTOP, NULLHANDLE, text.c_str(), "Convert", 0, MB_YESNO),
              ULONG(MBID_YES));
    ASSERT_EQ(PmScriptShown().size(), 1u);
    EXPECT_EQ(PmScriptShown()[0].text, text);
}

} // namespace
