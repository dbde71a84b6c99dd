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

// The kept version of path to merge with, or none.
const InterDocument* ChooseKept(const std::string& path, KeptVersions* pKept,
                                const InterDocument& ours, const InterDocument& theirs) {
    if (!LoadBaseCopies(path, &pKept->copies)) return nullptr;
    pKept->docs.reserve(pKept->copies.size());
    for (const BaseCopy& copy : pKept->copies) {
        InterDocument doc;
        if (ParseInterDocument(copy.bytes.data(), copy.bytes.size(), &doc, true).outcome ==
            InterReadResult::Read)
            pKept->docs.push_back(std::move(doc));
    }
    std::vector<const InterDocument*> kept;
    for (const InterDocument& doc : pKept->docs)
        kept.push_back(&doc);
    const long i = ChooseMergeBase(kept, ours, theirs);
    return i < 0 ? nullptr : kept[size_t(i)];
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
        pBase = ChooseKept(pszOurs, &keptOurs, ours->doc, theirs->doc);
        if (pBase) {
            std::fprintf(stderr, "tvl: merging with the base copy kept of %s\n", pszOurs);
        } else {
            pBase = ChooseKept(pszTheirs, &keptTheirs, ours->doc, theirs->doc);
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
    KeepBaseCopy(pszOut, bytes, BaseCopyKind::Written);
    return merged.cKeptBoth ? 1 : 0;
}
