// Conflict copies beside a document, and the trash (conflictcopy.h).
#include "document/conflictcopy.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True only when all n characters from pos exist and are digits; the size test comes first, so the
// loop never reads past the end. Ranges are not checked, so month 99 passes.
bool Digits(const std::string& s, size_t pos, size_t n) {
    if (pos + n > s.size()) return false;
    for (size_t i = pos; i < pos + n; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 become where char is signed.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "YYYYMMDD" and "HHMMSS" at s[pos], s[pos + 9]: "YYYY-MM-DD HH:MM:SS".
std::string WhenOfCompact(const std::string& s, size_t pos) {
    return s.substr(pos, 4) + "-" + s.substr(pos + 4, 2) + "-" + s.substr(pos + 6, 2) + " " +
           s.substr(pos + 9, 2) + ":" + s.substr(pos + 11, 2) + ":" + s.substr(pos + 13, 2);
}

// Accepts the 15 characters that WhenOfCompact cuts up, such as 20260104-091530. Callers test this
// before they call WhenOfCompact, which checks nothing itself.
bool Compact(const std::string& s, size_t pos) {
    return Digits(s, pos, 8) && pos + 8 < s.size() && s[pos + 8] == '-' && Digits(s, pos + 9, 6);
}

// "YYYY-MM-DD" at s[pos].
bool IsoDate(const std::string& s, size_t pos) {
    return Digits(s, pos, 4) && pos + 10 <= s.size() && s[pos + 4] == '-' &&
           Digits(s, pos + 5, 2) && s[pos + 7] == '-' && Digits(s, pos + 8, 2);
}

// A relative or empty value counts as unset, so XDG_DATA_HOME=data falls through to HOME. An empty
// result means neither variable gave an absolute path.
std::string DataFolder() {
    if (const char* psz = std::getenv("XDG_DATA_HOME"); psz && psz[0] == '/') return psz;
    if (const char* psz = std::getenv("HOME"); psz && psz[0] == '/')
        return std::string(psz) + "/.local/share";
    return {};
}

// Makes each missing level in turn: for /a/b/files it tries /a, /a/b, then /a/b/files. The search
// starts at 1 to pass over the leading slash, and a level that already exists is no failure. On
// false, errno is that of the failed mkdir, which MoveToTrash reports.
bool MakeFolders(const std::string& folder) {
    for (size_t pos = 1;; ++pos) {
        pos = folder.find('/', pos);
        if (::mkdir(folder.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) return true;
    }
}

// A path in a .trashinfo: every byte but the unreserved ones and "/" as %XX.
std::string Escaped(const std::string& path) {
    static const char szHex[] = "0123456789ABCDEF";
    std::string s;
    // The unsigned type keeps both hex indexes within 0 to 15 for bytes above 127. A space becomes
    // %20, and the UTF-8 bytes of é become %C3%A9.
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-_.~", c)) {
            s.push_back(static_cast<char>(c));
        } else {
            s.push_back('%');
            s.push_back(szHex[c >> 4]);
            s.push_back(szHex[c & 15]);
        }
    }
    return s;
}

} // namespace

// Cuts name into the document's stem, a middle part and the extension, then tries the known
// patterns on the middle. The stem must match exactly, the extension in any case. *pWhen is
// written only when the result is true.
bool IsConflictCopyName(const std::string& docName, const std::string& name, std::string* pWhen) {
    const size_t dot = docName.rfind('.');
    // With a leading dot as the only one, the stem would be empty and fit the start of every name.
    if (dot == std::string::npos || dot == 0) return false;
    const std::string stem = docName.substr(0, dot), ext = docName.substr(dot);
    // A copy's name is longer than the document's, which rules out the document itself and keeps
    // the length of the middle part below from wrapping under zero.
    if (name.size() <= docName.size() || name.compare(0, stem.size(), stem) != 0) return false;
    if (!EqualNoCase(name.substr(name.size() - ext.size()), ext)) return false;
    // What stands between the stem and the extension.
    const std::string mid = name.substr(stem.size(), name.size() - stem.size() - ext.size());
    static const char szSync[] = ".sync-conflict-";
    static const char szUnder[] = "_conflict-";
    static const char szNext[] = " (conflicted copy ";
    if (mid.rfind(szSync, 0) == 0) {
        const size_t pos = sizeof szSync - 1;
        // At least one character must follow the dash after the time. For
        // .sync-conflict-20260104-091530-X, pos is 15, the dash stands at 30 and the size is 32,
        // exactly pos + 17.
        if (!Compact(mid, pos) || mid.size() < pos + 17 || mid[pos + 15] != '-') return false;
        *pWhen = WhenOfCompact(mid, pos);
        return true;
    }
    if (mid.rfind(szUnder, 0) == 0) {
        const size_t pos = sizeof szUnder - 1;
        if (!Compact(mid, pos) || mid.size() != pos + 15) return false;
        *pWhen = WhenOfCompact(mid, pos);
        return true;
    }
    if (mid.rfind(szNext, 0) == 0) {
        const size_t pos = sizeof szNext - 1;
        // A middle part that fails here is not refused yet: with a date but no time it can still
        // match the looser pattern below.
        if (IsoDate(mid, pos) && mid.size() == pos + 18 && mid[pos + 10] == ' ' &&
            Digits(mid, pos + 11, 6) && mid[pos + 17] == ')') {
            *pWhen = mid.substr(pos, 10) + " " + mid.substr(pos + 11, 2) + ":" +
                     mid.substr(pos + 13, 2) + ":" + mid.substr(pos + 15, 2);
            return true;
        }
    }
    // Dropbox: " (... conflicted copy YYYY-MM-DD)", with whatever it puts before.
    static const char szCopy[] = "conflicted copy ";
    // The last occurrence is taken, since the free text before it may hold the same words. In "
    // (PC's conflicted copy 2026-01-04)" at is 7, the date starts at 23 and end is 33, where the
    // parenthesis stands.
    const size_t at = mid.rfind(szCopy);
    if (mid.size() > 2 && mid[0] == ' ' && mid[1] == '(' && at != std::string::npos &&
        IsoDate(mid, at + sizeof szCopy - 1)) {
        const size_t end = at + sizeof szCopy - 1 + 10;
        // The date may be followed by a number Dropbox adds (" (1)") before the parenthesis.
        if (end < mid.size() && mid.back() == ')') {
            *pWhen = mid.substr(at + sizeof szCopy - 1, 10);
            return true;
        }
    }
    return false;
}

std::vector<ConflictCopy> FindConflictCopies(const std::string& docPath) {
    std::vector<ConflictCopy> copies;
    const size_t slash = docPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : docPath.substr(0, slash);
    const std::string docName = docPath.substr(slash == std::string::npos ? 0 : slash + 1);
    // For a document directly under the root, folder is empty; the root is opened, and joining
    // with "/" below still gives a correct path.
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir) return copies;
    while (const dirent* e = ::readdir(dir)) {
        ConflictCopy c;
        if (!IsConflictCopyName(docName, e->d_name, &c.when)) continue;
        c.path = folder + "/" + e->d_name;
        struct stat st;
        // Skips folders and other special files whose names fit, and an entry that vanished since
        // readdir returned it.
        if (::stat(c.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        c.id = IdentityOf(st);
        copies.push_back(std::move(c));
    }
    ::closedir(dir);
    // readdir promises no order. Dates are zero-padded, so names that differ only in their date
    // and time sort oldest first.
    std::sort(copies.begin(), copies.end(),
              [](const ConflictCopy& a, const ConflictCopy& b) { return a.path < b.path; });
    return copies;
}

bool MoveToTrash(const std::string& path, std::string* pReason) {
    const std::string data = DataFolder();
    if (data.empty()) {
        *pReason = "neither XDG_DATA_HOME nor HOME names a folder";
        return false;
    }
    const std::string trash = data + "/Trash";
    if (!MakeFolders(trash + "/files") || !MakeFolders(trash + "/info")) {
        *pReason = trash + ": " + std::strerror(errno);
        return false;
    }
    // The info file has to record a full path for the file to be put back. If realpath fails, the
    // path is used as given.
    std::string abs = path;
    if (char* psz = ::realpath(path.c_str(), nullptr)) {
        abs = psz;
        std::free(psz);
    }
    const std::string base = abs.substr(abs.rfind('/') + 1);
    // A name of its own in the trash: the info file is made first, exclusively, to hold it.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string info = trash + "/info/" + name + ".trashinfo";
        // O_EXCL makes the check and the creation one step, so two programs trashing the same name
        // at once cannot both claim it.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *pReason = info + ": " + std::strerror(errno);
            return false;
        }
        char szWhen[32];
        const std::time_t now = std::time(nullptr);
        std::tm tm;
        ::localtime_r(&now, &tm);
        std::strftime(szWhen, sizeof szWhen, "%Y-%m-%dT%H:%M:%S", &tm);
        const std::string text =
            "[Trash Info]\nPath=" + Escaped(abs) + "\nDeletionDate=" + szWhen + "\n";
        // A short write counts as a failure too and is reported as EIO, since errno need not be
        // set then.
        const bool fWritten = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        // The file moves only after its info is completely written. If either step fails, the info
        // file is removed again, so no entry stays behind for a file that never arrived.
        if (fWritten && ::rename(abs.c_str(), (trash + "/files/" + name).c_str()) == 0) return true;
        *pReason = abs + ": " + std::strerror(fWritten ? errno : EIO);
        ::unlink(info.c_str());
        return false;
    }
    *pReason = "the trash holds too many files of that name";
    return false;
}
