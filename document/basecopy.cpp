// Base copies of documents in the state folder (basecopy.h).
#include "document/basecopy.h"

#include "document/membytes.h"
#include "document/savefile.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Keeps earlier versions of a document in one file per document path, so the file in the state
// folder is the only state the calls share. Keeping reads that file, puts the new version in
// front, drops one when there are too many, and writes the whole file again. Loading reads the
// same file and unpacks its versions one by one. The file's name is only a hash of the path, so
// the path stored inside decides whether the versions belong to the document asked for.
const char szMagic[] = "TVLBASE1";
constexpr size_t kcbMagic = 8;
constexpr size_t kcbMaxRaw = size_t(1) << 34; // larger documents are not kept

// The result names the base files and is stored beside each version. Changing a constant or the
// order of the two steps would leave the copies already on disk unfound or refused.
uint64_t Fnv1a(std::string_view s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// realpath needs an existing file; when it fails, a relative path is put behind the working folder
// instead, so "a.txt" in /home/u becomes "/home/u/a.txt". An absolute path then stays as
// ResolvedPath gave it.
std::string AbsolutePath(const std::string& path) {
    std::string p = ResolvedPath(path);
    if (char* psz = ::realpath(p.c_str(), nullptr)) {
        p = psz;
        std::free(psz);
    } else if (!p.empty() && p[0] != '/') {
        char sz[PATH_MAX];
        if (::getcwd(sz, sizeof sz)) p = std::string(sz) + "/" + p;
    }
    return p;
}

// One kept version: read or written, its raw size, a hash of its bytes, and its compressed
// bytes.
struct Version {
    BaseCopyKind kind = BaseCopyKind::Read;
    uint64_t cbRaw = 0;
    uint64_t hash = 0;
    std::string packed;
};

struct BaseFile {
    std::string path;
    std::vector<Version> versions; // latest first, at most kcBaseVersions
};

void PutU64(std::string& s, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Takes the fields in the order WriteBaseFile puts them, so the two must change together. On
// false, pBase may already hold a path and some versions; callers must not use them.
bool ReadBaseFile(const std::string& file, BaseFile* pBase) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::string bytes;
    if (::fstat(fd, &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) < kcbMaxRaw)
        bytes = ReadAtMost(fd, size_t(st.st_size));
    ::close(fd);
    MemReader in(bytes.data(), bytes.size());
    char achMagic[kcbMagic];
    if (!in.Bytes(achMagic, kcbMagic, "") || std::memcmp(achMagic, szMagic, kcbMagic) != 0)
        return false;
    ULONG cchPath = 0, cVersions = 0;
    const BYTE* pb = nullptr;
    if (!in.U32(cchPath, "") || !in.View(&pb, cchPath, "")) return false;
    pBase->path.assign(reinterpret_cast<const char*>(pb), cchPath);
    if (!in.U32(cVersions, "") || cVersions > kcBaseVersions) return false;
    for (ULONG i = 0; i < cVersions; ++i) {
        Version v;
        UCHAR ucKind = 0;
        ULONG lo = 0, hi = 0, hlo = 0, hhi = 0, plo = 0, phi = 0;
        // The kind is stored as the number of its BaseCopyKind, 0 to 2. A new kind needs a higher
        // limit here, or files that hold it are refused whole.
        if (!in.U8(ucKind, "") || ucKind > 2 || !in.U32(lo, "") || !in.U32(hi, "") ||
            !in.U32(hlo, "") || !in.U32(hhi, "") || !in.U32(plo, "") || !in.U32(phi, ""))
            return false;
        v.kind = static_cast<BaseCopyKind>(ucKind);
        // 64-bit numbers come as two halves, the low one first: lo = 5 and hi = 1 give 4294967301.
        v.cbRaw = uint64_t(hi) << 32 | lo;
        v.hash = uint64_t(hhi) << 32 | hlo;
        const uint64_t cbPacked = uint64_t(phi) << 32 | plo;
        // Compared as 64 bits before the cast to size_t, so a damaged length cannot shrink into a
        // plausible one.
        if (cbPacked > bytes.size() || !in.View(&pb, size_t(cbPacked), "")) return false;
        v.packed.assign(reinterpret_cast<const char*>(pb), size_t(cbPacked));
        pBase->versions.push_back(std::move(v));
    }
    return true;
}

// Plain writes: the document's own file calls (docIo) are not for this copy.
bool WriteWhole(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing counts as a failure; otherwise the loop would never end.
        if (n <= 0) return false;
        off += size_t(n);
    }
    return true;
}

bool WriteBaseFile(const std::string& file, const BaseFile& base) {
    std::string out(szMagic, kcbMagic);
    const uint32_t cch = uint32_t(base.path.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((cch >> (8 * i)) & 0xff));
    out += base.path;
    const uint32_t c = uint32_t(base.versions.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((c >> (8 * i)) & 0xff));
    for (const Version& v : base.versions) {
        out.push_back(static_cast<char>(v.kind));
        PutU64(out, v.cbRaw);
        PutU64(out, v.hash);
        PutU64(out, v.packed.size());
        out += v.packed;
    }
    // Written whole under a name of its own, then renamed in: a reader never sees half of it.
    const std::string tmp = file + ".new";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool fOk = WriteWhole(fd, out);
    // close comes first in the expression so that it runs even after a failed write; its own error
    // counts too, since some file systems report a lost write only there.
    fOk = ::close(fd) == 0 && fOk;
    if (fOk && ::rename(tmp.c_str(), file.c_str()) == 0) return true;
    ::unlink(tmp.c_str());
    return false;
}

bool Unpack(const Version& v, std::string* pOut) {
    // The size comes from the file, so it is bounded before that much memory is asked for.
    if (v.cbRaw > kcbMaxRaw) return false;
    pOut->assign(size_t(v.cbRaw), '\0');
    uLongf cb = uLongf(v.cbRaw);
    if (v.cbRaw == 0) return true;
    if (::uncompress(reinterpret_cast<Bytef*>(pOut->data()), &cb,
                     reinterpret_cast<const Bytef*>(v.packed.data()),
                     uLong(v.packed.size())) != Z_OK ||
        cb != v.cbRaw) {
        pOut->clear();
        return false;
    }
    // On a wrong hash the unpacked bytes stay in pOut, so the result alone says whether they can
    // be used.
    return Fnv1a(*pOut) == v.hash;
}

} // namespace

bool MakeFolders(const std::string& folder) {
    // Makes one prefix per turn: "/a/b" gives "/a", then "/a/b". The search starts at 1 so that
    // the leading slash does not yield an empty name.
    for (size_t pos = 1;; ++pos) {
        pos = folder.find('/', pos);
        if (::mkdir(folder.substr(0, pos).c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) return true;
    }
}

std::string BaseCopyFolder() {
    if (const char* psz = std::getenv("XDG_STATE_HOME"); psz && psz[0] == '/')
        return std::string(psz) + "/pmtavelin/base";
    if (const char* pszHome = std::getenv("HOME"); pszHome && pszHome[0] == '/')
        return std::string(pszHome) + "/.local/state/pmtavelin/base";
    return {};
}

std::string BaseCopyFileOf(const std::string& path) {
    const std::string folder = BaseCopyFolder();
    if (folder.empty()) return {};
    char sz[32];
    std::snprintf(sz, sizeof sz, "%016llx.base",
                  static_cast<unsigned long long>(Fnv1a(AbsolutePath(path))));
    return folder + "/" + sz;
}

bool KeepBaseCopy(const std::string& path, std::string_view bytes, BaseCopyKind kind) {
    const std::string file = BaseCopyFileOf(path);
    if (file.empty() || bytes.size() > kcbMaxRaw || !MakeFolders(BaseCopyFolder())) return false;
    BaseFile base;
    const std::string abs = AbsolutePath(path);
    // An unreadable file, or one of another path with the same hash, is not added to: the list
    // starts empty and the write below replaces it.
    if (!ReadBaseFile(file, &base) || base.path != abs) base = BaseFile{};
    base.path = abs;
    Version v;
    v.kind = kind;
    v.cbRaw = bytes.size();
    v.hash = Fnv1a(bytes);
    // Only the latest version is compared, and its kind stays too: bytes read and then written
    // back unchanged remain marked Read.
    if (!base.versions.empty() && base.versions[0].cbRaw == v.cbRaw &&
        base.versions[0].hash == v.hash)
        return true; // the same version again: the one before it stays
    uLongf cbPacked = ::compressBound(uLong(bytes.size()));
    v.packed.resize(cbPacked);
    if (::compress2(reinterpret_cast<Bytef*>(v.packed.data()), &cbPacked,
                    reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
                    Z_BEST_SPEED) != Z_OK)
        return false;
    v.packed.resize(cbPacked);
    base.versions.insert(base.versions.begin(), std::move(v));
    if (base.versions.size() > kcBaseVersions) {
        // The oldest goes, unless it is the newest version read: then the one before it.
        size_t iRead = base.versions.size();
        for (size_t i = 0; i < base.versions.size(); ++i)
            if (base.versions[i].kind == BaseCopyKind::Read) {
                iRead = i;
                break;
            }
        // With nine versions and the only Read one at index 8, index 7 goes; with a Read one
        // nearer the front, or none, index 8 goes. iRead starts past the end to mean none.
        const size_t iGo = iRead == base.versions.size() - 1 ? iRead - 1 : base.versions.size() - 1;
        base.versions.erase(base.versions.begin() + long(iGo));
    }
    return WriteBaseFile(file, base);
}

bool KeepBaseCopyOfFile(const std::string& path, BaseCopyKind kind) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    std::string bytes;
    const bool fOk =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kcbMaxRaw;
    if (fOk) bytes = ReadAtMost(fd, size_t(st.st_size));
    ::close(fd);
    // The size is compared again because the file may have become shorter between fstat and the
    // read; a cut version must not be kept.
    return fOk && bytes.size() == size_t(st.st_size) && KeepBaseCopy(path, bytes, kind);
}

bool LoadBaseCopies(const std::string& path, std::vector<BaseCopy>* pCopies) {
    pCopies->clear();
    const std::string file = BaseCopyFileOf(path);
    BaseFile base;
    if (file.empty() || !ReadBaseFile(file, &base) || base.path != AbsolutePath(path)) return false;
    for (const Version& v : base.versions) {
        BaseCopy copy;
        copy.kind = v.kind;
        if (Unpack(v, &copy.bytes)) pCopies->push_back(std::move(copy));
    }
    return !pCopies->empty();
}
