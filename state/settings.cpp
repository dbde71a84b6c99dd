// The program's settings file.
#include "state/settings.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr size_t kMaxSettingsBytes = 1u << 20; // far more than the program ever writes

// An ordered list rather than a map, so a key can repeat and Write puts the entries back in the
// order they were read, those of unfamiliar keys included.
struct Settings {
    bool fLoaded = false;
    std::vector<std::pair<std::string, std::string>> lines; // in file order
};

Settings& settings() {
    static Settings s;
    return s;
}

// Only an absolute path counts: an unset, empty or relative XDG_CONFIG_HOME falls through to HOME.
// An empty result means there is no settings file, and Loaded and Write then leave the disk alone.
std::string ConfigFolder() {
    if (const char* psz = std::getenv("XDG_CONFIG_HOME"); psz && psz[0] == '/')
        return std::string(psz) + "/pmtavelin";
    if (const char* psz = std::getenv("HOME"); psz && psz[0] == '/')
        return std::string(psz) + "/.config/pmtavelin";
    return {};
}

// Splits at the first '=' and trims nothing, so "a=b=c" gives key "a" with value "b=c".
void Parse(const std::string& text, Settings& s) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        // For a last line without a line break this is text.size() + 1, which still ends the loop.
        pos = end + 1;
        const size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos || eq == 0) continue;
        s.lines.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
}

Settings& Loaded() {
    Settings& s = settings();
    if (s.fLoaded) return s;
    // Set before the file is tried, so a missing or unreadable file is not opened again at each
    // query, only after ForgetSettings.
    s.fLoaded = true;
    const std::string path = SettingsPath();
    if (path.empty()) return s;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return s;
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || text.size() + static_cast<size_t>(n) > kMaxSettingsBytes) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    Parse(text, s);
    return s;
}

// Writes text to path whole or not at all: a file beside it, synced, renamed over it.
bool ReplaceFile(const std::string& path, const std::string& text) {
    // In the same folder as path, because rename cannot cross file systems. mkstemp overwrites the
    // X's in place, so temp then holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool fOk = true;
    for (size_t done = 0; fOk && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the text, so the loop goes on from done; a result of 0
        // counts as failure, or the loop might never end.
        fOk = n > 0;
        if (fOk) done += static_cast<size_t>(n);
    }
    fOk = fOk && ::fsync(fd) == 0;
    // close stands first so that the descriptor is released even when an earlier step failed.
    fOk = ::close(fd) == 0 && fOk;
    fOk = fOk && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!fOk) ::unlink(temp.c_str());
    return fOk;
}

void Write(const Settings& s) {
    const std::string path = SettingsPath();
    if (path.empty()) return;
    MakeFolderPath(path.substr(0, path.rfind('/')));
    std::string text = "# PM Tavelin settings\n";
    for (const auto& [key, value] : s.lines)
        text += key + "=" + value + "\n";
    ReplaceFile(path, text);
}

} // namespace

void MakeFolderPath(const std::string& folder) {
    // The search starts at 1 to pass over the leading slash: "/a/b" makes "/a", then the whole
    // "/a/b". Results of mkdir are ignored, since a folder that already exists fails too.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) return;
    }
}

std::string SettingsPath() {
    const std::string folder = ConfigFolder();
    return folder.empty() ? folder : folder + "/settings";
}

std::vector<std::string> SettingValues(const std::string& key) {
    std::vector<std::string> values;
    for (const auto& [k, v] : Loaded().lines)
        if (k == key) values.push_back(v);
    return values;
}

std::string SettingValue(const std::string& key, const std::string& fallback) {
    for (const auto& [k, v] : Loaded().lines)
        if (k == key) return v;
    return fallback;
}

bool SettingFlag(const std::string& key, bool fallback) {
    const std::string v = SettingValue(key);
    if (v == "1" || v == "true") return true;
    if (v == "0" || v == "false") return false;
    return fallback;
}

void SetSettingValues(const std::string& key, const std::vector<std::string>& values) {
    // Parse would read such a key back as a different one.
    if (key.empty() || key.find_first_of("=\n") != std::string::npos) return;
    Settings& s = Loaded();
    // The key's lines take the place of its first line; other keys keep theirs.
    size_t at = s.lines.size();
    for (size_t i = 0; i < s.lines.size();) {
        if (s.lines[i].first != key) {
            ++i;
            continue;
        }
        // With lines a, k, b, k and two new values for k, at ends as 1 and the result is a, k, k,
        // b. For a new key it stays at the end of the list.
        at = std::min(at, i);
        s.lines.erase(s.lines.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (const std::string& v : values) {
        if (v.find('\n') != std::string::npos) continue;
        s.lines.emplace(s.lines.begin() + static_cast<std::ptrdiff_t>(at++), key, v);
    }
    Write(s);
}

void SetSettingValue(const std::string& key, const std::string& value) {
    SetSettingValues(key, {value});
}

void SetSettingFlag(const std::string& key, bool f) {
    SetSettingValue(key, f ? "1" : "0");
}

void ForgetSettings() {
    settings() = Settings{};
}
