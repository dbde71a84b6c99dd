// The document in memory: the file's bytes in and out, the tree's shape, subtrees, and the
// code page's text as UTF-8.
#include "document/interchange.h"

#include "document/membytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// These texts travel with each read as its failure text. The one belonging to the first failed
// read comes back through FailReason and ends up in InterReadResult::reason, so the wording
// reaches the caller as it stands.
const char szEndsInHeader[] = "the file ends inside the header";
const char szNoRecord[] = "no node record follows the header";
const char szEndsInRecord[] = "the file ends inside a node record";
const char szNegativeLevel[] = "a node record has a negative level";
const char szNoParent[] = "a node record's level has no parent node above it";
const char szNamePastEnd[] = "a node name reaches past the end of the file";
const char szContentPastEnd[] = "a node's content reaches past the end of the file";

void ReadDate(MemReader& in, DateStamp& d) {
    in.U8(d.day, szEndsInRecord);
    in.U8(d.month, szEndsInRecord);
    in.U16(d.year, szEndsInRecord);
}

void ReadTime(MemReader& in, TimeStamp& t) {
    in.U8(t.hours, szEndsInRecord);
    in.U8(t.minutes, szEndsInRecord);
    in.U8(t.seconds, szEndsInRecord);
    in.U8(t.ucSpare, szEndsInRecord);
}

// The stored order puts cy before cx and y before x, and PutSwp writes the same order. The two
// must change together, or sizes and positions come back swapped.
void ReadSwp(MemReader& in, SWP& swp, const char* pszWhat) {
    in.U32(swp.fl, pszWhat);
    in.I32(swp.cy, pszWhat);
    in.I32(swp.cx, pszWhat);
    in.I32(swp.y, pszWhat);
    in.I32(swp.x, pszWhat);
    in.U32(swp.hwndInsertBehind, pszWhat);
    in.U32(swp.hwnd, pszWhat);
    in.U32(swp.ulReserved1, pszWhat);
    in.U32(swp.ulReserved2, pszWhat);
}

void ReadFattrs(MemReader& in, FATTRS& fa, const char* pszWhat) {
    in.U16(fa.usRecordLength, pszWhat);
    in.U16(fa.fsSelection, pszWhat);
    in.I32(fa.lMatch, pszWhat);
    // The face name is a fixed field of FACESIZE bytes, read whole with whatever follows its NUL,
    // so PutFattrs can write the same bytes back.
    in.Bytes(fa.szFacename, FACESIZE, pszWhat);
    in.U16(fa.idRegistry, pszWhat);
    in.U16(fa.usCodePage, pszWhat);
    in.I32(fa.lMaxBaselineExt, pszWhat);
    in.I32(fa.lAveCharWidth, pszWhat);
    in.U16(fa.fsType, pszWhat);
    in.U16(fa.fsFontUse, pszWhat);
}

// Fields 3 to 21 of a record; false at damage.
bool ReadNodeFields(MemReader& in, InterNode& n, bool fBorrow) {
    // Results of the single reads are not tested here, because the reader keeps its first failure.
    // The next tested read or the final Failed() catches it. Lengths are tested at once, since the
    // View after them depends on their value.
    in.U32(n.flNode, szEndsInRecord);
    in.U32(n.ulReserved, szEndsInRecord);
    ReadDate(in, n.dateCreate);
    ReadTime(in, n.timeCreate);
    ReadDate(in, n.dateWrite);
    ReadTime(in, n.timeWrite);
    ReadDate(in, n.dateAccess);
    ReadTime(in, n.timeAccess);
    ULONG cbName = 0;
    if (!in.U32(cbName, szEndsInRecord)) return false;
    const BYTE* pbName = nullptr;
    if (!in.View(&pbName, cbName, szNamePastEnd)) return false;
    // The name ends at its NUL; one without a NUL is taken up to its length.
    const void* pNul = std::memchr(pbName, 0, cbName);
    // Bytes after the first NUL within cbName are dropped, but the cursor has already moved past
    // all cbName bytes. A length of 6 over "Tom", NUL and two more bytes gives the name "Tom", and
    // the next field is read after the sixth byte.
    const size_t cchName = pNul ? static_cast<size_t>(static_cast<const BYTE*>(pNul) - pbName)
                                : static_cast<size_t>(cbName);
    n.name.assign(reinterpret_cast<const char*>(pbName), cchName);

    ULONG cbContent = 0;
    if (!in.U32(cbContent, szEndsInRecord)) return false;
    // A record without content ends at this length. No entry count, state, window, font or split
    // bar follows, so those members keep their defaults, and reading on would eat into the next
    // record.
    if (cbContent == 0) return true;
    if (!in.U32(n.cEntries, szEndsInRecord)) return false;
    const BYTE* pbContent = nullptr;
    if (!in.View(&pbContent, cbContent, szContentPastEnd)) return false;
    const std::string_view content(reinterpret_cast<const char*>(pbContent), cbContent);
    // A borrowed content points into the caller's buffer and dangles once that buffer is gone.
    // Otherwise the bytes are copied into the node. The name is copied in both cases.
    n.content = fBorrow ? InterBytes::Borrow(content) : InterBytes(std::string(content));
    in.U32(n.flState, szEndsInRecord);
    in.U32(n.ulSpare, szEndsInRecord);
    ReadSwp(in, n.swpWindow, szEndsInRecord);
    ReadFattrs(in, n.fattrs, szEndsInRecord);
    in.I16(n.sPointSize, szEndsInRecord);
    in.I32(n.lSplitBar, szEndsInRecord);
    return !in.Failed();
}

// ---- Writing -------------------------------------------------------------------------------

void Put16(std::string& out, USHORT v) {
    // Shifting the value apart puts the low byte first whatever the machine's own byte order:
    // 0x1234 goes out as 34 12. Put32 works the same way with four bytes.
    const char ab[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.append(ab, 2);
}

void Put32(std::string& out, ULONG v) {
    const char ab[4] = {static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff),
                        static_cast<char>((v >> 16) & 0xff), static_cast<char>(v >> 24)};
    out.append(ab, 4);
}

void PutDate(std::string& out, const DateStamp& d) {
    out.push_back(static_cast<char>(d.day));
    out.push_back(static_cast<char>(d.month));
    Put16(out, d.year);
}

void PutTime(std::string& out, const TimeStamp& t) {
    const char ab[4] = {static_cast<char>(t.hours), static_cast<char>(t.minutes),
                        static_cast<char>(t.seconds), static_cast<char>(t.ucSpare)};
    out.append(ab, 4);
}

void PutSwp(std::string& out, const SWP& swp) {
    Put32(out, swp.fl);
    Put32(out, static_cast<ULONG>(swp.cy));
    Put32(out, static_cast<ULONG>(swp.cx));
    Put32(out, static_cast<ULONG>(swp.y));
    Put32(out, static_cast<ULONG>(swp.x));
    Put32(out, swp.hwndInsertBehind);
    Put32(out, swp.hwnd);
    Put32(out, swp.ulReserved1);
    Put32(out, swp.ulReserved2);
}

void PutFattrs(std::string& out, const FATTRS& fa) {
    Put16(out, fa.usRecordLength);
    Put16(out, fa.fsSelection);
    Put32(out, static_cast<ULONG>(fa.lMatch));
    // All FACESIZE bytes are appended, not just those up to the NUL, to keep the record's fixed
    // length.
    out.append(fa.szFacename, FACESIZE);
    Put16(out, fa.idRegistry);
    Put16(out, fa.usCodePage);
    Put32(out, static_cast<ULONG>(fa.lMaxBaselineExt));
    Put32(out, static_cast<ULONG>(fa.lAveCharWidth));
    Put16(out, fa.fsType);
    Put16(out, fa.fsFontUse);
}

} // namespace

// ---- The tree ------------------------------------------------------------------------------

void InterDocument::Link() {
    // Nodes that find no parent below stay at -1 and count as top-level nodes.
    parent.assign(nodes.size(), -1);
    std::vector<long> byLevel; // the last node with children read at each level
    for (size_t i = 0; i < nodes.size(); ++i) {
        const LONG lLevel = nodes[i].lLevel;
        if (lLevel > 0 && static_cast<size_t>(lLevel) - 1 < byLevel.size())
            parent[i] = byLevel[static_cast<size_t>(lLevel) - 1];
        if (nodes[i].flNode & NF_HASCHILDREN) {
            // Resizing drops the entries of deeper levels, so later nodes cannot attach to a
            // branch that has been left. A node without the flag changes nothing here: with A
            // (level 0, flag set), B (level 0, no flag) and C (level 1), C goes under A although B
            // stands between them.
            byLevel.resize(static_cast<size_t>(lLevel) + 1, -1);
            byLevel[static_cast<size_t>(lLevel)] = static_cast<long>(i);
        }
    }
}

void InterDocument::Normalize() {
    // Each node goes in as the last child of its parent, so the tree's pre-order keeps the
    // file's order among siblings. Only a stale parent (a later node put under an earlier one
    // whose flags said it had children) makes the two orders differ.
    bool fTidy = true;
    // First pass: checks whether the levels alone already give the parents that Link found. In a
    // tidy document they do, and nothing is moved.
    std::vector<long> last; // by level: the node read there last, whatever its flags
    for (size_t i = 0; i < nodes.size() && fTidy; ++i) {
        const size_t lLevel = static_cast<size_t>(nodes[i].lLevel);
        // The value -2 stands for a level with no node above it. Link never stores it, so such a
        // node forces the reordering.
        const long lWant = lLevel == 0 ? -1 : (lLevel - 1 < last.size() ? last[lLevel - 1] : -2);
        if (parent[i] != lWant) fTidy = false;
        last.resize(lLevel + 1);
        last[lLevel] = static_cast<long>(i);
    }
    if (fTidy) return;
    std::vector<std::vector<size_t>> children(nodes.size());
    std::vector<size_t> tops;
    // Children are gathered by their old index in file order. A parent's index is lower than its
    // child's, because Link looks only at nodes already read, so there can be no cycle.
    for (size_t i = 0; i < nodes.size(); ++i)
        (parent[i] < 0 ? tops : children[static_cast<size_t>(parent[i])]).push_back(i);
    std::vector<InterNode> ordered;
    ordered.reserve(nodes.size());
    // An explicit stack walks the tree, so deep nesting does not use up the call stack. Tops and
    // children are pushed in reverse, which makes the first sibling come off first.
    std::vector<std::pair<size_t, LONG>> stack;
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        stack.emplace_back(*it, 0);
    while (!stack.empty()) {
        auto [i, lLevel] = stack.back();
        stack.pop_back();
        // Each index is pushed once, so each node is moved out once. After this, children[i] is
        // still good because it holds indexes and not nodes.
        ordered.push_back(std::move(nodes[i]));
        // The stored level gives way to the real depth. In the example of A, B and C the result is
        // A, C, B with levels 0, 1, 0, and a node left without a parent becomes level 0.
        ordered.back().lLevel = lLevel;
        for (auto it = children[i].rbegin(); it != children[i].rend(); ++it)
            stack.emplace_back(*it, lLevel + 1);
    }
    nodes = std::move(ordered);
    // The levels now tell the tree.
    parent.assign(nodes.size(), -1);
    last.clear();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const size_t lLevel = static_cast<size_t>(nodes[i].lLevel);
        // In pre-order with depths as levels, the node above was read last at the level before, so
        // last[lLevel - 1] exists for every level above 0.
        if (lLevel > 0) parent[i] = last[lLevel - 1];
        last.resize(lLevel + 1);
        last[lLevel] = static_cast<long>(i);
    }
}

// Needs pre-order nodes whose levels are depths: a subtree is then the run of deeper nodes right
// after i. For levels 0, 1, 2, 1, 0 and i = 1 the result is 3. A node without children gives i +
// 1.
size_t InterDocument::SubtreeEnd(size_t i) const {
    size_t j = i + 1;
    while (j < nodes.size() && nodes[j].lLevel > nodes[i].lLevel)
        ++j;
    return j;
}

// ---- The file --------------------------------------------------------------------------------

InterReadResult ParseInterDocument(const void* pb, size_t cb, InterDocument* pDoc, bool fBorrow) {
    InterReadResult result;
    *pDoc = InterDocument{};
    MemReader in(pb, cb);
    char achMagic[5];
    // Input shorter than the five bytes counts as not being a document at all, as does a wrong
    // mark. Damaged is kept for input that begins rightly and fails later.
    if (!in.Bytes(achMagic, 5, "") || std::memcmp(achMagic, "VOVUD", 5) != 0) {
        result.outcome = InterReadResult::NotDocument;
        return result;
    }
    in.U32(pDoc->ulVersion, szEndsInHeader);
    ReadSwp(in, pDoc->swpMain, szEndsInHeader);
    ReadSwp(in, pDoc->swpTree, szEndsInHeader);
    ReadFattrs(in, pDoc->fattrsTree, szEndsInHeader);
    in.I16(pDoc->sPointSizeTree, szEndsInHeader);

    // Mirrors the byLevel table of Link while reading, so that a record whose parent Link could
    // not find is refused before it is stored.
    std::vector<bool> parents; // by level: a node with children was read there
    while (!in.Failed()) {
        // The file holds no node count. Ending exactly between two records is the normal end,
        // while an end anywhere inside a record makes a read fail.
        if (in.AtEnd()) {
            if (pDoc->nodes.empty()) in.Fail(szNoRecord);
            break;
        }
        const size_t offRecord = in.Offset();
        InterNode n;
        if (!in.I32(n.lLevel, szEndsInRecord)) break;
        // The size test must come before the lookup, and the sign test before both, since a
        // negative level would turn into a huge index. With only a level 0 parent read so far,
        // parents has one element: level 1 passes, but level 2 asks for index 1 and is refused.
        if (n.lLevel < 0 || (n.lLevel > 0 && (static_cast<size_t>(n.lLevel) - 1 >= parents.size() ||
                                              !parents[static_cast<size_t>(n.lLevel) - 1]))) {
            // Reported at the record's start, as the program's reader does.
            MemReader at(pb, cb);
            // The main cursor already stands after the level field, four bytes too far. A second
            // cursor is moved to the record's start so that its failure offset names that place.
            at.Skip(offRecord, "");
            at.Fail(n.lLevel < 0 ? szNegativeLevel : szNoParent);
            result.outcome = InterReadResult::Damaged;
            result.offDamage = at.FailOffset();
            result.reason = at.FailReason();
            pDoc->Link();
            pDoc->Normalize();
            return result;
        }
        if (!in.U32(n.ulKind, szEndsInRecord)) break;
        if (!ReadNodeFields(in, n, fBorrow)) break;
        if (n.flNode & NF_HASCHILDREN) {
            // Shrinks as well as grows: a parent at level 0 forgets the parents at level 1 and
            // deeper, just as Link does.
            parents.resize(static_cast<size_t>(n.lLevel) + 1);
            parents[static_cast<size_t>(n.lLevel)] = true;
        }
        // A node is stored only after its whole record has been read, so a record cut short leaves
        // no half-filled node behind.
        pDoc->nodes.push_back(std::move(n));
    }
    if (in.Failed()) {
        result.outcome = InterReadResult::Damaged;
        result.offDamage = in.FailOffset();
        result.reason = in.FailReason();
    }
    // Done after damage too, so the nodes kept form a proper tree. Link must come first, as
    // Normalize compares and follows parent[].
    pDoc->Link();
    pDoc->Normalize();
    return result;
}

std::string EncodeInterDocument(const InterDocument& doc) {
    // The sizes only serve the reservation. The header takes 5 + 4 + 36 + 36 + 56 + 2 = 139 bytes,
    // and a record's fixed fields 48. Content adds a 4-byte entry count, its own bytes, and 4 + 4
    // + 36 + 56 + 2 + 4 = 106 after it.
    size_t cb = 139;
    for (const InterNode& n : doc.nodes)
        cb += 48 + n.name.size() + 1 + (n.content.empty() ? 0 : 4 + n.content.size() + 106);
    std::string out;
    out.reserve(cb);
    out.append("VOVUD", 5);
    Put32(out, doc.ulVersion);
    PutSwp(out, doc.swpMain);
    PutSwp(out, doc.swpTree);
    PutFattrs(out, doc.fattrsTree);
    Put16(out, static_cast<USHORT>(doc.sPointSizeTree));
    for (const InterNode& n : doc.nodes) {
        Put32(out, static_cast<ULONG>(n.lLevel));
        Put32(out, n.ulKind);
        Put32(out, n.flNode);
        Put32(out, n.ulReserved);
        PutDate(out, n.dateCreate);
        PutTime(out, n.timeCreate);
        PutDate(out, n.dateWrite);
        PutTime(out, n.timeWrite);
        PutDate(out, n.dateAccess);
        PutTime(out, n.timeAccess);
        // The name stops at its first NUL, as the program keeps it.
        const size_t cchName = std::min(n.name.size(), n.name.find('\0'));
        Put32(out, static_cast<ULONG>(cchName + 1));
        out.append(n.name.data(), cchName);
        out.push_back('\0');
        Put32(out, static_cast<ULONG>(n.content.size()));
        // Matches the early return in ReadNodeFields: a zero length is the record's last field,
        // and writing more would be read as the next record.
        if (n.content.empty()) continue;
        Put32(out, n.cEntries);
        out.append(n.content);
        Put32(out, n.flState);
        Put32(out, n.ulSpare);
        PutSwp(out, n.swpWindow);
        PutFattrs(out, n.fattrs);
        Put16(out, static_cast<USHORT>(n.sPointSize));
        Put32(out, static_cast<ULONG>(n.lSplitBar));
    }
    return out;
}

void SettleImportedFlags(InterDocument* pDoc) {
    // Levels decide the tree here; the flags are made to agree with them.
    for (size_t i = 0; i < pDoc->nodes.size(); ++i) {
        InterNode& n = pDoc->nodes[i];
        // Pre-order puts a first child right after its parent, so looking at the next node is
        // enough. It must be exactly one level deeper.
        const bool fParent =
            i + 1 < pDoc->nodes.size() && pDoc->nodes[i + 1].lLevel == n.lLevel + 1;
        // Both flags are cleared first, so a leaf loses what an importer may have set. Other flags
        // stay.
        n.flNode &= ~(NF_HASCHILDREN | NF_EXPANDED);
        if (fParent) n.flNode |= NF_HASCHILDREN | NF_EXPANDED;
    }
    // Comes after the flags are settled, because Link attaches nodes only to those carrying
    // NF_HASCHILDREN.
    pDoc->Link();
}

// ---- Subtrees --------------------------------------------------------------------------------

bool FindInterNode(const InterDocument& doc, std::string_view path, size_t* pIndex,
                   std::string* pReason) {
    if (doc.nodes.empty()) {
        *pReason = "the document has no nodes";
        return false;
    }
    // The names of the path, with "\/" for a slash inside a name.
    std::vector<std::string> names;
    std::string cur;
    // Tells an empty path, which has no names and means the root, from a path holding empty names:
    // "/" gives two of them.
    bool fAny = false;
    for (size_t i = 0; i < path.size(); ++i) {
        fAny = true;
        // A backslash escapes only a slash or another backslash and otherwise stands for itself.
        // The path A\/B/C gives the names "A/B" and "C".
        if (path[i] == '\\' && i + 1 < path.size() && (path[i + 1] == '/' || path[i + 1] == '\\')) {
            cur.push_back(path[++i]);
        } else if (path[i] == '/') {
            names.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(path[i]);
        }
    }
    if (fAny) names.push_back(cur);

    // The search starts at node 0, whose own name is not part of the path, and goes down one level
    // per name. It relies on parent[] being up to date.
    std::vector<size_t> matches = {0};
    for (const std::string& name : names) {
        std::vector<size_t> next;
        // All nodes that fit so far are carried on. Two books of the same name are no problem if
        // only one of them has the chapter asked for; the choice is judged after the last name.
        for (size_t m : matches)
            for (size_t j = m + 1; j < doc.nodes.size(); ++j)
                if (doc.parent[j] == static_cast<long>(m) && doc.nodes[j].name == name)
                    next.push_back(j);
        matches = std::move(next);
        if (matches.empty()) {
            *pReason = "no node is named \"" + std::string(path) + "\"";
            return false;
        }
    }
    if (matches.size() > 1) {
        std::string list;
        for (size_t m : matches)
            list += (list.empty() ? "" : ", ") + std::to_string(m);
        *pReason = std::to_string(matches.size()) + " nodes are named \"" + std::string(path) +
                   "\"; choose one with --index: " + list;
        return false;
    }
    *pIndex = matches[0];
    return true;
}

// The index i must be that of an existing node. Contents that are borrowed stay borrowed in the
// copy, so the file's bytes must outlive the new document as well.
InterDocument SubtreeDocument(const InterDocument& doc, size_t i) {
    InterDocument sub;
    sub.ulVersion = doc.ulVersion;
    sub.swpMain = doc.swpMain;
    sub.swpTree = doc.swpTree;
    sub.fattrsTree = doc.fattrsTree;
    sub.sPointSizeTree = doc.sPointSizeTree;
    const size_t end = doc.SubtreeEnd(i);
    sub.nodes.reserve(end - i);
    for (size_t j = i; j < end; ++j) {
        sub.nodes.push_back(doc.nodes[j]);
        // Levels are counted from the chosen node: a node at level 2 and its child at level 3
        // become 0 and 1.
        sub.nodes.back().lLevel = doc.nodes[j].lLevel - doc.nodes[i].lLevel;
    }
    sub.Link();
    return sub;
}

// ---- The code page ------------------------------------------------------------------------

CodePageText::CodePageText() : number_(PmQueryCodePage()), fUtf8_(number_ == PM_CP_UTF8) {
    // In UTF-8 the tables serve single bytes only. reverse_ stays empty and fAllExact_ stays
    // false, as the other methods branch on fUtf8_ before they would use them.
    if (fUtf8_) {
        // A byte alone is a character only below 0x80; the others go as whole sequences.
        std::fill(std::begin(direct_), std::end(direct_), static_cast<short>(-1));
        for (int b = 0; b < 256; ++b) {
            utf8_[b] = b < 0x80 ? std::string(1, static_cast<char>(b)) : "\xEF\xBF\xBD";
            shown_[b] = utf8_[b];
            exact_[b] = b < 0x80;
            if (b < 0x80) direct_[b] = static_cast<short>(b);
        }
        return;
    }
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        utf8_[b] = PmCodePageToUtf8(&ch, 1);
        std::string back;
        // A byte is exact when its character converts back to that one byte. The decoding below
        // also demands a single code point, because reverse_ holds one code point for each byte.
        exact_[b] = PmUtf8ToCodePageExact(utf8_[b], &back) && back.size() == 1 && back[0] == ch;
        char32_t c = 0;
        size_t cb = 0;
        if (exact_[b] && DecodeUtf8(utf8_[b], 0, &c, &cb) && cb == utf8_[b].size())
            reverse_.emplace_back(c, static_cast<unsigned char>(b));
        else
            exact_[b] = false;
    }
    // The glyphs that control bytes show give their bytes back, where the page has no other
    // byte of that character.
    std::sort(reverse_.begin(), reverse_.end());
    // Looks for the first pair with this code point, 0 being the lowest byte value. It needs
    // reverse_ sorted, which is why new glyphs wait in their own list until the loop is over.
    const auto taken = [this](char32_t c) {
        auto it = std::lower_bound(reverse_.begin(), reverse_.end(),
                                   std::make_pair(c, static_cast<unsigned char>(0)));
        return it != reverse_.end() && it->first == c;
    };
    std::vector<std::pair<char32_t, unsigned char>> glyphs;
    for (int b = 0; b < 256; ++b) {
        const char ch = static_cast<char>(b);
        shown_[b] = PmCodePageShownUtf8(&ch, 1);
        char32_t c = 0;
        size_t cb = 0;
        if (shown_[b] == utf8_[b] || !DecodeUtf8(shown_[b], 0, &c, &cb) || cb != shown_[b].size() ||
            taken(c)) {
            // A glyph that could not be turned back into its byte is not shown. The plain
            // character takes its place, so shown text can still be read back.
            shown_[b] = utf8_[b];
            continue;
        }
        glyphs.emplace_back(c, static_cast<unsigned char>(b));
    }
    reverse_.insert(reverse_.end(), glyphs.begin(), glyphs.end());
    std::sort(reverse_.begin(), reverse_.end());
    std::fill(std::begin(direct_), std::end(direct_), static_cast<short>(-1));
    // Code points below 0x800 are answered straight from this table. Higher ones, such as U+20AC,
    // are left to the binary search in ByteOfHigh.
    for (auto [c, b] : reverse_)
        if (c < 0x800) direct_[c] = b;
    fAllExact_ = std::all_of(std::begin(exact_), std::end(exact_), [](bool f) { return f; });
}

void CodePageText::AppendUtf8(std::string& out, std::string_view bytes) const {
    if (fUtf8_) {
        for (size_t i = 0; i < bytes.size();) {
            char32_t c = 0;
            size_t cb = 0;
            if (static_cast<unsigned char>(bytes[i]) < 0x80) {
                out.push_back(bytes[i++]);
            } else if (DecodeUtf8(bytes, i, &c, &cb)) {
                out.append(bytes.substr(i, cb));
                i += cb;
            } else {
                // One byte is replaced and the scan resumes at the next, so a valid character
                // after a bad byte is kept. A cut-off E2 82 gives two replacement characters.
                out.append("\xEF\xBF\xBD");
                ++i;
            }
        }
        return;
    }
    for (unsigned char b : bytes) {
        if (b < 0x80 && utf8_[b].size() == 1)
            out.push_back(static_cast<char>(b));
        else
            out.append(utf8_[b]);
    }
}

bool CodePageText::RoundTrips(std::string_view bytes) const {
    if (fUtf8_) return PmFindInvalidUtf8(bytes.data(), bytes.size()) == static_cast<size_t>(-1);
    // Saves the scan on pages where each of the 256 bytes comes back unchanged.
    if (fAllExact_) return true;
    for (unsigned char b : bytes)
        if (!exact_[b]) return false;
    return true;
}

// The index i must lie inside s. On failure *pc and *pcb are left untouched, so callers must test
// the result first.
bool CodePageText::DecodeUtf8(std::string_view s, size_t i, char32_t* pc, size_t* pcb) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    size_t cb;
    char32_t c;
    if (b0 < 0x80) {
        *pc = b0;
        *pcb = 1;
        return true;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        cb = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        cb = 3;
        c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        cb = 4;
        c = b0 & 0x07;
    } else {
        // Refuses continuation bytes 80 to BF standing first, C0 and C1, which could only begin
        // overlong forms, and F5 upwards, which would pass U+10FFFF.
        return false;
    }
    if (i + cb > s.size()) return false;
    // Each further byte adds six bits. E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
    for (size_t k = 1; k < cb; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((cb == 3 && c < 0x800) || (cb == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return false;
    *pc = c;
    *pcb = cb;
    return true;
}

bool CodePageText::AppendChar(std::string& out, char32_t c) const {
    unsigned char b = 0;
    // On a single-byte page this is the only way to succeed. In UTF-8 it takes the code points
    // below 0x80, so the encoding below starts at two bytes.
    if (ByteOf(c, &b)) {
        out.push_back(static_cast<char>(b));
        return true;
    }
    // Nothing has been appended yet when this returns false, so out is unchanged.
    if (!fUtf8_ || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    }
    // The last continuation byte is common to all three lengths. U+20AC gives E2 and 82 above and
    // AC here.
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    return true;
}

bool CodePageText::ByteOfHigh(char32_t c, unsigned char* pb) const {
    if (fUtf8_) return false;
    // Pairs sort by code point first, so searching with byte 0 lands on the first pair of c if
    // there is one.
    auto it = std::lower_bound(reverse_.begin(), reverse_.end(),
                               std::make_pair(c, static_cast<unsigned char>(0)));
    if (it == reverse_.end() || it->first != c) return false;
    *pb = it->second;
    return true;
}

// ---- Names ------------------------------------------------------------------------------------

const char* InterKindName(ULONG ulKind) {
    switch (ulKind) {
    case NK_DOCUMENT:
        return "document";
    case NK_BOOK:
        return "book";
    case NK_CHAPTER:
        return "chapter";
    case NK_SECTION:
        return "section";
    case NK_PAGE:
        return "page";
    case NK_ADDRBOOK:
        return "address book";
    case NK_TODOLIST:
        return "to-do list";
    case NK_LIST:
        return "list";
    }
    // Callers must expect a null pointer for a kind not listed above.
    return nullptr;
}

std::string InterDateText(const DateStamp& d) {
    // Only a date with all three parts zero counts as unset. A year alone still prints, as in
    // 1995-00-00.
    if (d.day == 0 && d.month == 0 && d.year == 0) return {};
    char sz[24];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u", d.year, d.month, d.day);
    return sz;
}
