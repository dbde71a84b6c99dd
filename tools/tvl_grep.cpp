// tvl grep: the lines of a document that hold a text, found by the program's own search of the
// whole document, as the Find in document dialog shows them: the node's path, then the line.
// The file is read record by record and each node searched as it comes, so grep holds one
// node at a time, however big the document is.
//
//   tvl grep [-i] [-n] TEXT DOC
//
// Exit status as grep's: 0 when a line matched, 1 when none did, 2 on errors (also when lines
// matched before the damage of a damaged document).
#include "document/codepage.h"
#include "document/docsearch.h"
#include "tools/tvl_grep.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char szGrepUsage[] = "usage: tvl grep [-i] [-n] TEXT DOC\n";

struct GrepArgs {
    bool fIgnoreCase = false;
    bool fWhere = false;
    const char* pszText = nullptr;
    const char* pszDoc = nullptr;
};

// Options first (-i, -n, or both in one), "--" ends them; then TEXT and DOC.
bool ParseArgs(int argc, char** argv, GrepArgs* pArgs) {
    int i = 0;
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; ++i) {
        if (!std::strcmp(argv[i], "--")) {
            ++i;
            break;
        }
        for (const char* p = argv[i] + 1; *p; ++p) {
            if (*p == 'i') {
                pArgs->fIgnoreCase = true;
            } else if (*p == 'n') {
                pArgs->fWhere = true;
            } else {
                std::fprintf(stderr, "tvl: grep: unknown option '-%c'\n", *p);
                return false;
            }
        }
    }
    if (argc - i != 2) return false;
    pArgs->pszText = argv[i];
    pArgs->pszDoc = argv[i + 1];
    return true;
}

// Code page bytes in UTF-8, with the control bytes but tab escaped, so that every result keeps
// to its line and nothing reaches the terminal as a command.
std::string Printable(const std::string& bytes) {
    std::string out, run;
    auto flush = [&] {
        out += PmCodePageToUtf8(run.data(), run.size());
        run.clear();
    };
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            flush();
            char sz[8];
            if (c == '\n')
                std::strcpy(sz, "\\n");
            else if (c == '\r')
                std::strcpy(sz, "\\r");
            else
                std::snprintf(sz, sizeof sz, "\\x%02x", c);
            out += sz;
            continue;
        }
        run.push_back(ch);
    }
    flush();
    return out;
}

std::string Where(const DocMatch& m) {
    switch (m.ulField) {
    case DSF_NAME:
        return "name";
    case DSF_ENTRY:
        return "entry " + std::to_string(m.iEntry + 1);
    }
    return std::to_string(m.ulLine);
}

void Print(const std::vector<DocMatch>& matches, bool fWhere) {
    for (const DocMatch& m : matches) {
        std::string out = Printable(m.path) + ":";
        if (fWhere) out += Where(m) + ":";
        out += Printable(m.line);
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
}

// Lists whose entries cannot all be read are said on stderr and taken out of the matches;
// true when there was one.
bool TellUnreadable(const char* pszDoc, std::vector<DocMatch>* pMatches) {
    const auto unreadable = [](const DocMatch& m) { return m.ulField == DSF_DAMAGED; };
    bool fAny = false;
    for (const DocMatch& m : *pMatches) {
        if (!unreadable(m)) continue;
        std::fprintf(stderr, "tvl: %s: %s: %s\n", pszDoc, Printable(m.path).c_str(),
                     Printable(m.line).c_str());
        fAny = true;
    }
    std::erase_if(*pMatches, unreadable);
    return fAny;
}

} // namespace

std::string TvlNodePaths::PathOf(const DocStreamRecord& r) const {
    const size_t level = static_cast<size_t>(r.lLevel);
    std::vector<std::string> names;
    if (level > 0)
        names.assign(parents_.begin() + (fTopIsRoot_ ? 1 : 0),
                     parents_.begin() + static_cast<std::ptrdiff_t>(level));
    names.emplace_back(r.Name());
    return NodePathOfNames(names);
}

void TvlNodePaths::Read(const DocStreamRecord& r) {
    const bool fFirst = !fAny_;
    fAny_ = true;
    if (!(r.rec.flNode & NF_HASCHILDREN)) return;
    const size_t level = static_cast<size_t>(r.lLevel);
    parents_.resize(level + 1);
    parents_[level] = r.Name();
    if (level == 0) fTopIsRoot_ = fFirst;
}

int TvlGrep(int argc, char** argv) {
    GrepArgs args;
    if (!ParseArgs(argc, argv, &args)) {
        std::fputs(szGrepUsage, stderr);
        return 2;
    }
    DocSearchOptions options;
    if (!*args.pszText) {
        std::fputs("tvl: grep: the text to find is empty\n", stderr);
        return 2;
    }
    options.fCaseSensitive = !args.fIgnoreCase;
    DocStream stream;
    if (!TvlOpenDocument(args.pszDoc, &stream)) return 2;
    // The text is looked for in the document's code page, the tree font's.
    PmSetCodePage(CodePageOfFont(stream.TreeFont().usCodePage));
    if (!PmUtf8ToCodePageExact(args.pszText, &options.text)) {
        std::fprintf(stderr,
                     "tvl: grep: %s: the text holds characters that its code page %lu cannot "
                     "hold, so no line holds it\n",
                     args.pszDoc, static_cast<unsigned long>(PmQueryCodePage()));
        return 1;
    }

    DocNodeSearch search(options);
    std::vector<DocMatch> matches;
    bool fMatched = false, fUnreadable = false;
    TvlNodePaths paths;
    DocStreamRecord r;
    while (!std::ferror(stdout) && stream.Next(&r)) {
        search.Search(r.ulKind, r.Name(), r.data.pContent, r.data.cbContent, r.data.cEntries,
                      &matches);
        if (!matches.empty()) {
            const std::string path = paths.PathOf(r);
            for (DocMatch& m : matches)
                m.path = path;
            fUnreadable = TellUnreadable(args.pszDoc, &matches) || fUnreadable;
            fMatched = fMatched || !matches.empty();
            Print(matches, args.fWhere);
            matches.clear();
        }
        paths.Read(r);
    }

    if (stream.Report().outcome != DocReadOutcome::Read && !std::ferror(stdout)) {
        TvlReportDamage(args.pszDoc, stream.Report());
        return 2;
    }
    if (fUnreadable) return 2; // a match may be among what could not be read
    return fMatched ? 0 : 1;
}
