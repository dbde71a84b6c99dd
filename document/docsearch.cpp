// Finding a text in the whole document, in slices: the walk through the tree in item order,
// the search of one node's name and content, and the lines of the matches.
#include "document/docsearch.h"

#include "state/appstate.h"
#include "document/entries.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// A long text is searched this much at a time, so that a slice can end inside it.
constexpr size_t kPieceSize = size_t(1) << 20;

const char kEllipsis[] = "...";

// The lowest levels a path names.
constexpr size_t kPathLevels = 32;

NodeRecord* QueryRecord(NodeRecord* pNode, USHORT cmd) {
    MRESULT mr =
        WinSendMsg(appState.hwndCnr, CM_QUERYRECORD, MPFROMP(static_cast<PRECORDCORE>(pNode)),
                   MPFROM2SHORT(cmd, CMA_ITEMORDER));
    return static_cast<NodeRecord*>(static_cast<PRECORDCORE>(PVOIDFROMMR(mr)));
}

// The node after pNode in item order (pre-order): its first child, else the next sibling of
// it or of its nearest ancestor that has one.
NodeRecord* NextInDocument(NodeRecord* pNode) {
    if (NodeRecord* pChild = QueryFirstChild(pNode)) return pChild;
    for (NodeRecord* p = pNode; p; p = QueryParentNode(p))
        if (NodeRecord* pNext = QueryNextSibling(p)) return pNext;
    return nullptr;
}

// A text to find that holds a line break can match nowhere: a match never spans lines.
bool CanMatch(const std::string& text) {
    return !text.empty() && text.find('\n') == std::string::npos;
}

} // namespace

bool IsNodeInTree(NodeRecord* pNode) {
    if (!pNode || !appState.hwndCnr) return false;
    // The container answers only for records it holds: a child has a parent, a top-level
    // record is the first or has one before it.
    if (QueryParentNode(pNode)) return true;
    if (QueryRecord(nullptr, CMA_FIRST) == pNode) return true;
    return QueryRecord(pNode, CMA_PREV) != nullptr;
}

std::string NodePath(NodeRecord* pNode) {
    std::vector<const char*> names;
    NodeRecord* p = pNode;
    for (; p && names.size() < kPathLevels; p = QueryParentNode(p)) {
        if (p == docState.pRoot && p != pNode) {
            p = nullptr;
            break;
        }
        names.push_back(p->pszTree ? p->pszTree : "");
    }
    // Deeper than that, the levels above stand as "...": a path stays short however deep the
    // tree is, and finding it costs the same.
    std::string path = p && p != docState.pRoot ? "..." : "";
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        if (!path.empty()) path += " / ";
        path += *it;
    }
    return path;
}

std::string NodePathOfNames(const std::vector<std::string>& names) {
    const size_t iFirst = names.size() > kPathLevels ? names.size() - kPathLevels : 0;
    std::string path = iFirst ? "..." : "";
    for (size_t i = iFirst; i < names.size(); ++i) {
        if (!path.empty()) path += " / ";
        path += names[i];
    }
    return path;
}

void WindowContent::Clear() {
    std::free(copy.pContent);
    copy = NodeContentCopy{};
}

ContentView QueryCurrentContent(NodeRecord* pNode, WindowContent* pScratch, ContentReader& stored) {
    const NodeData* pData = pNode ? pNode->pNodeData : nullptr;
    if (!pData) return {};
    if (pData->hwndFrame && pScratch) {
        pScratch->Clear();
        NodeContentCopy& c = pScratch->copy;
        if (WinSendMsg(pData->hwndFrame, WMU_QUERYCONTENT, MPFROMP(&c), MPVOID) &&
            (c.pContent || !c.cbContent))
            return {c.pContent, c.cbContent, c.cEntries, true};
        pScratch->Clear();
    }
    int err = 0;
    const BYTE* pb = stored.Get(pData, &err);
    if (!pb) return {nullptr, 0, 0, false, err ? err : EIO};
    return {pb, pData->cbContent, pData->cEntries, false};
}

bool QueryFieldText(NodeRecord* pNode, ULONG ulField, ULONG iEntry, ULONG iText,
                    std::string* pText) {
    if (!IsNodeInTree(pNode) || !pNode->pNodeData) return false;
    if (ulField == DSF_NAME) {
        pText->assign(pNode->pszTree ? pNode->pszTree : "");
        return true;
    }
    WindowContent scratch;
    ContentReader stored;
    const ContentView view = QueryCurrentContent(pNode, &scratch, stored);
    if (view.errRead) return false;
    if (ulField == DSF_TEXT) {
        if (IsEntryKind(pNode->ulKind)) return false;
        pText->assign(reinterpret_cast<const char*>(view.pb), view.cb);
        return true;
    }
    if (ulField != DSF_ENTRY || iText >= static_cast<ULONG>(EntryTextCount(pNode->ulKind)))
        return false;
    const BlobContents blob = DecodeBlob(pNode->ulKind, view.pb, view.cb, view.cEntries);
    if (iEntry >= blob.entries.size()) return false;
    pText->assign(blob.entries[iEntry].text[iText]);
    return true;
}

// ---- The search ----------------------------------------------------------------------------

struct DocSearch::Impl {
    DocSearchOptions options;
    PmTextFinder finder;
    bool fCanMatch;

    enum class Phase { Name, Content };
    NodeRecord* pNode = nullptr; // the node being searched, or the next one
    Phase phase = Phase::Name;
    bool fDone = false;
    bool fFoundAny = false; // a match was found and handed back
    ULONG cNodes = 0;

    // Where the search of a long text goes on in the next slice.
    size_t offResume = 0;
    bool fResuming = false;
    bool fFromWindow = false; // the text is scratch's copy of an open window's
    WindowContent scratch;
    ContentReader stored; // the stored contents still in their file, read in large pieces

    // The lines counted so far in the text being searched: up to offCounted, where the line
    // numbered ulLine starts at offLineStart.
    size_t offCounted = 0;
    ULONG ulLine = 1;
    size_t offLineStart = 0;

    std::string path; // of pNode, made at its first match
    bool fHavePath = false;

    // A node searched without a tree (DocNodeSearch): its kind.
    ULONG ulKindGiven = 0;

    // fTree: the search walks the tree in the container, from its first record on.
    Impl(const DocSearchOptions& o, bool fTree)
        : options(o), finder(o.text.data(), o.text.size(), o.fCaseSensitive),
          fCanMatch(CanMatch(o.text)) {
        if (fTree) pNode = QueryRecord(nullptr, CMA_FIRST);
    }

    void StartText() {
        offCounted = 0;
        ulLine = 1;
        offLineStart = 0;
    }

    // Counts the line breaks up to off.
    void CountLinesTo(const char* pch, size_t off) {
        while (offCounted < off) {
            const void* lf = std::memchr(pch + offCounted, '\n', off - offCounted);
            if (!lf) {
                offCounted = off;
                break;
            }
            offCounted = static_cast<size_t>(static_cast<const char*>(lf) - pch) + 1;
            offLineStart = offCounted;
            ulLine++;
        }
    }

    const std::string& Path() {
        if (!fHavePath) {
            path = NodePath(pNode);
            fHavePath = true;
        }
        return path;
    }

    void AddMatch(std::vector<DocMatch>* pMatches, const char* pch, size_t offMatch,
                  size_t offLineEnd, ULONG ulField, ULONG iEntry, ULONG iText) {
        DocMatch m;
        m.pNode = pNode;
        m.ulKind = pNode ? pNode->ulKind : ulKindGiven;
        m.ulField = ulField;
        m.iEntry = iEntry;
        m.iText = iText;
        m.ulLine = ulLine;
        m.offMatch = static_cast<ULONG>(offMatch);
        m.cbMatch = static_cast<ULONG>(finder.Size());
        if (pNode) m.path = Path();
        size_t from = offLineStart, to = offLineEnd;
        const size_t cbMax = options.cbMaxLine;
        if (cbMax && to - from > cbMax) {
            from = std::max(from, offMatch - std::min(offMatch - from, cbMax / 3));
            to = std::min(to, std::max(from + cbMax, offMatch + finder.Size()));
        }
        if (from > offLineStart) m.line = kEllipsis;
        m.offInLine = m.line.size() + (offMatch - from);
        m.line.append(pch + from, to - from);
        if (to < offLineEnd) m.line += kEllipsis;
        pMatches->push_back(std::move(m));
    }

    // A blob that cannot be read whole: a result that says so, before the matches read.
    void AddDamage(std::vector<DocMatch>* pMatches, ULONG ulKind, const BYTE* pb, size_t cb,
                   ULONG cEntries) {
        DocMatch m;
        m.pNode = pNode;
        m.ulKind = ulKind;
        m.ulField = DSF_DAMAGED;
        if (pNode) m.path = Path();
        m.line = BlobDamageText(ulKind, pb, cb, cEntries);
        m.line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(m.line[0])));
        m.line += "; a match may be among them";
        pMatches->push_back(std::move(m));
    }

    // A content its file could not give: a result that says so, as no match can be ruled out.
    void AddUnreadable(std::vector<DocMatch>* pMatches, int err) {
        DocMatch m;
        m.pNode = pNode;
        m.ulKind = pNode ? pNode->ulKind : ulKindGiven;
        m.ulField = DSF_DAMAGED;
        if (pNode) m.path = Path();
        m.line = std::string("Its content could not be read (") + std::strerror(err) +
                 "); a match may be in it";
        pMatches->push_back(std::move(m));
    }

    // Searches [off, cb) of a text, one match a line, until the end or, when a deadline is
    // given, until it has passed; answers where it stopped (cb at the end).
    size_t SearchText(std::vector<DocMatch>* pMatches, const char* pch, size_t cb, size_t off,
                      ULONG ulField, ULONG iEntry, ULONG iText,
                      const Clock::time_point* pDeadline) {
        const size_t m = finder.Size();
        while (off < cb) {
            const size_t offPieceEnd = pDeadline ? std::min(cb, off + kPieceSize) : cb;
            const size_t offWindowEnd = std::min(cb, offPieceEnd + m - 1);
            const size_t hit = finder.Find(pch + off, offWindowEnd - off);
            if (hit == PmTextFinder::npos) {
                off = offPieceEnd;
                if (pDeadline && off < cb && Clock::now() >= *pDeadline) return off;
                continue;
            }
            const size_t offMatch = off + hit;
            CountLinesTo(pch, offMatch);
            const void* lf = std::memchr(pch + offMatch, '\n', cb - offMatch);
            const size_t offLineEnd =
                lf ? static_cast<size_t>(static_cast<const char*>(lf) - pch) : cb;
            AddMatch(pMatches, pch, offMatch, offLineEnd, ulField, iEntry, iText);
            off = offLineEnd + 1;
            if (pDeadline && off < cb && Clock::now() >= *pDeadline) return off;
        }
        return cb;
    }

    void SearchName(std::vector<DocMatch>* pMatches) {
        const char* pszName = pNode->pszTree ? pNode->pszTree : "";
        StartText();
        SearchText(pMatches, pszName, std::strlen(pszName), 0, DSF_NAME, 0, 0, nullptr);
    }

    void SearchEntries(std::vector<DocMatch>* pMatches) {
        const ContentView view =
            QueryCurrentContent(pNode, options.fOpenWindows ? &scratch : nullptr, stored);
        if (view.errRead) return AddUnreadable(pMatches, view.errRead);
        SearchBlob(pMatches, pNode->ulKind, view.pb, view.cb, view.cEntries);
    }

    void SearchBlob(std::vector<DocMatch>* pMatches, ULONG ulKind, const BYTE* pb, size_t cb,
                    ULONG cEntries) {
        // Most lists hold no match at all: one look over the whole blob tells.
        if (finder.Find(reinterpret_cast<const char*>(pb), cb) == PmTextFinder::npos) return;
        const BlobContents blob = DecodeBlob(ulKind, pb, cb, cEntries);
        const int cTexts = EntryTextCount(ulKind);
        if (blob.fDamaged) AddDamage(pMatches, ulKind, pb, cb, cEntries);
        for (size_t i = 0; i < blob.entries.size(); ++i) {
            for (int t = 0; t < cTexts; ++t) {
                const std::string_view text = blob.entries[i].text[t];
                StartText();
                SearchText(pMatches, text.data(), text.size(), 0, DSF_ENTRY, static_cast<ULONG>(i),
                           static_cast<ULONG>(t), nullptr);
            }
        }
    }

    // A text node's text; false when the deadline came before its end.
    bool SearchPage(std::vector<DocMatch>* pMatches, Clock::time_point deadline) {
        ContentView view;
        if (fResuming && fFromWindow) {
            view = {scratch.copy.pContent, scratch.copy.cbContent, scratch.copy.cEntries, true};
        } else {
            view = QueryCurrentContent(pNode, options.fOpenWindows ? &scratch : nullptr, stored);
            fFromWindow = view.fWindow;
            if (view.errRead) {
                AddUnreadable(pMatches, view.errRead);
                fResuming = false;
                return true;
            }
        }
        if (!fResuming) {
            StartText();
            offResume = 0;
        }
        // A store between two slices may have made the stored text shorter.
        const size_t off = std::min(offResume, view.cb);
        offResume = SearchText(pMatches, reinterpret_cast<const char*>(view.pb), view.cb, off,
                               DSF_TEXT, 0, 0, &deadline);
        fResuming = offResume < view.cb;
        return !fResuming;
    }

    void NextNode() {
        pNode = NextInDocument(pNode);
        phase = Phase::Name;
        fResuming = false;
        fHavePath = false;
        scratch.Clear();
        cNodes++;
    }

    DocSearchState Run(std::vector<DocMatch>* pMatches, Clock::time_point deadline) {
        if (fDone) return DocSearchState::Done;
        if (pNode && !IsNodeInTree(pNode)) {
            fDone = true;
            return DocSearchState::TreeChanged;
        }
        const size_t cBefore = pMatches->size();
        while (pNode) {
            if (!fCanMatch) { // nothing can match: nothing to look at
                pNode = nullptr;
                break;
            }
            if (phase == Phase::Name) {
                SearchName(pMatches);
                phase = Phase::Content;
            }
            if (!options.fNamesOnly && pNode->pNodeData) {
                if (IsEntryKind(pNode->ulKind))
                    SearchEntries(pMatches);
                else if (!SearchPage(pMatches, deadline))
                    return DocSearchState::More;
            }
            NextNode();
            // The first matches go back at once, so that they can be shown while the search
            // goes on.
            if (pNode && !fFoundAny && pMatches->size() > cBefore) {
                fFoundAny = true;
                return DocSearchState::More;
            }
            if (pNode && Clock::now() >= deadline) return DocSearchState::More;
        }
        fDone = true;
        return DocSearchState::Done;
    }
};

DocSearch::DocSearch(const DocSearchOptions& options) : impl_(new Impl(options, true)) {}

DocSearch::~DocSearch() = default;

DocSearchState DocSearch::Run(std::vector<DocMatch>* pMatches, std::chrono::microseconds budget) {
    return impl_->Run(pMatches, Clock::now() + budget);
}

DocSearchState DocSearch::RunToEnd(std::vector<DocMatch>* pMatches) {
    DocSearchState state;
    do
        state = impl_->Run(pMatches, Clock::time_point::max());
    while (state == DocSearchState::More);
    return state;
}

void DocSearch::Stop() {
    impl_->fDone = true;
}

ULONG DocSearch::NodesSearched() const {
    return impl_->cNodes;
}

DocNodeSearch::DocNodeSearch(const DocSearchOptions& options)
    : impl_(new DocSearch::Impl(options, false)) {}

DocNodeSearch::~DocNodeSearch() = default;

bool DocNodeSearch::CanMatch() const {
    return impl_->fCanMatch;
}

void DocNodeSearch::Search(ULONG ulKind, const char* pszName, const BYTE* pb, size_t cb,
                           ULONG cEntries, std::vector<DocMatch>* pMatches) {
    DocSearch::Impl& s = *impl_;
    if (!s.fCanMatch) return;
    s.ulKindGiven = ulKind;
    s.StartText();
    s.SearchText(pMatches, pszName, std::strlen(pszName), 0, DSF_NAME, 0, 0, nullptr);
    if (s.options.fNamesOnly) return;
    if (IsEntryKind(ulKind)) {
        s.SearchBlob(pMatches, ulKind, pb, cb, cEntries);
        return;
    }
    s.StartText();
    s.SearchText(pMatches, reinterpret_cast<const char*>(pb), cb, 0, DSF_TEXT, 0, 0, nullptr);
}
