// Documents used lately.
#include "app/recent.h"

#include "state/settings.h"
#include "document/savefile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kRecentKey[] = "recent";
constexpr char kFolderKey[] = "folder";
constexpr char kMimeType[] = "application/x-pmtavelin";
// A list above 67,108,864 bytes is neither read nor rewritten by AddToRecentlyUsed.
constexpr size_t kMaxListBytes = 64u << 20;

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An empty path stays empty, and NoteRecentDocument relies on that to stop early. The working
// directory is put in front as it is; "." and ".." parts are not resolved.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

// The time is UTC, which the closing "Z" states, so local time must not be put in here.
std::string NowStamp() {
    const std::time_t t = std::time(nullptr);
    std::tm tm = {};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// The writer AddToRecentlyUsed hands to SaveFileCarefully; pContext must be the std::string with
// the whole new list.
bool WriteText(int fd, void* pContext, int* pErr) {
    const auto* text = static_cast<const std::string*>(pContext);
    return WriteAll(fd, text->data(), text->size(), pErr);
}

// Sets attribute name of the tag that starts at tagStart (up to its ">") to value.
void SetAttribute(std::string& xml, size_t tagStart, const std::string& name,
                  const std::string& value) {
    const size_t tagEnd = xml.find('>', tagStart);
    if (tagEnd == std::string::npos) return;
    // The leading blank keeps the key from matching the tail of a longer attribute name:
    // "modified" is not found inside "x-modified".
    const std::string key = " " + name + "=\"";
    const size_t at = xml.find(key, tagStart);
    if (at != std::string::npos && at < tagEnd) {
        const size_t valueStart = at + key.size();
        const size_t valueEnd = xml.find('"', valueStart);
        if (valueEnd == std::string::npos || valueEnd > tagEnd) return;
        xml.replace(valueStart, valueEnd - valueStart, value);
        return;
    }
    // In a tag that closes itself the new attribute goes before the "/": <a b="1"/> becomes <a
    // b="1" c="2"/>.
    const size_t insertAt = xml[tagEnd - 1] == '/' ? tagEnd - 1 : tagEnd;
    xml.insert(insertAt, key + value + "\"");
}

// uri goes between quotes without XML escaping. That holds because FileUri has already turned
// quotes, "&" and "<" into %XX; a raw path must not be passed.
std::string NewBookmark(const std::string& uri, const std::string& mimeType,
                        const std::string& stamp) {
    return "  <bookmark href=\"" + uri + "\" added=\"" + stamp + "\" modified=\"" + stamp +
           "\" visited=\"" + stamp +
           "\">\n"
           "    <info>\n"
           "      <metadata owner=\"http://freedesktop.org\">\n"
           "        <mime:mime-type type=\"" +
           mimeType +
           "\"/>\n"
           "        <bookmark:applications>\n"
           "          <bookmark:application name=\"PM Tavelin\" exec=\"&apos;pmtavelin %u&apos;\" "
           "modified=\"" +
           stamp +
           "\" count=\"1\"/>\n"
           "        </bookmark:applications>\n"
           "      </metadata>\n"
           "    </info>\n"
           "  </bookmark>\n";
}

const char kEmptyList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "</xbel>\n";

} // namespace

void NoteRecentDocument(const std::string& pathGiven) {
    const std::string path = Absolute(pathGiven);
    if (path.empty()) return;
    std::vector<std::string> list = SettingValues(kRecentKey);
    // The path is removed before it goes to the front, so it stands in the list once: a, b, c with
    // b opened again becomes b, a, c.
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > CRECENTDOCUMENTS) list.resize(CRECENTDOCUMENTS);
    SetSettingValues(kRecentKey, list);
    // The closing "/" is kept, since LastDocumentFolder rejects a folder without one: "/docs/plan"
    // gives "/docs/".
    SetSettingValue(kFolderKey, path.substr(0, path.rfind('/') + 1));
    // The result is ignored: the program's own list and folder are already stored when the
    // desktop's list cannot be written.
    AddToRecentlyUsed(path, kMimeType);
}

std::vector<std::string> RecentDocuments() {
    const std::vector<std::string> stored = SettingValues(kRecentKey);
    std::vector<std::string> list;
    for (const std::string& path : stored)
        if (IsFile(path) && list.size() < CRECENTDOCUMENTS) list.push_back(path);
    // The settings are written only when a vanished or surplus document was dropped.
    if (list != stored) SetSettingValues(kRecentKey, list);
    return list;
}

std::string LastDocumentFolder() {
    std::string folder = SettingValue(kFolderKey);
    struct stat st;
    if (folder.empty() || folder.back() != '/' || ::stat(folder.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        return {};
    return folder;
}

std::string RecentlyUsedPath() {
    // A relative XDG_DATA_HOME is passed over, as the XDG base directory rules ask, and HOME is
    // tried next.
    if (const char* psz = std::getenv("XDG_DATA_HOME"); psz && psz[0] == '/')
        return std::string(psz) + "/recently-used.xbel";
    if (const char* psz = std::getenv("HOME"); psz && psz[0] == '/')
        return std::string(psz) + "/.local/share/recently-used.xbel";
    return {};
}

std::string FileUri(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Bytes are taken as unsigned so that c >> 4 stays within 0 to 15 for bytes of 0x80 and above:
    // the UTF-8 letter é, C3 A9, becomes "%C3%A9".
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

bool AddToRecentlyUsed(const std::string& path, const std::string& mimeType) {
    const std::string listPath = RecentlyUsedPath();
    if (listPath.empty()) return false;
    std::string xml;
    const int fd = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        const bool fTooBig =
            ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > kMaxListBytes;
        if (!fTooBig) xml = ReadAtMost(fd, kMaxListBytes);
        ::close(fd);
        if (fTooBig) return false;
    } else if (errno != ENOENT) {
        // Only a list that does not exist is started anew. One that exists but cannot be opened
        // ends here, so it is not replaced by an empty one.
        return false;
    }
    if (xml.empty()) xml = kEmptyList;
    const size_t close = xml.rfind("</xbel>");
    if (close == std::string::npos || xml.find("<xbel") == std::string::npos) return false;

    const std::string uri = FileUri(Absolute(path));
    const std::string stamp = NowStamp();
    // The closing quote is part of the search, so "/docs/plan" does not match the entry of
    // "/docs/plan2".
    const size_t tag = xml.find("<bookmark href=\"" + uri + "\"");
    if (tag != std::string::npos && tag < close) {
        SetAttribute(xml, tag, "modified", stamp);
        SetAttribute(xml, tag, "visited", stamp);
    } else {
        // A new entry goes just before the last "</xbel>", after the entries already there.
        xml.insert(close, NewBookmark(uri, mimeType, stamp));
    }
    const std::string folder = listPath.substr(0, listPath.rfind('/'));
    MakeFolderPath(folder);
    SaveOptions options;
    options.fReplaceOnly = true;
    return SaveFileCarefully(listPath, WriteText, &xml, options).fOk;
}
