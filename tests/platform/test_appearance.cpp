// The controls in the desktop's colours: each draws from the application's palette, so a
// dark palette gives dark views with light text and a light one light views, the found
// text's mark included.
#include "platform/container.h"
#include "platform/pmi.h"
#include "tests/common/pmtest.h"

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Draws a tree, a multi-line editor, an entry field and a list under a dark and then a light
// application palette, and judges each by its pixels. The palette is set before the views are
// made; each view is then grabbed as an image and reduced to a mean lightness and two pixel
// counts. The windows of one round are destroyed before the next palette is set. The palette
// belongs to the whole application, so the fixture saves it before the test and puts it back
// afterwards.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(53, 53, 53), base(35, 35, 38), text(235, 235, 235);
    // Both groups are filled because a widget in a window that is not the active one draws from
    // the Inactive colours.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Mid, QColor(90, 90, 90));
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    return p;
}

QPalette LightPalette() {
    QPalette p;
    const QColor window(239, 239, 239), base(255, 255, 255), text(0, 0, 0);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(48, 140, 198));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return p;
}

// How a drawn control looks: its mean lightness (0..255) and how many of its pixels are
// far lighter or darker than that mean (its text).
struct Look {
    double mean = 0;
    int contrasting = 0;
    int lightColour = 0; // light and strongly coloured: a highlighter's mark
};

// Works in two passes, since the contrast can be judged once the mean is known. With a mean of 40,
// a text pixel of lightness 235 is 195 away and counts, while a blurred edge pixel of 130 is 90
// away and does not.
Look LookOf(QWidget* w) {
    const QImage image = w->grab().toImage();
    double sum = 0;
    std::vector<int> lightness;
    Look look;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            lightness.push_back(c.lightness());
            // Both values run from 0 to 255. White and grey have no saturation, so a light
            // background or light text does not count as a mark.
            look.lightColour += c.lightness() > 150 && c.hslSaturation() > 120;
        }
    for (int l : lightness)
        sum += l;
    // An image without pixels gives a mean of 0 instead of a division by zero.
    look.mean = lightness.empty() ? 0 : sum / static_cast<double>(lightness.size());
    for (int l : lightness)
        look.contrasting += std::abs(l - look.mean) > 100;
    return look;
}

class AppearanceTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        saved = QApplication::palette();
    }
    void TearDown() override {
        // The test empties this list after each round; windows are left in it when a fatal
        // assertion ends the test early.
        for (HWND h : made)
            WinDestroyWindow(h);
        QApplication::setPalette(saved);
        PmTest::TearDown();
    }
    HWND Make(const char* cls, const char* text, ULONG style) {
        const HWND h = WinCreateWindow(HWND_DESKTOP, cls, text, WS_VISIBLE | style, 0, 0, 300, 200,
                                       HWND_DESKTOP, HWND_TOP, 7, nullptr, nullptr);
        EXPECT_TRUE(h) << cls;
        made.push_back(h);
        return h;
    }
    // Gives null for a handle the layer does not find, which the test's ASSERT_TRUE reports under
    // the view's name.
    QWidget* Peer(HWND h) { return pmi::Find(h) ? pmi::Find(h)->peer.data() : nullptr; }

    // Every kind of view the program's windows show, made in the palette of the moment.
    std::vector<std::pair<const char*, QWidget*>> Views() {
        std::vector<std::pair<const char*, QWidget*>> out;

        const HWND tree = Make(WC_CONTAINER, nullptr, 0);
        CNRINFO ci{};
        ci.flWindowAttr = CV_TREE | CV_ICON | CA_TREELINE;
        WinSendMsg(tree, CM_SETCNRINFO, &ci, MPFROMLONG(CMA_FLWINDOWATTR));
        for (const char* name : {"Garden", "Roses", "Friends"}) {
            auto* r = static_cast<PRECORDCORE>(
                PVOIDFROMMR(WinSendMsg(tree, CM_ALLOCRECORD, MPFROMLONG(0), MPFROMSHORT(1))));
            names.emplace_back(name);
            // The record gets a pointer into the string. A short string can keep its characters
            // inside the string object, so a vector that grew and moved its elements would leave
            // this pointer dangling.
            r->pszTree = names.back().data();
            // CMA_END_RECORD without a parent record puts each record last at the top level.
            RECORDINSERT ri{sizeof ri, CMA_END_RECORD, nullptr, TRUE, CMA_TOP, 1};
            WinSendMsg(tree, CM_INSERTRECORD, r, &ri);
        }
        out.emplace_back("tree", Peer(tree));

        const HWND mle = Make(WC_MLE, "", 0);
        const std::string text = "prune in March\nfeed in May\nwater in June";
        // The import reads from this buffer, so the text has to live until MLM_IMPORT has
        // returned.
        WinSendMsg(mle, MLM_SETIMPORTEXPORT, MPFROMP(const_cast<char*>(text.data())),
                   MPFROMLONG(text.size()));
        IPT at = 0;
        WinSendMsg(mle, MLM_IMPORT, MPFROMP(&at), MPFROMLONG(text.size()));
        out.emplace_back("editor", Peer(mle));

        out.emplace_back("entry field", Peer(Make(WC_ENTRYFIELD, "Ada Byrne 555 1234", 0)));

        const HWND list = Make(WC_LISTBOX, "", 0);
        for (const char* item : {"Recipes\tflour and water", "Garden\tflour of roses"})
            WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(item));
        // Marks five characters from position 7 of the second item: "Garden" and the tab take
        // positions 0 to 6, so the mark lies on "flour".
        WinSendMsg(list, LM_SETITEMMARK, MPFROMLONG(1), MPFROM2SHORT(7, 5));
        out.emplace_back("list", Peer(list));
        return out;
    }

    QPalette saved;
    std::vector<HWND> made;
    std::vector<std::string> names;
};

TEST_F(AppearanceTest, ViewsTakeTheirColoursFromThePalette) {
    // Each round adds three names and the list is not cleared between rounds, so six are stored in
    // the end, within the 16 reserved. More views or palettes must stay below that number.
    names.reserve(16); // the records point into it
    const struct {
        const char* palette;
        QPalette colours;
        bool dark;
    } cases[] = {{"dark", DarkPalette(), true}, {"light", LightPalette(), false}};
    for (const auto& c : cases) {
        QApplication::setPalette(c.colours);
        for (const auto& [what, view] : Views()) {
            ASSERT_TRUE(view) << what;
            view->resize(300, 200);
            PmProcessPending();
            const Look look = LookOf(view);
            // The dark base has a lightness of about 36 and the light one 255, so the limits of 80
            // and 180 leave room for text, lines and frames.
            if (c.dark)
                EXPECT_LT(look.mean, 80) << what << " in the " << c.palette << " palette";
            else
                EXPECT_GT(look.mean, 180) << what << " in the " << c.palette << " palette";
            EXPECT_GT(look.contrasting, 20) << what << ": its text stands out";
            // The list is the one view given a mark. The highlight colours of the two palettes
            // have lightnesses of 130 and 123, below the limit of 150, so a selected row's own
            // colour is not taken for a mark.
            if (std::string(what) == "list") {
                if (c.dark)
                    EXPECT_EQ(look.lightColour, 0) << "a light mark on a dark list";
                else
                    EXPECT_GT(look.lightColour, 100) << "the mark shows";
            }
        }
        for (HWND h : made)
            WinDestroyWindow(h);
        // Without this, TearDown would destroy the same handles a second time.
        made.clear();
    }
}

} // namespace
