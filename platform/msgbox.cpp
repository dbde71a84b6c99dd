// Message boxes: real dialogs owned by the given window, answered through the scripted
// desktop in tests and on standard error by command-line tools.
#include "platform/pmi.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <cstdio>

namespace {

// Turns a style word into a set of buttons, an icon and a default, then gets one answer by one of
// three routes: a scripted step, a line on standard error, or a Qt box run in a nested loop. Both
// public calls end in the same function and differ only in how the text is encoded. The pairs of
// Qt button and PM id made at the start serve every route, so the default answer is worked out the
// same way in each.
struct ButtonSet {
    std::vector<std::pair<QMessageBox::StandardButton, ULONG>> buttons;
};

// The order of the pairs matters, since the default button is picked by its index here. An
// unlisted style value gets a lone OK, so the set is never empty.
ButtonSet ButtonsOf(ULONG style) {
    switch (style & 0x000F) {
    case MB_OKCANCEL:
        return {{{QMessageBox::Ok, MBID_OK}, {QMessageBox::Cancel, MBID_CANCEL}}};
    case MB_RETRYCANCEL:
        return {{{QMessageBox::Retry, MBID_RETRY}, {QMessageBox::Cancel, MBID_CANCEL}}};
    case MB_ABORTRETRYIGNORE:
        return {{{QMessageBox::Abort, MBID_ABORT},
                 {QMessageBox::Retry, MBID_RETRY},
                 {QMessageBox::Ignore, MBID_IGNORE}}};
    case MB_YESNO:
        return {{{QMessageBox::Yes, MBID_YES}, {QMessageBox::No, MBID_NO}}};
    case MB_YESNOCANCEL:
        return {{{QMessageBox::Yes, MBID_YES},
                 {QMessageBox::No, MBID_NO},
                 {QMessageBox::Cancel, MBID_CANCEL}}};
    case MB_CANCEL:
        return {{{QMessageBox::Cancel, MBID_CANCEL}}};
    // Shows Qt's Ok button but answers MBID_ENTER, which is why ids are kept beside the buttons.
    case MB_ENTER:
        return {{{QMessageBox::Ok, MBID_ENTER}}};
    default:
        return {{{QMessageBox::Ok, MBID_OK}}};
    }
}

QMessageBox::Icon IconOf(ULONG style) {
    switch (style & 0x00F0) {
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    case MB_ICONHAND:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A box sized for a short text would have its title cut by the window manager: keep room for
// the whole title (drawn bold by most) and the icon and buttons beside it.
void KeepRoomForTitle(QMessageBox* box, const QString& title) {
    // The zero-height spacer goes in a new last row across all columns, so it widens the box
    // without adding a visible line. With another kind of layout the box keeps its own width.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid || title.isEmpty()) return;
    QFont bold = box->font();
    bold.setBold(true);
    const int cx = QFontMetrics(bold).horizontalAdvance(title) + 120;
    grid->addItem(new QSpacerItem(cx, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// An index past the set falls back to the first button: MB_YESNO with MB_DEFBUTTON3 gives 2, which
// is not below 2, so Yes is the default.
size_t DefaultIndex(ULONG style, size_t count) {
    size_t i = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    return i < count ? i : 0;
}

// The box with its text and title as bytes of the code page, or in UTF-8.
ULONG ShowMessageBox(HWND hwndOwner, const std::string& text, const std::string& title,
                     ULONG flStyle, bool utf8) {
    const ButtonSet set = ButtonsOf(flStyle);
    const ULONG defaultAnswer = set.buttons[DefaultIndex(flStyle, set.buttons.size())].second;

    if (pmi::Scripted()) {
        PmShownModal shown{PmModalKind::MessageBox, title, text, flStyle, hwndOwner, 0};
        PmScriptStep step;
        if (!pmi::ScriptTake(shown, step)) {
            // Not expected: answer as the user who closes it would.
            for (const auto& b : set.buttons)
                if (b.second == MBID_CANCEL) return MBID_CANCEL;
            // Without a Cancel button the default answers: MB_YESNO with MB_DEFBUTTON2 gives
            // MBID_NO.
            return defaultAnswer;
        }
        return step.answer;
    }
    if (pmi::Headless()) {
        // The converted strings are temporaries that last until the call ends, so their pointers
        // hold while it prints.
        std::fprintf(stderr, "%s: %s\n",
                     utf8 ? title.c_str() : PmCodePageToUtf8(title.data(), title.size()).c_str(),
                     utf8 ? text.c_str() : PmCodePageToUtf8(text.data(), text.size()).c_str());
        return defaultAnswer;
    }

    QWidget* owner = nullptr;
    if (pmi::Window* w = pmi::Find(hwndOwner); w && w->peer) owner = w->peer->window();
    const QString shownTitle = utf8 ? QString::fromStdString(title) : pmi::ToUnicode(title);
    const QString shownText = utf8 ? QString::fromStdString(text) : pmi::ToUnicode(text);
    auto* box =
        new QMessageBox(IconOf(flStyle), shownTitle, shownText, QMessageBox::NoButton, owner);
    // The clicked button is read after the box has closed, so closing must not delete it.
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    KeepRoomForTitle(box, shownTitle);
    std::map<QAbstractButton*, ULONG> answers;
    ULONG escapeAnswer = defaultAnswer;
    for (size_t i = 0; i < set.buttons.size(); ++i) {
        QPushButton* b = box->addButton(set.buttons[i].first);
        answers[b] = set.buttons[i].second;
        if (i == DefaultIndex(flStyle, set.buttons.size())) box->setDefaultButton(b);
        // Esc maps to Cancel or to a sole button. Other sets name none here, and Qt chooses.
        if (set.buttons[i].second == MBID_CANCEL || set.buttons.size() == 1) {
            box->setEscapeButton(b);
            escapeAnswer = set.buttons[i].second;
        }
    }
    // Shared by both lambdas, so the flag lives as long as either needs it.
    auto done = std::make_shared<bool>(false);
    QObject::connect(box, &QMessageBox::finished, box, [done] {
        *done = true;
        pmi::WakeQueue();
    });
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    pmi::RefuseMinimize(box);
    // Returns at once, unlike exec(); the waiting is done by the layer's own loop below.
    box->open();
    pmi::RunModalLoop([done] { return *done; });
    // Stands when no known button was clicked.
    ULONG answer = escapeAnswer;
    if (auto it = answers.find(box->clickedButton()); it != answers.end()) answer = it->second;
    box->hide();
    box->deleteLater();
    return answer;
}

} // namespace

// Null text or caption becomes an empty string; the bytes are taken as code page text.
ULONG WinMessageBox(HWND, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG flStyle) {
    return ShowMessageBox(hwndOwner, pszText ? pszText : "", pszCaption ? pszCaption : "", flStyle,
                          false);
}

ULONG PmMessageBoxUtf8(HWND, HWND hwndOwner, const char* pszTextUtf8, const char* pszTitleUtf8,
                       USHORT, ULONG flStyle) {
    return ShowMessageBox(hwndOwner, pszTextUtf8 ? pszTextUtf8 : "",
                          pszTitleUtf8 ? pszTitleUtf8 : "", flStyle, true);
}
