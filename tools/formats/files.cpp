// Files of the tvl verbs.
#include "tools/formats/files.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The folder of path: "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string DirName(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

bool TvlReadWholeFile(const std::string& path, std::string* pBytes, int* pErrno) {
    const bool fStdin = path == "-";
    const int fd = fStdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *pErrno = errno;
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (!fStdin) ::close(fd);
        *pErrno = EISDIR;
        return false;
    }
    // Filled locally, so *pBytes keeps its old value on failure.
    std::string bytes;
    if (S_ISREG(st.st_mode) && st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    std::vector<char> buf(1 << 20);
    // Reads until read() returns 0 and not up to the size from fstat, so pipes work too, as does a
    // file whose size changes meanwhile.
    for (;;) {
        ssize_t cb = ::read(fd, buf.data(), buf.size());
        if (cb < 0 && errno == EINTR) continue;
        if (cb < 0) {
            *pErrno = errno;
            // errno was saved first, since close may change it. Standard input is left open.
            if (!fStdin) ::close(fd);
            return false;
        }
        if (cb == 0) break;
        bytes.append(buf.data(), static_cast<size_t>(cb));
    }
    if (!fStdin) ::close(fd);
    *pBytes = std::move(bytes);
    return true;
}

bool TvlInputFile::Open(const std::string& path, int* pErrno) {
    return TvlReadWholeFile(path, &read_, pErrno);
}

bool TvlWriteFile(const std::string& path, const std::function<bool(int fd, int* pErrno)>& fill,
                  int* pErrno) {
    // Standard output has no file to replace, so fill writes to it directly.
    if (path == "-") return fill(1, pErrno);
    if (path.empty() || path.back() == '/') {
        *pErrno = EISDIR;
        return false;
    }
    struct stat st;
    const bool fExists = ::stat(path.c_str(), &st) == 0;
    if (fExists && !S_ISREG(st.st_mode)) {
        *pErrno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // rename needs write permission on the folder, not on the file, so a read-only target would
    // otherwise be replaced.
    if (fExists && ::access(path.c_str(), W_OK) != 0) {
        *pErrno = errno;
        return false;
    }
    // In the target's own folder, because rename cannot cross file systems. mkostemp puts the
    // final name into tmp.
    std::string tmp = DirName(path) + "/.tvl-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        *pErrno = errno;
        return false;
    }
    if (fExists) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        // The mask can be read only by setting it, hence two calls. With mask 022 a new file gets
        // 0644, not mkostemp's 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    bool fOk;
    try {
        fOk = fill(fd, pErrno);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    // Before the rename, so that the target's name does not come to stand for data not yet on
    // disk.
    if (fOk && ::fsync(fd) != 0) {
        *pErrno = errno;
        fOk = false;
    }
    // Closes in any case, but keeps an earlier error.
    if (::close(fd) != 0 && fOk) {
        *pErrno = errno;
        fOk = false;
    }
    if (fOk && ::rename(tmp.c_str(), path.c_str()) != 0) {
        *pErrno = errno;
        fOk = false;
    }
    if (!fOk) ::unlink(tmp.c_str());
    return fOk;
}

std::time_t TvlNow() {
    if (const char* psz = std::getenv("SOURCE_DATE_EPOCH"); psz && *psz) {
        char* pEnd = nullptr;
        const long long v = std::strtoll(psz, &pEnd, 10);
        // The whole value must be a number from 0 up; "12x" or "-5" falls back to the clock.
        if (pEnd && *pEnd == '\0' && v >= 0) return static_cast<std::time_t>(v);
    }
    return std::time(nullptr);
}
