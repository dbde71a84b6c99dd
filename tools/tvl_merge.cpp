// tvl merge [--base BASE] OURS THEIRS OUT: the two versions made into one and written as OUT,
// with one line on standard output for each node or entry the merge changed in ours.
//
// Without --base, the base copy kept of OURS (or else of THEIRS) is the base when both
// versions descend from it; without one the merge is two-way and deletes nothing.
#include "tools/tvl_merge.h"

#include "document/basecopy.h"
#include "document/merge.h"
#include "document/savefile.h"
#include "platform/pm.h"
#include "tools/formats/files.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char szMergeUsage[] = "usage: tvl merge [--base BASE] OURS THEIRS OUT\n";

// Code page bytes in UTF-8, control bytes escaped, so that each note keeps to its line.
std::string Printable(const std::string& bytes) {
    std::string out, run;
    auto flush = [&] {
        out += PmCodePageToUtf8(run.data(), run.size());
        run.clear();
    };
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            flush();
            char sz[8];
            std::snprintf(sz, sizeof sz, c == '\n' ? "\\n" : c == '\t' ? "\\t" : "\\x%02x", c);
            out += sz;
            continue;
        }
        run.push_back(ch);
    }
    flush();
    return out;
}

// A version read whole; its document borrows the file's bytes.
struct Version {
    TvlInputFile file;
    InterDocument doc;
};

bool ReadVersion(const char* pszPath, Version* pVersion) {
    int err = 0;
    if (!pVersion->file.Open(pszPath, &err)) {
        std::fprintf(stderr, "tvl: %s: Could not open file. (%s)\n", pszPath, std::strerror(err));
        return false;
    }
    const InterReadResult r =
        ParseInterDocument(pVersion->file.Data(), pVersion->file.Size(), &pVersion->doc, true);
    if (r.outcome == InterReadResult::NotDocument) {
        std::fprintf(stderr, "tvl: %s: Not a PM Tavelin file.\n", pszPath);
        return false;
    }
    if (r.outcome == InterReadResult::Damaged) {
        // A merge of a part of a document would count what is missing as deleted.
        std::fprintf(stderr,
                     "tvl: %s: damaged at byte %llu: %s; not merged (tvl resave keeps what "
                     "can be read)\n",
                     pszPath, static_cast<unsigned long long>(r.offDamage), r.reason.c_str());
        return false;
    }
    return true;
}

// The kept versions of a path as documents, newest first; those that do not read whole are
// left out.
struct KeptVersions {
    std::vector<BaseCopy> copies;
    std::vector<InterDocument> docs;
};

// The kept version of path to merge with, or none. A version that is one of the kept ones
// (the same bytes) is known to descend from the versions kept before it.
const InterDocument* ChooseKept(const std::string& path, KeptVersions* pKept, const Version& ours,
                                const Version& theirs) {
    if (!LoadBaseCopies(path, &pKept->copies)) return nullptr;
    pKept->docs.reserve(pKept->copies.size());
    std::vector<KeptVersion> kept;
    long iOurs = -1, iTheirs = -1;
    auto same = [](const std::string& bytes, const Version& v) {
        return bytes.size() == v.file.Size() &&
               std::memcmp(bytes.data(), v.file.Data(), bytes.size()) == 0;
    };
    for (const BaseCopy& copy : pKept->copies) {
        InterDocument doc;
        if (ParseInterDocument(copy.bytes.data(), copy.bytes.size(), &doc, true).outcome !=
            InterReadResult::Read)
            continue;
        if (iOurs < 0 && same(copy.bytes, ours)) iOurs = long(kept.size());
        if (iTheirs < 0 && same(copy.bytes, theirs)) iTheirs = long(kept.size());
        pKept->docs.push_back(std::move(doc));
        kept.push_back({&pKept->docs.back(), static_cast<KeptVersion::Kind>(copy.kind)});
    }
    const long i = ChooseMergeBase(kept, ours.doc, iOurs, theirs.doc, iTheirs);
    return i < 0 ? nullptr : kept[size_t(i)].pDoc;
}

bool WriteBytes(int fd, void* pContext, int* pErr) {
    const std::string& bytes = *static_cast<const std::string*>(pContext);
    return WriteAll(fd, bytes.data(), bytes.size(), pErr);
}

} // namespace

int TvlMerge(int argc, char** argv) {
    const char* pszBase = nullptr;
    int i = 0;
    if (i < argc && !std::strcmp(argv[i], "--base")) {
        if (i + 1 >= argc) {
            std::fputs(szMergeUsage, stderr);
            return 2;
        }
        pszBase = argv[i + 1];
        i += 2;
    }
    if (argc - i != 3) {
        std::fputs(szMergeUsage, stderr);
        return 2;
    }
    const char* pszOurs = argv[i];
    const char* pszTheirs = argv[i + 1];
    const char* pszOut = argv[i + 2];

    auto ours = std::make_unique<Version>();
    auto theirs = std::make_unique<Version>();
    auto given = std::make_unique<Version>();
    if (!ReadVersion(pszOurs, ours.get()) || !ReadVersion(pszTheirs, theirs.get())) return 2;
    if (pszBase && !ReadVersion(pszBase, given.get())) return 2;

    const InterDocument* pBase = pszBase ? &given->doc : nullptr;
    KeptVersions keptOurs, keptTheirs;
    if (!pszBase) {
        pBase = ChooseKept(pszOurs, &keptOurs, *ours, *theirs);
        if (pBase) {
            std::fprintf(stderr, "tvl: merging with the base copy kept of %s\n", pszOurs);
        } else {
            pBase = ChooseKept(pszTheirs, &keptTheirs, *ours, *theirs);
            if (pBase)
                std::fprintf(stderr, "tvl: merging with the base copy kept of %s\n", pszTheirs);
            else
                std::fprintf(stderr, "tvl: no base both versions descend from: a two-way merge, "
                                     "nothing deleted\n");
        }
    }
    KeepBaseCopy(pszOurs, std::string_view(ours->file.Data(), ours->file.Size()),
                 BaseCopyKind::Read);

    const MergeOutcome merged = MergeDocuments(pBase, ours->doc, theirs->doc);
    for (const MergeNote& note : merged.notes)
        std::printf("%s\n", Printable(MergeNoteText(note)).c_str());

    std::string bytes = EncodeInterDocument(merged.doc);
    SaveOptions options;
    options.fBackup = true;
    const SaveResult r = SaveFileCarefully(pszOut, WriteBytes, &bytes, options);
    if (!r.fOk) {
        std::fprintf(stderr, "tvl: %s: Could not write file. (%s)\n", pszOut, r.reason.c_str());
        return 2;
    }
    KeepBaseCopy(pszOut, bytes, BaseCopyKind::Merged);
    return merged.cKeptBoth ? 1 : 0;
}
