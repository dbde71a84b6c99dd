// Entry lists from other programs: vCards into an address book, iCalendar VTODOs into a to-do
// list, CSV into an address book, a to-do list or a list (by its header).
#include "tools/formats/common.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Turns vCard, iCalendar and CSV text into a document with a root and one entry node. The first
// two formats share ReadContentLines, which yields unfolded name, parameter and value lines that
// ReadVCards and ReadIcs walk as small state machines; CSV goes through ReadCsv, and
// ReadCsvDocument picks the node kind from the header. All three readers collect PendingEntry
// records in UTF-8, each text with its place in the input, and end in MakeEntryDocument, which
// converts and encodes them. Run gives each import a fresh context and hands the document over
// only after success.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which the
// bytes of non-ASCII UTF-8 have where char is signed.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A date at the start of s: "YYYYMMDD..." or "YYYY-MM-DD..."; false for anything else.
bool LeadingDate(std::string_view s, DateStamp* pd) {
    std::string digits;
    for (size_t i = 0; i < s.size() && digits.size() < 8; ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i])))
            digits.push_back(s[i]);
        else if (s[i] != '-' || (i != 4 && i != 7))
            break;
    }
    if (digits.size() != 8) return false;
    const int y = std::atoi(digits.substr(0, 4).c_str());
    const int m = std::atoi(digits.substr(4, 2).c_str());
    const int d = std::atoi(digits.substr(6, 2).c_str());
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    pd->year = static_cast<USHORT>(y);
    pd->month = static_cast<UCHAR>(m);
    pd->day = static_cast<UCHAR>(d);
    return true;
}

// ---- Content lines (vCard and iCalendar) ---------------------------------------------------

struct ContentLine {
    InPlace where;
    std::string name;                                        // upper case, without its group
    std::vector<std::pair<std::string, std::string>> params; // names upper case
    std::string value;                                       // as written (not unescaped)
    // Where the value's bytes stand in the file: the physical lines it was joined from (after
    // folds and quoted-printable soft breaks), each with the value offset it starts at.
    std::vector<std::pair<size_t, InPlace>> pieces;

    // The file's line and column of byte off of the value.
    InPlace At(size_t off) const {
        if (pieces.empty()) return where;
        auto it = std::upper_bound(
            pieces.begin(), pieces.end(), off,
            [](size_t o, const std::pair<size_t, InPlace>& p) { return o < p.first; });
        if (it != pieces.begin()) --it;
        InPlace at = it->second;
        for (size_t i = it->first; i < off && i < value.size(); ++i)
            if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) at.column++;
        return at;
    }
    std::string Param(std::string_view key) const {
        for (const auto& p : params)
            if (p.first == key) return p.second;
        return {};
    }
    bool HasType(std::string_view type) const {
        for (const auto& p : params) {
            // TYPE=home,voice (vCard 3 and 4) or a bare HOME (vCard 2.1)
            if (p.first == "TYPE") {
                for (std::string_view rest = p.second; !rest.empty();) {
                    size_t comma = rest.find(',');
                    if (Upper(rest.substr(0, comma)) == type) return true;
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            }
            if (p.second.empty() && p.first == type) return true;
        }
        return false;
    }
};

// Unfolds and splits the lines; false (with the context failed) for a line without a colon.
// With pFixed (lines held in another line's value) every place is *pFixed.
bool ReadContentLines(std::string_view input, ImportContext& ctx, std::vector<ContentLine>* pLines,
                      const InPlace* pFixed = nullptr) {
    if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    unsigned long lineNo = 0;
    size_t pos = 0;
    for (size_t cLogical = 0; pos < input.size(); ++cLogical) {
        if ((cLogical & 1023) == 0 && !pFixed && ctx.Stopping(lineNo)) return false;
        // One logical line: physical lines joined where the next begins with a space or tab,
        // and, for quoted-printable values, where a line ends with '='. Each piece keeps the
        // place of its first byte.
        std::string logical;
        std::vector<std::pair<size_t, InPlace>> pieces;
        const unsigned long first = lineNo + 1;
        bool fQp = false;
        unsigned long column = 1;
        while (pos < input.size()) {
            size_t nl = input.find('\n', pos);
            const size_t end = nl == std::string_view::npos ? input.size() : nl;
            std::string_view phys = input.substr(pos, end - pos);
            // CR LF, LF, and the CR CR LF that some phones write.
            while (!phys.empty() && phys.back() == '\r')
                phys.remove_suffix(1);
            lineNo++;
            pos = nl == std::string_view::npos ? input.size() : nl + 1;
            pieces.emplace_back(logical.size(), InPlace{lineNo, column});
            if (logical.empty() && first == lineNo) {
                logical.assign(phys);
                // Quoted-printable is a parameter: it stands before the value's colon.
                fQp = Upper(logical.substr(0, logical.find(':'))).find("QUOTED-PRINTABLE") !=
                      std::string::npos;
            } else {
                logical.append(phys);
            }
            column = 1;
            const bool fSoftBreak = fQp && !logical.empty() && logical.back() == '=';
            if (fSoftBreak) {
                logical.pop_back();
                continue;
            }
            if (pos < input.size() && (input[pos] == ' ' || input[pos] == '\t')) {
                pos++; // the fold's own space
                column = 2;
                continue;
            }
            break;
        }
        if (Trim(logical).empty()) continue;
        // name *(";" param) ":" value, with quoted parameter values
        ContentLine cl;
        cl.where = pFixed ? *pFixed : InPlace{first, 1};
        size_t i = 0;
        const auto token = [&](const char* pszStops) {
            const size_t start = i;
            while (i < logical.size() && !std::strchr(pszStops, logical[i]))
                i++;
            return logical.substr(start, i - start);
        };
        std::string name = Upper(token(";:"));
        const size_t dot = name.find('.');
        if (dot != std::string::npos) name = name.substr(dot + 1);
        cl.name = name;
        while (i < logical.size() && logical[i] == ';') {
            i++;
            std::string key = Upper(token("=;:"));
            std::string value;
            if (i < logical.size() && logical[i] == '=') {
                i++;
                if (i < logical.size() && logical[i] == '"') {
                    i++;
                    value = token("\"");
                    if (i < logical.size()) i++;
                } else {
                    value = token(";:");
                }
            }
            cl.params.emplace_back(std::move(key), std::move(value));
        }
        if (i >= logical.size() || logical[i] != ':' || cl.name.empty()) {
            ctx.Fail(cl.where, "a line of the form NAME:value was expected here");
            return false;
        }
        cl.value = logical.substr(i + 1);
        // The pieces as offsets of the value: the one it starts in begins where it does.
        if (!pFixed) {
            const size_t valueOff = i + 1;
            cl.value = logical;
            cl.pieces = pieces;
            const InPlace valueAt = cl.At(valueOff);
            cl.value = logical.substr(valueOff);
            std::vector<std::pair<size_t, InPlace>> valuePieces{{0, valueAt}};
            for (const auto& piece : pieces)
                if (piece.first > valueOff)
                    valuePieces.emplace_back(piece.first - valueOff, piece.second);
            cl.pieces = std::move(valuePieces);
        }
        pLines->push_back(std::move(cl));
    }
    return true;
}

// A TEXT value: \n, \, \; \\ unescaped; quoted-printable decoded where the line says so.
std::string Unescape(const ContentLine& cl) {
    std::string v = cl.value;
    if (Upper(cl.Param("ENCODING")) == "QUOTED-PRINTABLE") {
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            // Two characters must follow the '='. A '=' without two hex digits after it is kept as
            // it stands rather than refused.
            if (v[i] == '=' && i + 2 < v.size() &&
                std::isxdigit(static_cast<unsigned char>(v[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(v[i + 2]))) {
                out.push_back(
                    static_cast<char>(std::strtol(v.substr(i + 1, 2).c_str(), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(v[i]);
            }
        }
        v = out;
    }
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        // A backslash followed by any character but n or N yields that character, which covers the
        // comma, semicolon and backslash. One at the very end has nothing to escape and is kept.
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char c = v[++i];
            out.push_back(c == 'n' || c == 'N' ? '\n' : c);
        } else {
            out.push_back(v[i]);
        }
    }
    return out;
}

// The components of a structured value (N, ADR), split at unescaped semicolons.
std::vector<std::string> Components(const ContentLine& cl) {
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < cl.value.size(); ++i) {
        if (cl.value[i] == '\\' && i + 1 < cl.value.size()) {
            // The backslash is copied along with its character because Unescape runs on each part
            // afterwards and still has to see the pair.
            parts.back().push_back(cl.value[i]);
            parts.back().push_back(cl.value[++i]);
        } else if (cl.value[i] == ';') {
            parts.emplace_back();
        } else {
            parts.back().push_back(cl.value[i]);
        }
    }
    for (std::string& p : parts) {
        // Unescape takes its encoding from the parameters, so each part is wrapped in a line of
        // its own that carries them.
        ContentLine one;
        one.value = p;
        one.params = cl.params;
        p = Unescape(one);
    }
    return parts;
}

bool Latin1Charset(const std::string& charset) {
    return charset == "ISO-8859-1" || charset == "LATIN1" || charset == "WINDOWS-1252";
}

// Refuses the first character of the value that is not valid or that the code page lacks,
// at the line and column where it stands in the file (a quoted-printable "=XX" at its '=').
bool CheckValue(const ContentLine& cl, ImportContext& ctx, bool fLatin1 = false) {
    const bool fQp = Upper(cl.Param("ENCODING")) == "QUOTED-PRINTABLE";
    std::string utf8;
    std::vector<size_t> from; // the value offset of each byte of utf8
    const std::string& v = cl.value;
    for (size_t i = 0; i < v.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(v[i]);
        const size_t at = i;
        if (fQp && b == '=' && i + 2 < v.size() &&
            std::isxdigit(static_cast<unsigned char>(v[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(v[i + 2]))) {
            b = static_cast<unsigned char>(std::strtol(v.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        if (fLatin1)
            AppendUtf8(utf8, b);
        else
            utf8.push_back(static_cast<char>(b));
        from.resize(utf8.size(), at);
    }
    return ctx.CheckText(utf8, [&](size_t k) { return cl.At(from[k]); });
}

// A value in a charset other than UTF-8 (vCard 2.1): Latin-1 is taken, others refused.
bool TextOf(const ContentLine& cl, ImportContext& ctx, std::string* pUtf8, std::string raw) {
    const std::string charset = Upper(cl.Param("CHARSET"));
    if (charset.empty() || charset == "UTF-8" || charset == "US-ASCII") {
        if (!CheckValue(cl, ctx)) return false;
        *pUtf8 = std::move(raw);
        return true;
    }
    if (Latin1Charset(charset)) {
        if (!CheckValue(cl, ctx, true)) return false;
        pUtf8->clear();
        for (unsigned char b : raw)
            AppendUtf8(*pUtf8, b);
        return true;
    }
    ctx.Fail(cl.where,
             "the character set " + charset + " is not known here (UTF-8 and ISO-8859-1 are)");
    return false;
}

void AddNoteLine(std::string& notes, const std::string& line) {
    if (!notes.empty()) notes.push_back('\n');
    notes += line;
}

// %XX of a parameter value of our own back to its bytes.
std::string PercentDecoded(std::string_view s) {
    const auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The order of this list decides, not the order in the input: TYPE=voice,home gives " (Home)". The
// leading space lets callers put the label straight after a word, and no known type gives an empty
// string.
std::string TypeLabel(const ContentLine& cl) {
    for (const char* psz : {"HOME", "WORK", "CELL", "FAX", "PAGER", "VOICE"})
        if (cl.HasType(psz)) {
            std::string s = Lower(psz);
            s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
            return " (" + s + ")";
        }
    return {};
}

// ---- Building an entry node ------------------------------------------------------------------

// An entry whose texts are still UTF-8, with where each came from.
struct PendingEntry {
    std::array<std::string, 6> text;
    std::array<InPlace, 6> where;
    DateStamp date[3] = {};
    ULONG ulDone = 0;
};

bool MakeEntryDocument(ImportContext& ctx, ULONG ulKind, const std::string& nodeNameUtf8,
                       std::vector<PendingEntry>& pending, const std::string titlesUtf8[2],
                       InterDocument* pDoc) {
    std::string rootName, nodeName;
    if (!ctx.ToCodePage(ctx.Options().rootName, {}, &rootName) ||
        !ctx.ToCodePage(nodeNameUtf8, {}, &nodeName))
        return false;
    std::vector<std::array<std::string, 6>> texts(pending.size());
    std::vector<EntryFields> entries(pending.size());
    for (size_t k = 0; k < pending.size(); ++k) {
        for (int i = 0; i < EntryTextCount(ulKind); ++i) {
            const size_t u = static_cast<size_t>(i);
            if (!ctx.EntryText(pending[k].text[u], pending[k].where[u], &texts[k][u])) return false;
            entries[k].text[i] = texts[k][u];
        }
        std::copy(std::begin(pending[k].date), std::end(pending[k].date), entries[k].date);
        entries[k].ulDone = pending[k].ulDone;
    }
    std::string titles[2];
    if (ulKind == NK_LIST)
        for (int i = 0; i < 2; ++i)
            if (!ctx.EntryText(titlesUtf8[i], {1, 1}, &titles[i])) return false;
    pDoc->nodes.push_back(ctx.NewNode(NK_DOCUMENT, 0, rootName));
    pDoc->nodes.push_back(ctx.NewNode(ulKind, 1, nodeName));
    const std::vector<BYTE> blob = EncodeBlob(ulKind, entries, titles[0], titles[1]);
    ctx.SetContent(pDoc->nodes.back(),
                   std::string(reinterpret_cast<const char*>(blob.data()), blob.size()),
                   static_cast<ULONG>(entries.size()));
    FinishImport(pDoc);
    return true;
}

// ---- vCard
// ---------------------------------------------------------------------------------------

// A TEL that our export wrote: the area code and the extension stand in parameters of our
// own besides the number "AREA PHONE ext. EXT", which gives the phone number between them.
// False for any other TEL (and for one whose number does not read so).
bool SplitOwnPhone(const ContentLine& cl, const std::string& number, PendingEntry* pEntry,
                   ImportContext&) {
    bool fArea = false, fExt = false;
    std::string area, ext;
    for (const auto& p : cl.params) {
        if (p.first == "X-TAVELIN-AREA") {
            area = PercentDecoded(p.second);
            fArea = true;
        } else if (p.first == "X-TAVELIN-EXT") {
            ext = PercentDecoded(p.second);
            fExt = true;
        }
    }
    if ((!fArea && !fExt) || !cl.Param("CHARSET").empty()) return false;
    std::string phone = number;
    if (!area.empty()) {
        if (phone == area)
            phone.clear();
        else if (phone.rfind(area + " ", 0) == 0)
            phone = phone.substr(area.size() + 1);
        else
            return false;
    }
    if (!ext.empty()) {
        const std::string tail = (phone == "ext. " + ext) ? phone : " ext. " + ext;
        if (phone.size() < tail.size() ||
            phone.compare(phone.size() - tail.size(), tail.size(), tail) != 0)
            return false;
        phone.resize(phone.size() - tail.size());
    }
    pEntry->text[ADDR_AREACODE] = area;
    pEntry->text[ADDR_PHONE] = phone;
    pEntry->text[ADDR_EXT] = ext;
    pEntry->where[ADDR_AREACODE] = pEntry->where[ADDR_EXT] = cl.where;
    return true;
}

// A card being read, and the cards embedded in it (a vCard 2.1 AGENT), which become entries
// of their own after it.
struct CardState {
    PendingEntry e;
    bool fPhone = false, fAddress = false;
    std::string fullName, structuredName;
    InPlace nameAt, cardAt;
    std::vector<PendingEntry> agents;
};

constexpr size_t kMaxCardDepth = 8;

// The structured name "prefix given additional family suffix".
std::string JoinedName(const ContentLine& cl) {
    // family; given; additional; prefixes; suffixes
    std::vector<std::string> c = Components(cl);
    c.resize(5);
    std::string joined;
    for (const std::string* p : {&c[3], &c[1], &c[2], &c[0], &c[4]})
        if (!p->empty()) joined += (joined.empty() ? "" : " ") + *p;
    return joined;
}

// The phone and address fields have no place for what kind of number or address they hold:
// a type the card gives (a fax number, a work address) goes into the notes beside them, so
// that a fax is not taken for the number to call. Voice is what a phone number is anyway.
void NoteFieldType(const ContentLine& cl, const std::string& field, PendingEntry& e) {
    const std::string label = TypeLabel(cl);
    if (label.empty() || label == " (Voice)") return;
    AddNoteLine(e.text[ADDR_NOTES], field + " type: " + label.substr(2, label.size() - 3));
}

// One property of a card into its entry; false after a failure.
bool ReadCardLine(const ContentLine& cl, ImportContext& ctx, CardState& card) {
    PendingEntry& e = card.e;
    std::string text;
    if (cl.name == "FN" && !card.fullName.empty()) {
        if (!TextOf(cl, ctx, &text, Unescape(cl))) return false;
        AddNoteLine(e.text[ADDR_NOTES], "Other name: " + text);
    } else if (cl.name == "N" && !card.structuredName.empty()) {
        if (!TextOf(cl, ctx, &text, JoinedName(cl))) return false;
        AddNoteLine(e.text[ADDR_NOTES], "Other name: " + text);
    } else if (cl.name == "FN") {
        if (!TextOf(cl, ctx, &card.fullName, Unescape(cl))) return false;
        card.nameAt = cl.At(0);
    } else if (cl.name == "N") {
        if (!TextOf(cl, ctx, &card.structuredName, JoinedName(cl))) return false;
        if (card.fullName.empty()) card.nameAt = cl.At(0);
    } else if (cl.name == "TEL") {
        std::string number = Unescape(cl);
        if (Lower(number.substr(0, 4)) == "tel:") number = number.substr(4);
        if (!card.fPhone && SplitOwnPhone(cl, number, &e, ctx)) {
            if (!CheckValue(cl, ctx)) return false;
            e.where[ADDR_PHONE] = cl.At(0);
            card.fPhone = true;
            return true;
        }
        if (!TextOf(cl, ctx, &text, number)) return false;
        if (!card.fPhone) {
            e.text[ADDR_PHONE] = text;
            e.where[ADDR_PHONE] = cl.At(0);
            card.fPhone = true;
            NoteFieldType(cl, "Phone", e);
        } else {
            AddNoteLine(e.text[ADDR_NOTES], "Phone" + TypeLabel(cl) + ": " + text);
        }
    } else if (cl.name == "ADR") {
        // post office box; extended; street; locality; region; postal code; country
        std::vector<std::string> c = Components(cl);
        c.resize(7);
        std::string joined;
        const std::string cityLine =
            c[5].empty() ? c[3] : (c[3].empty() ? c[5] : c[5] + " " + c[3]);
        for (const std::string& part : {c[0], c[1], c[2], cityLine, c[4], c[6]})
            if (!part.empty()) joined += (joined.empty() ? "" : "\n") + part;
        if (!TextOf(cl, ctx, &text, joined)) return false;
        if (!card.fAddress) {
            e.text[ADDR_ADDRESS] = text;
            e.where[ADDR_ADDRESS] = cl.At(0);
            card.fAddress = true;
            NoteFieldType(cl, "Address", e);
        } else {
            AddNoteLine(e.text[ADDR_NOTES], "Address" + TypeLabel(cl) + ": " + text);
        }
    } else if (cl.name == "NOTE") {
        if (!TextOf(cl, ctx, &text, Unescape(cl))) return false;
        AddNoteLine(e.text[ADDR_NOTES], text);
        e.where[ADDR_NOTES] = cl.At(0);
    } else if (cl.name == "REV") {
        LeadingDate(cl.value, &e.date[ADDR_DATE]);
    } else {
        static const struct {
            const char* pszName;
            const char* pszLabel;
        } aLabels[] = {{"EMAIL", "Email"},       {"ORG", "Organisation"},
                       {"TITLE", "Title"},       {"ROLE", "Role"},
                       {"URL", "Web"},           {"BDAY", "Birthday"},
                       {"NICKNAME", "Nickname"}, {"ANNIVERSARY", "Anniversary"},
                       {"IMPP", "Messaging"},    {"GENDER", "Gender"},
                       {"LANG", "Language"},     {"CATEGORIES", "Categories"},
                       {"LABEL", "Label"},       {"UID", "UID"},
                       {"SOURCE", "Source"},     {"KIND", "Kind"},
                       {"TZ", "Time zone"},      {"GEO", "Position"},
                       {"MEMBER", "Member"},     {"RELATED", "Related"},
                       {"FBURL", "Free/busy"},   {"CALURI", "Calendar"},
                       {"KEY", "Key"},           {"AGENT", "Agent"}};
        // An individual is what every entry is.
        if (cl.name == "KIND" && Lower(Trim(cl.value)) == "individual") return true;
        for (const auto& l : aLabels)
            if (cl.name == l.pszName) {
                std::string v = Unescape(cl);
                if (cl.name == "ORG") std::replace(v.begin(), v.end(), ';', ',');
                if (!TextOf(cl, ctx, &text, v)) return false;
                AddNoteLine(e.text[ADDR_NOTES],
                            std::string(l.pszLabel) + TypeLabel(cl) + ": " + text);
                return true;
            }
        if (cl.name != "VERSION" && cl.name != "PRODID")
            ctx.Note("vCard properties this address book has no place for (such as " + cl.name +
                     ") were left out");
    }
    return true;
}

// The entry of a card whose END has been read.
PendingEntry FinishedCard(CardState& card) {
    PendingEntry e = card.e;
    e.text[ADDR_NAME] = !card.fullName.empty() ? card.fullName : card.structuredName;
    e.where[ADDR_NAME] = card.nameAt;
    // Parts of the structured name (a prefix, a suffix, additional names) that the full name
    // does not show stay beside it.
    if (!card.fullName.empty() && !card.structuredName.empty() &&
        card.structuredName != card.fullName)
        AddNoteLine(e.text[ADDR_NOTES], "Name: " + card.structuredName);
    return e;
}

bool ReadVCards(std::string_view input, ImportContext& ctx, InterDocument* pDoc) {
    // The file's lines, and above them the lines held in an AGENT's value being read, each
    // with the next to read.
    std::vector<std::pair<std::vector<ContentLine>, size_t>> sources(1);
    if (!ReadContentLines(input, ctx, &sources[0].first)) return false;
    std::vector<PendingEntry> pending;
    std::vector<CardState> cards; // the card being read last, the cards it is embedded in before
    // An AGENT whose card follows: in vCard 2.1 on the next lines, in 3.0 in its value (which
    // is then read as lines of its own, every place that of the value).
    bool fAgentNext = false;
    while (!sources.empty()) {
        if (sources.back().second >= sources.back().first.size()) {
            sources.pop_back();
            continue;
        }
        const ContentLine cl = sources.back().first[sources.back().second++];
        const bool fAgentBefore = fAgentNext;
        fAgentNext = false;
        if (cl.name == "BEGIN" && Upper(cl.value) == "VCARD") {
            if (!cards.empty() && !fAgentBefore) {
                ctx.Fail(cl.where, "a vCard begins inside another (END:VCARD is missing)");
                return false;
            }
            if (cards.size() >= kMaxCardDepth) {
                ctx.Fail(cl.where, "vCards are embedded too deeply (AGENT in AGENT)");
                return false;
            }
            CardState card;
            card.e.date[ADDR_DATE] = ctx.Today();
            card.cardAt = card.nameAt = cl.where;
            for (InPlace& w : card.e.where)
                w = cl.where;
            cards.push_back(std::move(card));
            continue;
        }
        if (cards.empty()) {
            ctx.Fail(cl.where, "BEGIN:VCARD was expected here");
            return false;
        }
        if (cl.name == "END") {
            CardState card = std::move(cards.back());
            cards.pop_back();
            PendingEntry e = FinishedCard(card);
            std::vector<PendingEntry>& into = cards.empty() ? pending : cards.back().agents;
            if (!cards.empty())
                AddNoteLine(cards.back().e.text[ADDR_NOTES],
                            "Agent: " + (e.text[ADDR_NAME].empty() ? std::string("(no name)")
                                                                   : e.text[ADDR_NAME]));
            into.push_back(std::move(e));
            for (PendingEntry& a : card.agents)
                into.push_back(std::move(a));
            continue;
        }
        if (cl.name == "AGENT") {
            const std::string value = Unescape(cl);
            if (Trim(value).empty()) {
                fAgentNext = true;
                continue;
            }
            if (Upper(value.substr(0, 11)) == "BEGIN:VCARD") {
                const InPlace at = cl.At(0);
                if (sources.size() >= kMaxCardDepth) {
                    ctx.Fail(at, "vCards are embedded too deeply (AGENT in AGENT)");
                    return false;
                }
                std::vector<ContentLine> inner;
                if (!ReadContentLines(value, ctx, &inner, &at)) return false;
                sources.emplace_back(std::move(inner), 0);
                fAgentNext = true;
                continue;
            }
        }
        if (!ReadCardLine(cl, ctx, cards.back())) return false;
    }
    if (!cards.empty()) {
        ctx.Fail(cards.front().cardAt, "this vCard has no END:VCARD");
        return false;
    }
    if (pending.empty()) {
        ctx.Fail({1, 1}, "the file holds no vCard (BEGIN:VCARD)");
        return false;
    }
    const std::string noTitles[2];
    return MakeEntryDocument(ctx, NK_ADDRBOOK, ctx.Options().rootName, pending, noTitles, pDoc);
}

// ---- iCalendar
// -------------------------------------------------------------------------------------

// Task properties kept in the task's text, a line each after its label.
const char* IcsLabel(const std::string& name) {
    static const struct {
        const char* pszName;
        const char* pszLabel;
    } aLabels[] = {{"RRULE", "Repeats"},         {"CATEGORIES", "Categories"},
                   {"LOCATION", "Location"},     {"URL", "Web"},
                   {"RELATED-TO", "Related to"}, {"CLASS", "Class"},
                   {"COMMENT", "Comment"},       {"CONTACT", "Contact"},
                   {"GEO", "Position"},          {"RESOURCES", "Resources"},
                   {"RDATE", "Repeats on"},      {"EXDATE", "Except on"},
                   {"DURATION", "Duration"},     {"ATTACH", "Attachment"}};
    for (const auto& l : aLabels)
        if (name == l.pszName) return l.pszLabel;
    return nullptr;
}

// Properties that say nothing a user wrote: stamps and sequence numbers of the calendar's own
// bookkeeping, the UID (the export makes its own), and what a task's fields hold already.
bool IcsNoise(const std::string& name) {
    for (const char* psz : {"UID", "DTSTAMP", "SEQUENCE", "LAST-MODIFIED", "SUMMARY", "DESCRIPTION",
                            "DUE", "COMPLETED", "CREATED", "DTSTART", "STATUS", "PERCENT-COMPLETE",
                            "PRIORITY", "ATTENDEE", "ORGANIZER"})
        if (name == psz) return true;
    return false;
}

// A date-time value as YYYY-MM-DD when it begins with a date, else as written.
std::string DateOrValue(const std::string& value) {
    DateStamp d = {};
    if (!LeadingDate(value, &d)) return value;
    return InterDateText(d);
}

bool ReadIcs(std::string_view input, ImportContext& ctx, InterDocument* pDoc) {
    std::vector<ContentLine> lines;
    if (!ReadContentLines(input, ctx, &lines)) return false;
    std::vector<PendingEntry> pending;
    PendingEntry e;
    std::vector<std::string> open; // the components we are inside
    std::string listName = ctx.Options().rootName, description, status, start;
    std::vector<std::string> kept; // "Label: value" lines the task keeps of what has no field
    bool fCalendar = false, fCreated = false, fCreatedGiven = false, fCompleted = false;
    unsigned long cOther = 0;
    for (const ContentLine& cl : lines) {
        if (cl.name == "BEGIN") {
            const std::string comp = Upper(cl.value);
            if (open.empty() && comp != "VCALENDAR") {
                ctx.Fail(cl.where, "BEGIN:VCALENDAR was expected here");
                return false;
            }
            if (open.size() > 32) {
                ctx.Fail(cl.where, "components are nested too deeply");
                return false;
            }
            open.push_back(comp);
            if (comp == "VCALENDAR") fCalendar = true;
            if (comp == "VTODO") {
                e = PendingEntry{};
                for (InPlace& w : e.where)
                    w = cl.where;
                description.clear();
                status.clear();
                start.clear();
                kept.clear();
                fCreated = fCreatedGiven = fCompleted = false;
            } else if (open.size() == 2 && comp != "VTIMEZONE") {
                cOther++;
            }
            continue;
        }
        if (cl.name == "END") {
            const std::string comp = Upper(cl.value);
            if (open.empty() || open.back() != comp) {
                ctx.Fail(cl.where,
                         "END:" + comp + " does not close " +
                             (open.empty() ? std::string("anything") : "BEGIN:" + open.back()));
                return false;
            }
            open.pop_back();
            if (comp == "VTODO") {
                if (!description.empty())
                    e.text[TODO_TASK] += (e.text[TODO_TASK].empty() ? "" : "\n") + description;
                // The start of a task that says when it was created is kept in its text.
                if (fCreatedGiven && !start.empty()) kept.insert(kept.begin(), "Start: " + start);
                if (!status.empty() && status != "COMPLETED" && status != "NEEDS-ACTION")
                    kept.insert(kept.begin(), "Status: " + Lower(status));
                for (const std::string& line : kept)
                    AddNoteLine(e.text[TODO_TASK], line);
                if (!fCreated) e.date[TODO_ENTRYDATE] = ctx.Today();
                // A cancelled task is over as a completed one is; its text says which.
                e.ulDone = (status == "COMPLETED" || status == "CANCELLED" ||
                            (status.empty() && fCompleted))
                               ? 1
                               : 0;
                pending.push_back(e);
            }
            continue;
        }
        if (open.empty()) {
            ctx.Fail(cl.where, "BEGIN:VCALENDAR was expected here");
            return false;
        }
        if (open.size() == 1 && cl.name == "X-WR-CALNAME") {
            listName = Unescape(cl);
            continue;
        }
        // A task's reminder: when it goes off is kept with the task.
        if (open.back() == "VALARM" && open.size() >= 3 && open[open.size() - 2] == "VTODO") {
            if (cl.name == "TRIGGER") {
                if (!CheckValue(cl, ctx)) return false;
                kept.push_back("Reminder: " + DateOrValue(Unescape(cl)));
            } else if (cl.name != "ACTION" && cl.name != "DESCRIPTION" && cl.name != "UID") {
                ctx.Note("reminder properties this to-do list has no place for (such as " +
                         cl.name + ") were left out");
            }
            continue;
        }
        if (open.back() != "VTODO") {
            if (std::find(open.begin(), open.end(), "VTODO") != open.end())
                ctx.Note("parts of tasks this to-do list has no place for (such as " + open.back() +
                         ") were left out");
            continue;
        }
        std::string text = Unescape(cl);
        const bool fKept = cl.name == "SUMMARY" || cl.name == "DESCRIPTION" ||
                           cl.name == "ATTENDEE" || cl.name == "ORGANIZER" || IcsLabel(cl.name);
        if (fKept && !CheckValue(cl, ctx)) return false;
        if (cl.name == "SUMMARY" && !e.text[TODO_TASK].empty()) {
            kept.push_back("Summary: " + text);
        } else if (cl.name == "SUMMARY") {
            e.text[TODO_TASK] = text;
            e.where[TODO_TASK] = cl.At(0);
        } else if (cl.name == "DESCRIPTION") {
            description += (description.empty() ? "" : "\n") + text;
        } else if (cl.name == "DUE") {
            LeadingDate(cl.value, &e.date[TODO_TARGETDATE]);
        } else if (cl.name == "COMPLETED") {
            fCompleted = LeadingDate(cl.value, &e.date[TODO_DONEDATE]);
        } else if (cl.name == "CREATED") {
            fCreatedGiven = fCreated = LeadingDate(cl.value, &e.date[TODO_ENTRYDATE]) || fCreated;
        } else if (cl.name == "DTSTART") {
            start = DateOrValue(cl.value);
            if (!fCreatedGiven)
                fCreated = LeadingDate(cl.value, &e.date[TODO_ENTRYDATE]) || fCreated;
        } else if (cl.name == "STATUS") {
            status = Upper(Trim(cl.value));
        } else if (cl.name == "PERCENT-COMPLETE") {
            const std::string percent(Trim(cl.value));
            if (percent == "100" && status.empty()) status = "COMPLETED";
            if (percent != "100" && percent != "0" && !percent.empty())
                kept.push_back("Percent complete: " + percent);
        } else if (cl.name == "PRIORITY") {
            if (Trim(cl.value) != "0" && !Trim(cl.value).empty())
                kept.push_back("Priority: " + std::string(Trim(cl.value)));
        } else if (cl.name == "ATTENDEE" || cl.name == "ORGANIZER") {
            std::string who = cl.value;
            if (Lower(who.substr(0, 7)) == "mailto:") who = who.substr(7);
            const std::string cn = cl.Param("CN");
            if (!cn.empty()) who = cn + " <" + who + ">";
            kept.push_back((cl.name == "ATTENDEE" ? "Attendee: " : "Organiser: ") + who);
        } else if (const char* pszLabel = IcsLabel(cl.name)) {
            kept.push_back(std::string(pszLabel) + ": " + text);
        } else if (!IcsNoise(cl.name)) {
            ctx.Note("task properties this to-do list has no place for (such as " + cl.name +
                     ") were left out");
        }
    }
    if (!open.empty()) {
        ctx.Fail({static_cast<unsigned long>(lines.empty() ? 1 : lines.back().where.line), 1},
                 "END:" + open.back() + " is missing");
        return false;
    }
    if (!fCalendar) {
        ctx.Fail({1, 1}, "the file holds no calendar (BEGIN:VCALENDAR)");
        return false;
    }
    if (cOther)
        ctx.Note(std::to_string(cOther) +
                 " calendar items other than tasks (events, journal entries) were left out");
    const std::string noTitles[2];
    return MakeEntryDocument(ctx, NK_TODOLIST, listName, pending, noTitles, pDoc);
}

// ---- CSV
// ---------------------------------------------------------------------------------------------

struct CsvField {
    std::string text;
    InPlace where;
};

// RFC 4180 records; the separator is a comma, or the semicolon or tab that the header uses
// where it has no comma.
bool ReadCsv(std::string_view input, ImportContext& ctx,
             std::vector<std::vector<CsvField>>* pRecords) {
    if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
    // The header's separators outside its quoted fields (a title may hold any of them, and
    // line breaks too).
    bool fComma = false, fSemicolon = false, fTab = false, fQuoted = false;
    for (size_t k = 0; k < input.size() && (fQuoted || input[k] != '\n'); ++k) {
        if (input[k] == '"') fQuoted = !fQuoted;
        if (fQuoted) continue;
        fComma |= input[k] == ',';
        fSemicolon |= input[k] == ';';
        fTab |= input[k] == '\t';
    }
    char sep = ',';
    if (!fComma) {
        if (fSemicolon)
            sep = ';';
        else if (fTab)
            sep = '\t';
    }
    InPlace at{1, 1};
    size_t i = 0;
    const auto advance = [&](char c) {
        if (c == '\n') {
            at.line++;
            at.column = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            at.column++;
        }
        i++;
    };
    std::vector<CsvField> record;
    while (i < input.size()) {
        if (record.empty() && (pRecords->size() & 1023) == 0 && ctx.Stopping(at.line)) return false;
        CsvField field;
        field.where = at;
        if (input[i] == '"') {
            const InPlace quoteAt = at;
            advance(input[i]);
            bool fClosed = false;
            while (i < input.size()) {
                if (input[i] == '"') {
                    if (i + 1 < input.size() && input[i + 1] == '"') {
                        field.text.push_back('"');
                        advance('"');
                        advance('"');
                        continue;
                    }
                    advance('"');
                    fClosed = true;
                    break;
                }
                field.text.push_back(input[i]);
                advance(input[i]);
            }
            if (!fClosed) {
                ctx.Fail(quoteAt, "this quoted field has no closing quote");
                return false;
            }
            if (i < input.size() && input[i] != sep && input[i] != '\n' && input[i] != '\r') {
                ctx.Fail(at, "a quoted field must end at a separator or the end of the line");
                return false;
            }
        } else {
            while (i < input.size() && input[i] != sep && input[i] != '\n' && input[i] != '\r') {
                field.text.push_back(input[i]);
                advance(input[i]);
            }
        }
        record.push_back(std::move(field));
        if (i < input.size() && input[i] == sep) {
            advance(sep);
            if (i == input.size()) record.push_back({std::string(), at});
            continue;
        }
        if (i < input.size() && input[i] == '\r') advance('\r');
        if (i < input.size() && input[i] == '\n') advance('\n');
        pRecords->push_back(std::move(record));
        record.clear();
    }
    if (!record.empty()) pRecords->push_back(std::move(record));
    return true;
}

// Stricter than LeadingDate: the length must be 8 or 10, so "20240517" and "2024-05-17" pass but
// "2024-05-17 10:00" is refused, not cut short. An empty cell is valid and gives a zeroed date,
// which callers keep apart from a missing column.
bool CsvDate(ImportContext& ctx, const CsvField& f, DateStamp* pd) {
    const std::string_view t = Trim(f.text);
    *pd = {};
    if (t.empty()) return true;
    if (t.size() >= 8 && LeadingDate(t, pd) && (t.size() == 8 || t.size() == 10)) return true;
    ctx.Fail(f.where, "\"" + std::string(t) + "\" is not a date (YYYY-MM-DD)");
    return false;
}

// Case and surrounding blanks don't matter. Anything not listed, an empty cell included, means not
// done and is no error.
bool CsvDone(std::string_view s) {
    const std::string t = Lower(Trim(s));
    return t == "yes" || t == "x" || t == "true" || t == "1" || t == "done" || t == "\xE2\x9C\x93";
}

bool ReadCsvDocument(std::string_view input, ImportContext& ctx, InterDocument* pDoc) {
    std::vector<std::vector<CsvField>> records;
    if (!ReadCsv(input, ctx, &records)) return false;
    // Blank lines are no records.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const std::vector<CsvField>& r) {
                                     return r.size() == 1 && r[0].text.empty();
                                 }),
                  records.end());
    if (records.empty()) {
        ctx.Fail({1, 1}, "the file holds no header line");
        return false;
    }
    const std::vector<CsvField>& header = records[0];
    std::vector<std::string> names;
    for (const CsvField& f : header)
        names.push_back(Lower(Trim(f.text)));
    const auto column = [&](std::initializer_list<const char*> aliases) -> long {
        for (const char* psz : aliases)
            for (size_t c = 0; c < names.size(); ++c)
                if (names[c] == psz) return static_cast<long>(c);
        return -1;
    };
    for (size_t r = 1; r < records.size(); ++r)
        if (records[r].size() > header.size()) {
            ctx.Fail(records[r][header.size()].where,
                     "this line has " + std::to_string(records[r].size()) +
                         " fields; the header has " + std::to_string(header.size()));
            return false;
        }
    const auto field = [&](size_t r, long c) -> CsvField {
        if (c < 0 || static_cast<size_t>(c) >= records[r].size())
            return {std::string(), records[r].empty() ? InPlace{} : records[r][0].where};
        return records[r][static_cast<size_t>(c)];
    };

    std::vector<PendingEntry> pending;
    // A task's column by its usual names; a file of typed rows ("task", "section", "note")
    // holds it in its content column.
    const long cType = column({"type"});
    long cTask = column({"task", "subject", "task name"});
    if (cTask < 0 && cType >= 0) cTask = column({"content"});
    const long cName = column({"name", "full name", "display name"});
    const long aAddr[6] = {cName,
                           column({"area code"}),
                           column({"phone number", "phone", "telephone"}),
                           column({"ext.", "ext", "extension"}),
                           column({"address"}),
                           column({"notes", "note"})};
    const long cDate = column({"date"});
    // Our own list export names its date column "List Date": its first two columns are the
    // list's, whatever their titles say.
    const bool fOwnList = names.size() == 3 && names[2] == "list date";
    if (cTask >= 0 && !fOwnList) {
        const long cDone = column({"done"}),
                   cEntry = column({"entry date", "entered", "created", "date added"}),
                   cTarget = column({"target date", "due", "due date", "duedate", "due_date"}),
                   cCompleted = column({"completion date", "completed", "done date",
                                        "date completed", "completed date", "completed_date"}),
                   cStatus = column({"status"});
        for (size_t r = 1; r < records.size(); ++r) {
            PendingEntry e;
            const CsvField task = field(r, cTask);
            e.text[TODO_TASK] = task.text;
            e.where[TODO_TASK] = task.where;
            e.ulDone = CsvDone(field(r, cDone).text) ? 1 : 0;
            if (!CsvDate(ctx, field(r, cEntry), &e.date[TODO_ENTRYDATE]) ||
                !CsvDate(ctx, field(r, cTarget), &e.date[TODO_TARGETDATE]))
                return false;
            // A completion column holds a date, or says done without one.
            const CsvField completed = field(r, cCompleted);
            if (CsvDone(completed.text)) {
                e.ulDone = 1;
            } else {
                if (!CsvDate(ctx, completed, &e.date[TODO_DONEDATE])) return false;
                if (cDone < 0 && e.date[TODO_DONEDATE].year) e.ulDone = 1;
            }
            const std::string status = Lower(Trim(field(r, cStatus).text));
            const bool fStatusDone = status == "completed" || status == "complete" ||
                                     status == "done" || status == "finished";
            const bool fStatusCancelled = status == "cancelled" || status == "canceled";
            if (cDone < 0 && (fStatusDone || fStatusCancelled)) e.ulDone = 1;
            if (cEntry < 0) e.date[TODO_ENTRYDATE] = ctx.Today();
            // Columns the to-do list has no place for stay in the task, a line each with the
            // column's name: a status that is neither open nor done too.
            for (size_t c = 0; c < header.size(); ++c) {
                const long lc = static_cast<long>(c);
                if (lc == cTask || lc == cDone || lc == cEntry || lc == cTarget || lc == cCompleted)
                    continue;
                if (lc == cType && Lower(Trim(field(r, lc).text)) == "task") continue;
                if (lc == cStatus && (fStatusDone || status.empty() || status == "needs-action" ||
                                      status == "open" || status == "not started" ||
                                      status == "todo" || status == "to do"))
                    continue;
                const CsvField f = field(r, lc);
                if (!Trim(f.text).empty())
                    AddNoteLine(e.text[TODO_TASK], header[c].text + ": " + f.text);
            }
            pending.push_back(e);
        }
        const std::string noTitles[2];
        return MakeEntryDocument(ctx, NK_TODOLIST, ctx.Options().rootName, pending, noTitles, pDoc);
    }
    const bool fAddress =
        !fOwnList && cName >= 0 && std::any_of(aAddr + 1, aAddr + 6, [](long c) { return c >= 0; });
    if (fAddress) {
        for (size_t r = 1; r < records.size(); ++r) {
            PendingEntry e;
            for (int i = 0; i < 6; ++i) {
                const CsvField f = field(r, aAddr[i]);
                e.text[static_cast<size_t>(i)] = f.text;
                e.where[static_cast<size_t>(i)] = f.where;
            }
            // Columns the address book has no place for go into the notes, with their names.
            for (size_t c = 0; c < header.size(); ++c) {
                const long lc = static_cast<long>(c);
                if (std::find(aAddr, aAddr + 6, lc) != aAddr + 6 || lc == cDate) continue;
                const CsvField f = field(r, lc);
                if (!Trim(f.text).empty())
                    AddNoteLine(e.text[ADDR_NOTES], header[c].text + ": " + f.text);
            }
            if (cDate >= 0) {
                if (!CsvDate(ctx, field(r, cDate), &e.date[ADDR_DATE])) return false;
            } else {
                e.date[ADDR_DATE] = ctx.Today();
            }
            pending.push_back(e);
        }
        const std::string noTitles[2];
        return MakeEntryDocument(ctx, NK_ADDRBOOK, ctx.Options().rootName, pending, noTitles, pDoc);
    }
    // A list: two columns of text and, after them, an optional date.
    const long cListDate = fOwnList ? 2 : cDate;
    const size_t cText = (cListDate >= 0 && static_cast<size_t>(cListDate) + 1 == header.size())
                             ? header.size() - 1
                             : header.size();
    if (cText > 2) {
        ctx.Fail(header[2].where, "a list holds two columns, and this file has " +
                                      std::to_string(cText) +
                                      " (an address book needs a \"Name\" column, a to-do list a "
                                      "\"Task\" column)");
        return false;
    }
    std::string titles[2];
    for (size_t c = 0; c < cText; ++c)
        titles[c] = header[c].text;
    for (size_t r = 1; r < records.size(); ++r) {
        PendingEntry e;
        for (size_t c = 0; c < 2; ++c) {
            const CsvField f = field(r, c < cText ? static_cast<long>(c) : -1);
            e.text[c] = f.text;
            e.where[c] = f.where;
        }
        if (cListDate >= 0 && cText < header.size()) {
            if (!CsvDate(ctx, field(r, cListDate), &e.date[LST2_DATE])) return false;
        } else {
            e.date[LST2_DATE] = ctx.Today();
        }
        pending.push_back(e);
    }
    return MakeEntryDocument(ctx, NK_LIST, ctx.Options().rootName, pending, titles, pDoc);
}

template <typename Fn>
ImportResult Run(std::string_view input, const ImportOptions& options, InterDocument* pDoc, Fn fn) {
    ImportResult result;
    ImportContext ctx(options, &result);
    InterDocument doc;
    // Every text of these files goes into an entry, whose texts end at their NUL in the blob:
    // a NUL anywhere is refused where it stands, before its text is taken apart.
    if (const size_t off = input.find('\0'); off != std::string_view::npos) {
        ctx.Fail(PlaceOf(input, off), "the file holds the character U+0000, which an entry's "
                                      "text cannot hold");
        return result;
    }
    if (!fn(input, ctx, &doc) || ctx.Failed()) return result;
    *pDoc = std::move(doc);
    result.fOk = true;
    return result;
}

} // namespace

// Several cards in one input become entries of a single address book.
ImportResult ImportVCard(std::string_view input, const ImportOptions& options,
                         InterDocument* pDoc) {
    return Run(input, options, pDoc, ReadVCards);
}

// Tasks from all calendars in the input end up in one list; the last calendar name read becomes
// its name.
ImportResult ImportIcs(std::string_view input, const ImportOptions& options, InterDocument* pDoc) {
    return Run(input, options, pDoc, ReadIcs);
}

// The resulting node kind depends on the header, so callers can't assume one.
ImportResult ImportCsv(std::string_view input, const ImportOptions& options, InterDocument* pDoc) {
    return Run(input, options, pDoc, ReadCsvDocument);
}
