// The help manager: help instances, their libraries, the help window and F1.
//
// What it does not do: tutorials, panel names (only panel ids), help for dialogs, printing,
// searching the library, message boxes with a Help button.
#include "platform/pmi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cstdlib>
#include <map>
#include <memory>

#ifndef TAVELIN_DATADIR
// This fallback applies when the build does not define the data folder itself.
#define TAVELIN_DATADIR "/usr/local/share/pmtavelin"
#endif

namespace {

const char* const kInstanceClass = "PmHelpInstance";

struct Panel {
    ULONG id = 0;
    std::string title;
    std::vector<std::string> lines;
};

// A parsed help library.
struct Library {
    // The file the panels were read from, which is how a caller can tell which search folder won.
    std::string path;
    std::map<ULONG, Panel> panels;
};

class HelpViewer;

// State of one help instance, keyed by its window handle in `instances`. Messages and API calls
// look it up through FindInstance, and Show is where `shown`, `history` and `viewer` are brought
// up to date.
struct Instance {
    HWND hwnd = 0;
    Library library;
    // Borrowed from PmFindHelpTable, so it must outlive the instance. Null means no table was
    // given, and then F1 and extended help find no panel.
    const HELPTABLEDEF* table = nullptr;
    std::string title;
    HWND hwndActive = 0;
    HWND hwndRelative = 0;
    ULONG shown = PMHELP_NOPANEL;
    // Visited panels, oldest first. After each Show the last element is the panel on display,
    // which the Back button relies on.
    std::vector<ULONG> history;
    // Does not own the widget: erasing an Instance leaves its window alive unless the viewer is
    // deleted first. It turns null by itself when the widget goes away, and Show then builds a new
    // one.
    QPointer<HelpViewer> viewer;
};

// Owns the instances. A handle missing here counts as no help instance, even while its window
// still exists.
std::map<HWND, std::unique_ptr<Instance>> instances;
std::map<HWND, HWND> associations; // frame -> instance

Instance* FindInstance(HWND hwndHelp) {
    auto it = instances.find(hwndHelp);
    return it == instances.end() ? nullptr : it->second.get();
}

// ---- The library file ------------------------------------------------------------------

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Reads "name" from one folder; false when the file is missing or holds no panel.
bool ReadLibrary(const QString& path, Library* lib) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Built in a local and moved out at the end, so the caller's library stays untouched when
    // reading fails.
    Library result;
    result.path = path.toStdString();
    // Points into the map, which is sound because std::map never moves its elements on insertion.
    // While it is null, text lines are dropped, as with anything ahead of the first heading.
    Panel* current = nullptr;
    while (!file.atEnd()) {
        std::string line = file.readLine().toStdString();
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // The # counts in the first column alone; an indented one is ordinary panel text.
        if (!line.empty() && line[0] == '#') continue;
        if (line.rfind(".panel", 0) == 0) {
            // For ".panel 12 Open" the rest is "12 Open": strtoul yields 12 and leaves `end` at "
            // Open", which trims to the title "Open". With no text after the number the title
            // becomes "Panel 12".
            std::string rest = Trim(line.substr(6));
            char* end = nullptr;
            unsigned long id = std::strtoul(rest.c_str(), &end, 10);
            if (end == rest.c_str() || id > 0xFFFF) {
                current = nullptr; // a heading we cannot read: its text is skipped
                continue;
            }
            Panel& p = result.panels[static_cast<ULONG>(id)];
            // A repeated id starts over, so the last panel with that id wins and the earlier text
            // is not merged in.
            p = Panel{};
            p.id = static_cast<ULONG>(id);
            p.title = Trim(std::string(end));
            if (p.title.empty()) p.title = "Panel " + std::to_string(id);
            current = &p;
            continue;
        }
        if (current) current->lines.push_back(line);
    }
    // A file without a readable heading counts as not found, which lets LoadLibrary go on to the
    // next folder.
    if (result.panels.empty()) return false;
    *lib = std::move(result);
    return true;
}

QStringList SearchFolders() {
    QStringList folders;
    // The variable replaces the standard folders instead of adding to them. If it is set but
    // empty, no folder is searched and only an absolute library name can load.
    if (const char* env = std::getenv("PMTAVELIN_HELP_PATH")) {
        for (const QString& f : QString::fromLocal8Bit(env).split(':', Qt::SkipEmptyParts))
            folders << f;
        return folders;
    }
    const QString exe = QCoreApplication::applicationDirPath();
    folders << exe;
    folders << QString::fromUtf8(TAVELIN_DATADIR);
    folders << QDir(exe).filePath("../share/pmtavelin"); // installed under another prefix
    return folders;
}

bool LoadLibrary(const std::string& name, Library* lib) {
    if (name.empty()) return false;
    QString qname = QString::fromLocal8Bit(name.c_str());
    // An absolute name skips the folder search. Otherwise folders are tried in order and the first
    // one holding a usable library wins.
    if (QFileInfo(qname).isAbsolute()) return ReadLibrary(qname, lib);
    for (const QString& folder : SearchFolders())
        if (ReadLibrary(QDir(folder).filePath(qname), lib)) return true;
    return false;
}

// ---- Panels as rich text -------------------------------------------------------------------

QString Escape(const std::string& s) {
    // Library text passes through here before it is put into HTML, so characters such as < and &
    // show as written and cannot form tags.
    return pmi::ToUnicode(s).toHtmlEscaped();
}

// Replaces [[id]] by a link to that panel, titled with the panel's title.
QString WithLinks(const Library& lib, const std::string& text) {
    QString out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find("[[", pos);
        // An opening [[ without a closing ]] is not a link, and the rest of the text is then
        // copied as it stands.
        size_t close = open == std::string::npos ? std::string::npos : text.find("]]", open);
        if (close == std::string::npos) {
            out += Escape(text.substr(pos));
            break;
        }
        out += Escape(text.substr(pos, open - pos));
        // In "See [[12]] now", open is 4 and close is 8, so ref is the two characters at 6, "12",
        // and scanning resumes at 10.
        std::string ref = text.substr(open + 2, close - open - 2);
        char* end = nullptr;
        unsigned long id = std::strtoul(ref.c_str(), &end, 10);
        auto it = lib.panels.find(static_cast<ULONG>(id));
        // A reference that is no number or names no panel in this library is shown as plain text
        // without its brackets, so no dead link is made.
        if (end != ref.c_str() && it != lib.panels.end())
            out += QString("<a href=\"panel:%1\">%2</a>").arg(id).arg(Escape(it->second.title));
        else
            out += Escape(ref);
        pos = close + 2;
    }
    return out;
}

// Lines join into paragraphs; an empty line ends one. "- " starts a list item, and an
// indented line right after it continues that item.
QString PanelHtml(const Library& lib, const Panel& panel) {
    // At any time either a paragraph or a list item is pending, not both, because starting one
    // flushes the other. The lines "Intro", "- one", "  more", "", "Tail" give a paragraph Intro,
    // a list with the single item "one more", then a paragraph Tail.
    QString html = "<h2>" + Escape(panel.title) + "</h2>";
    QString paragraph, item;
    bool inList = false;
    auto endParagraph = [&] {
        if (!paragraph.isEmpty()) html += "<p>" + paragraph + "</p>";
        paragraph.clear();
    };
    // Must run before inList is cleared, since that flag tells whether there is an item to write.
    auto endItem = [&] {
        if (inList) html += "<li>" + item + "</li>";
        item.clear();
    };
    auto endList = [&] {
        endItem();
        if (inList) html += "</ul>";
        inList = false;
    };
    for (const std::string& raw : panel.lines) {
        const bool indented = !raw.empty() && (raw[0] == ' ' || raw[0] == '\t');
        const std::string line = Trim(raw);
        if (line.rfind("- ", 0) == 0) {
            // The pending paragraph has to be written before the list opens, or it would end up
            // after the list.
            endParagraph();
            endItem();
            if (!inList) html += "<ul>";
            inList = true;
            item = WithLinks(lib, line.substr(2));
            continue;
        }
        // A line of nothing but blanks is indented too, but it has to end the list, hence the test
        // on the trimmed text.
        if (inList && indented && !line.empty()) {
            item += ' ' + WithLinks(lib, line);
            continue;
        }
        endList();
        if (line.empty()) {
            endParagraph();
            continue;
        }
        if (!paragraph.isEmpty()) paragraph += ' ';
        paragraph += WithLinks(lib, line);
    }
    // Text may stop without an empty line, so whatever is still pending is flushed here.
    endParagraph();
    endList();
    return html;
}

QString IndexHtml(const Library& lib) {
    std::vector<std::pair<std::string, ULONG>> entries;
    for (const auto& [id, panel] : lib.panels)
        entries.emplace_back(panel.title, id);
    // Orders by title, with the id deciding between equal titles. The comparison is by bytes, so
    // capital letters sort ahead of small ones.
    std::sort(entries.begin(), entries.end());
    QString html = "<h2>Help index</h2><ul>";
    for (const auto& [title, id] : entries)
        html += QString("<li><a href=\"panel:%1\">%2</a></li>").arg(id).arg(Escape(title));
    return html + "</ul>";
}

// ---- The help window ---------------------------------------------------------------------

void Show(Instance& inst, ULONG panel, bool remember = true);

class HelpViewer : public QWidget {
  public:
    // Keeps the handle, not an Instance pointer, and looks the instance up on every click, so a
    // click for an instance that is gone does nothing.
    explicit HelpViewer(HWND hwndHelp, const QString& title) : QWidget(nullptr), hwnd(hwndHelp) {
        setWindowTitle(title);
        // Closing the window just hides it, so the next Show reuses the same widget with its size
        // and position.
        setAttribute(Qt::WA_DeleteOnClose, false);
        browser = new QTextBrowser(this);
        // The browser would otherwise try to load "panel:12" as a document. Instead the click
        // arrives in anchorClicked, where the path part "12" is the panel id.
        browser->setOpenLinks(false);
        connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
            Instance* inst = FindInstance(hwnd);
            if (inst && url.scheme() == "panel") Show(*inst, url.path().toUInt());
        });
        auto* index = new QPushButton("&Index", this);
        auto* back = new QPushButton("&Back", this);
        auto* close = new QPushButton("&Close", this);
        connect(index, &QPushButton::clicked, this, [this] {
            if (Instance* inst = FindInstance(hwnd)) Show(*inst, PMHELP_INDEX);
        });
        connect(back, &QPushButton::clicked, this, [this] {
            Instance* inst = FindInstance(hwnd);
            // The last entry is the panel on display, so going back takes at least two. From {5,
            // 9} this drops 9 and shows 5, leaving {5}; passing false keeps Show from recording
            // the step as a new visit.
            if (!inst || inst->history.size() < 2) return;
            inst->history.pop_back();
            ULONG previous = inst->history.back();
            Show(*inst, previous, false);
        });
        connect(close, &QPushButton::clicked, this, &QWidget::hide);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(index);
        buttons->addWidget(back);
        buttons->addStretch(1);
        buttons->addWidget(close);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(browser, 1);
        layout->addLayout(buttons);
        resize(560, 460);
    }
    QTextBrowser* browser = nullptr;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            hide();
            return;
        }
        QWidget::keyPressEvent(e);
    }

  private:
    HWND hwnd;
};

// Central route to the screen for links, buttons, messages and F1. An id missing from the library
// still gets a page saying so, and it enters the history like any other panel.
void Show(Instance& inst, ULONG panel, bool remember) {
    QString html;
    QString heading;
    if (panel == PMHELP_INDEX) {
        html = IndexHtml(inst.library);
        heading = "Help index";
    } else {
        auto it = inst.library.panels.find(panel);
        if (it != inst.library.panels.end()) heading = pmi::ToUnicode(it->second.title);
        if (it == inst.library.panels.end()) {
            html = QString("<h2>No help</h2><p>There is no help for this item (panel %1).</p>")
                       .arg(panel);
        } else {
            html = PanelHtml(inst.library, it->second);
        }
    }
    // State is recorded before the headless check, so PmHelpShownPanel gives the right answer even
    // when no window is made.
    inst.shown = panel;
    // Asking again for the panel already on display adds no entry, otherwise Back would seem to do
    // nothing.
    if (remember && (inst.history.empty() || inst.history.back() != panel))
        inst.history.push_back(panel);
    if (pmi::Headless()) return;
    // The viewer is made on first use and centred once; later calls leave it where the user moved
    // it.
    if (!inst.viewer) {
        inst.viewer = new HelpViewer(inst.hwnd, pmi::ToUnicode(inst.title));
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            inst.viewer->move(area.center() - inst.viewer->rect().center());
        }
    }
    inst.viewer->browser->setHtml(html);
    // The window names the panel it shows: "PM Tavelin Help - Open".
    QString title = pmi::ToUnicode(inst.title);
    inst.viewer->setWindowTitle(heading.isEmpty() ? title : title + " - " + heading);
    inst.viewer->show();
    inst.viewer->raise();
    inst.viewer->activateWindow();
}

// ---- Help tables -----------------------------------------------------------------------

const HELPTABLEENTRY* EntryFor(const Instance& inst, ULONG idFrame) {
    // Without a table there is no entry. With one, the first entry for the frame id counts.
    if (!inst.table) return nullptr;
    for (const HELPTABLEENTRY& e : inst.table->entries)
        if (e.idAppWindow == idFrame) return &e;
    return nullptr;
}

const HELPSUBTABLEDEF* SubtableFor(const Instance& inst, const HELPTABLEENTRY& entry) {
    for (const HELPSUBTABLEDEF& s : inst.table->subtables)
        if (s.id == entry.idSubTable) return &s;
    return nullptr;
}

// The frame resource id of a window: the window itself when it is a frame, else the frame
// it stands in.
ULONG FrameIdOf(HWND hwnd) {
    // Climbs through parents, not owners. The limit of 64 steps ends the walk should the parent
    // links ever form a loop.
    for (int depth = 0; hwnd && hwnd != HWND_DESKTOP && depth < 64; ++depth) {
        pmi::Window* w = pmi::Find(hwnd);
        if (!w) return 0;
        if (w->frame) return w->frame->idResources;
        hwnd = w->parent;
    }
    return 0;
}

// The window whose help is asked for: the relative window, else the active one, else the
// frame the instance was associated with.
HWND HelpWindowOf(const Instance& inst) {
    // Handles stored by HM_SET_ACTIVE_WINDOW may belong to windows destroyed since, so each is
    // checked before use and the next choice is taken if it is gone.
    if (inst.hwndRelative && pmi::Find(inst.hwndRelative)) return inst.hwndRelative;
    if (inst.hwndActive && pmi::Find(inst.hwndActive)) return inst.hwndActive;
    // With several frames tied to this instance, the one with the lowest handle is taken, as the
    // map is ordered by handle.
    for (const auto& [frame, help] : associations)
        if (help == inst.hwnd) return frame;
    return 0;
}

// The panel for F1: a highlighted menu item of a frame's menu (idItem != 0), else the window
// the help manager was last told is active.
ULONG PanelForF1(const Instance& inst, ULONG idItem, HWND hwndFrame) {
    const HELPTABLEENTRY* entry =
        EntryFor(inst, FrameIdOf(hwndFrame ? hwndFrame : HelpWindowOf(inst)));
    if (!entry) return PMHELP_NOPANEL;
    if (idItem) {
        // The ids in a subtable serve both as menu item and as panel: if 101 is listed, item 101
        // opens panel 101. An item that is not listed, or an entry without a subtable, falls back
        // to the frame's extended help panel.
        if (const HELPSUBTABLEDEF* sub = SubtableFor(inst, *entry))
            for (USHORT id : sub->ids)
                if (id == idItem) return id;
    }
    return entry->idExtPanel;
}

void ExtHelp(Instance& inst) {
    const HELPTABLEENTRY* entry = EntryFor(inst, FrameIdOf(HelpWindowOf(inst)));
    if (entry) Show(inst, entry->idExtPanel);
}

void KeysHelp(Instance& inst) {
    HWND target = HelpWindowOf(inst);
    if (!target) return;
    // A frame's client window is the one asked for the keys panel; without a client the window
    // itself is asked. An answer of 0 means there is none, and nothing is shown.
    if (HWND client = WinWindowFromID(target, FID_CLIENT)) target = client;
    ULONG panel = LONGFROMMR(WinSendMsg(target, HM_QUERY_KEYS_HELP, MPVOID, MPVOID));
    if (panel) Show(inst, panel);
}

MRESULT HelpInstanceProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Instance* inst = FindInstance(hwnd);
    // Also covers messages sent while the window is being created or destroyed, when it has no
    // entry in `instances`.
    if (!inst) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case HM_SET_ACTIVE_WINDOW:
        // Both handles are replaced together, so a message with 0 as its second parameter clears
        // an earlier relative window.
        inst->hwndActive = HWNDFROMMP(mp1);
        inst->hwndRelative = HWNDFROMMP(mp2);
        return 0;
    case HM_HELP_INDEX:
        Show(*inst, PMHELP_INDEX);
        return 0;
    case HM_EXT_HELP:
        ExtHelp(*inst);
        return 0;
    case HM_DISPLAY_HELP:
        Show(*inst, LONGFROMMP(mp1));
        return 0;
    case HM_KEYS_HELP:
        KeysHelp(*inst);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// ---- F1 ----------------------------------------------------------------------------------

class F1Filter : public QObject {
  public:
    using QObject::QObject;

  protected:
    // Installed on the application, so it sees the events of every object and rejects what is not
    // a plain F1 press first. Shift+F1 and other combinations pass through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
        // Qt delivers a key press to the native window object before the widget. Skipping
        // non-widgets keeps one press from being handled twice.
        if (!watched->isWidgetType()) return false;
        Instance* inst = ActiveInstance();
        if (!inst) return false;
        HWND hwndMenuFrame = 0;
        // A highlighted menu item decides both the item and the frame; with none, the frame comes
        // from the instance's own window handles.
        ULONG idItem = pmi::HighlightedMenuItem(&hwndMenuFrame);
        ULONG panel = PanelForF1(*inst, idItem, idItem ? hwndMenuFrame : 0);
        if (panel != PMHELP_NOPANEL) Show(*inst, panel);
        // With an instance present F1 is consumed even if no panel was found, so the focused
        // control does not receive it.
        return true;
    }

  private:
    static Instance* ActiveInstance() {
        // The program has one help instance; with several, the one last told of a window.
        Instance* best = nullptr;
        for (auto& [hwnd, inst] : instances)
            if (!best || inst->hwndActive) best = inst.get();
        return best;
    }
};

// The application is the filter's parent and may delete it first; the pointer then reads as null.
QPointer<F1Filter> f1Filter;

QWidget* NoPeer(pmi::Window&, QWidget*) {
    return nullptr;
}

} // namespace

// Library and table are checked before the window is created, so those failures leave nothing to
// undo. On failure the reason is in ulReturnCode and the result is NULLHANDLE.
HWND WinCreateHelpInstance(HAB hab, PHELPINIT phinit) {
    if (!phinit) return NULLHANDLE;
    phinit->ulReturnCode = 0;
    Library lib;
    if (!LoadLibrary(phinit->pszHelpLibraryName ? phinit->pszHelpLibraryName : "", &lib)) {
        phinit->ulReturnCode = HMERR_LOAD_DLL;
        return NULLHANDLE;
    }
    const HELPTABLEDEF* table = nullptr;
    uintptr_t ht = reinterpret_cast<uintptr_t>(phinit->phtHelpTable);
    if (ht) {
        // The table is given by resource id, not by address: bits 16 to 31 must all be set and the
        // low 16 bits hold the id. For example 0xFFFF0064 asks for table 100. A null value is
        // accepted and means no table.
        if ((ht & 0xFFFF0000u) != 0xFFFF0000u || !(table = PmFindHelpTable(ht & 0xFFFFu))) {
            phinit->ulReturnCode = HMERR_NO_HELP_TABLE;
            return NULLHANDLE;
        }
    }
    // The class is registered once and shared by later instances.
    if (!pmi::FindClass(kInstanceClass)) {
        pmi::WindowClass cls;
        cls.name = kInstanceClass;
        cls.proc = HelpInstanceProc;
        cls.makePeer = NoPeer; // the help window is made when a panel is first shown
        pmi::RegisterSystemClass(cls);
    }
    HWND hwnd = WinCreateWindow(HWND_DESKTOP, kInstanceClass, "", 0, 0, 0, 0, 0, NULLHANDLE,
                                HWND_BOTTOM, 0, nullptr, nullptr);
    if (!hwnd) {
        phinit->ulReturnCode = HMERR_NO_FRAME_WND_IN_CHAIN;
        return NULLHANDLE;
    }
    auto inst = std::make_unique<Instance>();
    inst->hwnd = hwnd;
    inst->library = std::move(lib);
    inst->table = table;
    inst->title = phinit->pszHelpWindowTitle ? phinit->pszHelpWindowTitle : "Help";
    instances[hwnd] = std::move(inst);
    // One filter serves all instances. Without an application object none is installed, and the
    // next creation tries again.
    if (!f1Filter && qApp) {
        f1Filter = new F1Filter(qApp);
        qApp->installEventFilter(f1Filter);
    }
    return hwnd;
}

BOOL WinDestroyHelpInstance(HWND hwndHelp) {
    auto it = instances.find(hwndHelp);
    if (it == instances.end()) return FALSE;
    // The viewer has no parent widget and the instance does not own it, so it must be deleted
    // before the entry holding its pointer is erased.
    delete it->second->viewer.data();
    instances.erase(it);
    for (auto a = associations.begin(); a != associations.end();)
        a = a->second == hwndHelp ? associations.erase(a) : std::next(a);
    // Comes after the erase, so messages sent during destruction find no instance and take the
    // default handling.
    WinDestroyWindow(hwndHelp);
    // Deleting a QObject also removes it as an event filter. The pointer becomes null, so a later
    // WinCreateHelpInstance installs a new one.
    if (instances.empty() && f1Filter) delete f1Filter.data();
    return TRUE;
}

BOOL WinAssociateHelpInstance(HWND hwndHelp, HWND hwndApp) {
    if (!hwndApp || !pmi::Find(hwndApp)) return FALSE;
    // A null help handle removes the link and succeeds even if there was none. Otherwise a new
    // link replaces the old one, and several windows may share an instance.
    if (!hwndHelp) {
        associations.erase(hwndApp);
        return TRUE;
    }
    if (!FindInstance(hwndHelp)) return FALSE;
    associations[hwndApp] = hwndHelp;
    return TRUE;
}

HWND WinQueryHelpInstance(HWND hwndApp) {
    // The window, then its parents and owners, up to the first one with an instance.
    HWND hwnd = hwndApp;
    for (int depth = 0; hwnd && hwnd != HWND_DESKTOP && depth < 64; ++depth) {
        auto it = associations.find(hwnd);
        if (it != associations.end() && FindInstance(it->second)) return it->second;
        pmi::Window* w = pmi::Find(hwnd);
        if (!w) return NULLHANDLE;
        // A top-level window has the desktop as parent, so the search goes on with its owner. That
        // is how a dialog finds the help instance of the frame that owns it.
        hwnd = w->parent != HWND_DESKTOP && w->parent ? w->parent : w->owner;
    }
    return NULLHANDLE;
}

ULONG PmHelpShownPanel(HWND hwndHelp) {
    Instance* inst = FindInstance(hwndHelp);
    // PMHELP_NOPANEL is returned for an unknown handle and also for an instance that has not shown
    // a panel yet.
    return inst ? inst->shown : PMHELP_NOPANEL;
}

std::string PmHelpLibraryPath(HWND hwndHelp) {
    Instance* inst = FindInstance(hwndHelp);
    return inst ? inst->library.path : std::string();
}

std::string PmHelpPanelTitle(HWND hwndHelp, ULONG idPanel) {
    Instance* inst = FindInstance(hwndHelp);
    if (!inst) return {};
    auto it = inst->library.panels.find(idPanel);
    return it == inst->library.panels.end() ? std::string() : it->second.title;
}

HWND PmHelpActiveWindow(HWND hwndHelp) {
    Instance* inst = FindInstance(hwndHelp);
    return inst ? inst->hwndActive : NULLHANDLE;
}

HWND PmHelpRelativeWindow(HWND hwndHelp) {
    Instance* inst = FindInstance(hwndHelp);
    return inst ? inst->hwndRelative : NULLHANDLE;
}

// Takes the same path as the F1 key without a key event. The item comes from the caller and the
// frame from the instance's stored windows or association; the result is the chosen panel.
ULONG PmHelpF1(HWND hwndHelp, ULONG idItem) {
    Instance* inst = FindInstance(hwndHelp);
    if (!inst) return PMHELP_NOPANEL;
    ULONG panel = PanelForF1(*inst, idItem, 0);
    if (panel != PMHELP_NOPANEL) Show(*inst, panel);
    return panel;
}
