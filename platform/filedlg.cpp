// The standard file dialog over Qt's own file dialog (the same on every desktop: patterns
// match without regard to case, so "*.TVL" lists "notes.tvl" too).
//
// The open style (FDS_OPEN_DIALOG) takes an existing file or a new name typed into the name
// field: the program runs it for Save as as well. The dialog starts in the folder named in
// szFullFile, else where the last one was confirmed, else the home folder (never the folder
// the program happens to be started from). Paths come and
// go in the file system's own encoding, not the code page.
//
// The list is drawn from names and the file system's own facts alone: no file is opened to
// choose its icon or to name its type (reading /proc/kmsg for that blocked for good).
//
// A list of types (papszITypeList) replaces the pattern's filter: each type is a name with its
// patterns, "vCard (*.vcf *.vcard)", and the one shown when the dialog ends goes back as
// its index in sEAType (-1 without a list).
//
// Not done here: drives, multiple selection, a dialog procedure of the program.
#include "platform/dlgctl.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

#include <algorithm>
#include <cstring>

namespace pmi {
namespace {

QString& LastFolder() {
    static QString folder;
    return folder;
}

MRESULT StandardDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

QWidget* NoPeer(Window&, QWidget*) {
    return nullptr;
}

// Icons and type names for the dialog's list, from a file's name and kind only. Qt's own
// provider asks the MIME database with the file's contents when its name says nothing. The
// dialog's model calls it from a thread of its own, so the icons are made beforehand. It is
// a child of the dialog made after the dialog's model, which therefore goes first.
class NameOnlyIconProvider : public QObject, public QFileIconProvider {
  public:
    explicit NameOnlyIconProvider(QObject* parent)
        : QObject(parent), folder_(QFileIconProvider::icon(Folder)),
          file_(QFileIconProvider::icon(File)), drive_(QFileIconProvider::icon(Drive)) {}

    QIcon icon(IconType type) const override { return QFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return drive_;
        return info.isDir() ? folder_ : file_;
    }
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Drive");
        if (info.isDir()) return QStringLiteral("Folder");
        if (!info.isFile()) return QStringLiteral("Special file");
        const QMimeType mime =
            mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        if (mime.isValid() && !mime.isDefault() && !mime.comment().isEmpty()) return mime.comment();
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + " File";
    }

  private:
    QIcon folder_, file_, drive_;
    QMimeDatabase mimes_;
};

// "*.*" is every file here, where names need not have a dot.
QString FilterOf(const QString& pattern) {
    return pattern == "*.*" ? QStringLiteral("*") : pattern;
}

bool IsPattern(const QString& name) {
    return name.contains('*') || name.contains('?');
}

void StoreResult(FILEDLG* pfild, const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.size() >= CCHMAXPATH) {
        pfild->lReturn = DID_CANCEL;
        return;
    }
    std::memcpy(pfild->szFullFile, bytes.constData(), bytes.size());
    pfild->szFullFile[bytes.size()] = '\0';
    pfild->lReturn = DID_OK;
}

void RunQtFileDialog(HWND hwndOwner, FILEDLG* pfild) {
    const QString initial = QFile::decodeName(
        QByteArray(pfild->szFullFile, static_cast<int>(strnlen(pfild->szFullFile, CCHMAXPATH))));
    const QFileInfo given(initial);
    QString folder = initial.contains('/') ? given.path() : LastFolder();
    if (folder.isEmpty()) folder = QDir::homePath();
    const QString name = initial.contains('/') ? given.fileName() : initial;

    QWidget* owner = nullptr;
    if (Window* o = Find(hwndOwner); o && o->peer) owner = o->peer->window();
    auto* dlg = new QFileDialog(owner);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->setOption(QFileDialog::DontUseNativeDialog);
    dlg->setIconProvider(new NameOnlyIconProvider(dlg));
    dlg->setWindowTitle(ToUnicode(pfild->pszTitle ? pfild->pszTitle : ""));
    if (pfild->pszOKButton)
        dlg->setLabelText(QFileDialog::Accept, MnemonicText(pfild->pszOKButton));
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::AnyFile);
    dlg->setDirectory(folder);
    QStringList types;
    for (PSZ* pp = pfild->papszITypeList; pp && *pp; ++pp)
        types.push_back(ToUnicode(*pp));
    if (!types.isEmpty()) {
        types.push_back(QStringLiteral("All files (*)"));
        dlg->setNameFilters(types);
        if (pfild->pszIType) dlg->selectNameFilter(ToUnicode(pfild->pszIType));
        if (!name.isEmpty() && !IsPattern(name)) dlg->selectFile(name);
    } else if (IsPattern(name)) {
        const QString filter = FilterOf(name);
        dlg->setNameFilters(filter == "*" ? QStringList{filter} : QStringList{filter, "*"});
    } else if (!name.isEmpty()) {
        dlg->selectFile(name);
    }
    dlg->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);

    auto done = std::make_shared<bool>(false);
    QObject::connect(dlg, &QDialog::finished, dlg, [done] {
        *done = true;
        WakeQueue();
    });
    dlg->open();
    RunModalLoop([done] { return *done; });
    pfild->lReturn = DID_CANCEL;
    if (!types.isEmpty()) {
        const qsizetype i = types.indexOf(dlg->selectedNameFilter());
        pfild->sEAType = static_cast<SHORT>(i >= 0 && i + 1 < types.size() ? i : -1);
    }
    if (dlg->result() == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) {
        const QString path = QFileInfo(dlg->selectedFiles().first()).absoluteFilePath();
        StoreResult(pfild, path);
        if (pfild->lReturn == DID_OK) LastFolder() = QFileInfo(path).path();
    }
    dlg->hide();
    dlg->deleteLater();
}

} // namespace

// The handle a standard dialog returns: a window of its own while it runs.
HWND CreateStandardDialogWindow(HWND hwndOwner) {
    return CreateWindowRecord(HWND_DESKTOP, FindClass("#StdDlg"), "", 0, 0, 0, 0, 0, hwndOwner,
                              HWND_TOP, 0, nullptr, nullptr);
}

HWND RunStandardDialog(HWND hwndOwner, PmModalKind kind, PCSZ pszTitle, const std::string& text,
                       ULONG fl, LONG* plReturn, void* pRecord,
                       const std::function<void()>& runReal) {
    const HWND hwnd = CreateStandardDialogWindow(hwndOwner);
    *plReturn = DID_CANCEL;
    if (Scripted()) {
        PmShownModal shown{kind, pszTitle ? pszTitle : "", text, fl, hwndOwner, 0};
        PmScriptStep step;
        if (ScriptTake(shown, step)) {
            *plReturn = step.answer ? static_cast<LONG>(step.answer) : DID_CANCEL;
            if (step.action) step.action(pRecord);
        }
    } else if (!Headless()) {
        runReal();
    }
    WinDestroyWindow(hwnd);
    return hwnd;
}

void RegisterStandardDialogClass() {
    WindowClass cls;
    cls.name = "#StdDlg";
    cls.proc = StandardDialogProc;
    cls.makePeer = NoPeer;
    RegisterSystemClass(cls);
}

} // namespace pmi

HWND WinFileDlg(HWND, HWND hwndOwner, PFILEDLG pfild) {
    if (!pfild) return NULLHANDLE;
    const std::string text(pfild->szFullFile, strnlen(pfild->szFullFile, CCHMAXPATH));
    pfild->sEAType = -1;
    return pmi::RunStandardDialog(hwndOwner, PmModalKind::FileDialog, pfild->pszTitle, text,
                                  pfild->fl, &pfild->lReturn, pfild,
                                  [&] { pmi::RunQtFileDialog(hwndOwner, pfild); });
}

void PmScriptExpectFileDialog(const std::string& path) {
    PmScriptStep step;
    step.kind = PmModalKind::FileDialog;
    step.answer = path.empty() ? DID_CANCEL : DID_OK;
    if (!path.empty()) {
        step.action = [path](void* p) {
            auto* fild = static_cast<FILEDLG*>(p);
            const size_t n = std::min<size_t>(path.size(), CCHMAXPATH - 1);
            std::memcpy(fild->szFullFile, path.data(), n);
            fild->szFullFile[n] = '\0';
        };
    }
    PmScriptExpect(step);
}
