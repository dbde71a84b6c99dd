// The document's file changed by another program: the questions of Save and of activation.
#include "document/ondisk.h"

// Compares the document's file on disk with the identity in docFileIdentity and turns a difference
// into a question. Both questions look at the path afresh through IdentityOfPath, and
// ChangedOnDisk says no unless both sides are known, so a new document or a vanished file raises
// none. docFileIdentity is only read here.
FileIdentity docFileIdentity;

namespace {

// The change last declined by the reload offer, so that it is not offered again.
FileIdentity declinedReload;

std::string NameOf(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is the name.
    return PmUtf8ToCodePage(path.substr(path.rfind('/') + 1));
}

bool ChangedOnDisk(const FileIdentity& now) {
    return docFileIdentity.fKnown && now.fKnown && !(now == docFileIdentity);
}

} // namespace

FileIdentity IdentityOf(const struct stat& st) {
    FileIdentity id;
    id.fKnown = true;
    id.dev = static_cast<uint64_t>(st.st_dev);
    id.ino = static_cast<uint64_t>(st.st_ino);
    id.cb = static_cast<uint64_t>(st.st_size);
    id.sec = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.nsec = st.st_mtim.tv_nsec;
    return id;
}

FileIdentity IdentityOfPath(const std::string& path) {
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return IdentityOf(st);
}

ULONG ConfirmReplacingChangedFile(HWND hwndOwner, const std::string& path) {
    if (!ChangedOnDisk(IdentityOfPath(path))) return MBID_YES;
    const std::string text = NameOf(path) + " was changed by another program since it was "
                                            "opened. Replace it with this version?";
    const ULONG ulAnswer = WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                                         MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    // Any other answer, such as the error value of a box that could not be shown, counts as
    // Cancel.
    return ulAnswer == MBID_YES || ulAnswer == MBID_NO ? ulAnswer : MBID_CANCEL;
}

BOOL AskReadingChangedFileAgain(HWND hwndOwner, const std::string& path) {
    const FileIdentity now = IdentityOfPath(path);
    // A later write gives the file another identity, so it is offered again.
    if (!ChangedOnDisk(now) || now == declinedReload) return FALSE;
    const std::string text = NameOf(path) + " was changed by another program. Read it again?";
    if (WinMessageBox(HWND_DESKTOP, hwndOwner, text.c_str(), "PM Tavelin", 0,
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == MBID_YES)
        return TRUE;
    declinedReload = now;
    return FALSE;
}
