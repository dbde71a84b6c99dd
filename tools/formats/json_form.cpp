// Value forms of the JSON document form.
#include "tools/formats/json_form.h"

#include <cstdio>

namespace {

// Both directions search this one table, so a kind written by JsonKindName reads back through
// ParseJsonKindName. Changing a string here makes JSON already exported with the old one
// unreadable.
const struct {
    ULONG ulKind;
    const char* psz;
} aKinds[] = {{NK_DOCUMENT, "document"}, {NK_BOOK, "book"}, {NK_CHAPTER, "chapter"},
              {NK_SECTION, "section"},   {NK_PAGE, "page"}, {NK_ADDRBOOK, "addressBook"},
              {NK_TODOLIST, "todoList"}, {NK_LIST, "list"}};

// Reads digits at s[*pi] into *pv, at most vMax; false without a digit or past the limit.
bool Number(std::string_view s, size_t* pi, unsigned long vMax, unsigned long* pv) {
    // Works on a local copy of the position, so a failed read leaves both *pi and *pv as they
    // were.
    size_t i = *pi;
    unsigned long v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v * 10 + static_cast<unsigned long>(s[i] - '0');
        // Testing after each digit keeps v near vMax, so the multiplication can't overflow: with
        // vMax 255, "256" goes 2, 25, 256 and fails. The second test caps the run at seven digits,
        // which matters for leading zeros, as they never raise v.
        if (v > vMax || i - *pi > 6) return false;
        i++;
    }
    if (i == *pi) return false;
    *pi = i;
    *pv = v;
    return true;
}

// Steps past c only on a match; at the end of the text or on another character the position stays.
bool Expect(std::string_view s, size_t* pi, char c) {
    if (*pi >= s.size() || s[*pi] != c) return false;
    (*pi)++;
    return true;
}

bool ParseDateAt(std::string_view s, size_t* pi, DateStamp* pd) {
    unsigned long y, m, d;
    // The limits are what the fields can hold, so the casts below lose nothing. They are not
    // calendar limits: month 13 or day 0 passes.
    if (!Number(s, pi, 65535, &y) || !Expect(s, pi, '-') || !Number(s, pi, 255, &m) ||
        !Expect(s, pi, '-') || !Number(s, pi, 255, &d))
        return false;
    pd->year = static_cast<USHORT>(y);
    pd->month = static_cast<UCHAR>(m);
    pd->day = static_cast<UCHAR>(d);
    return true;
}

const char szBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of szBase64; -1 also covers '=', which DecodeBase64 must handle first.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

const char* JsonKindName(ULONG ulKind) {
    for (const auto& k : aKinds)
        if (k.ulKind == ulKind) return k.psz;
    return nullptr;
}

// The match is exact, including case; an unknown name leaves *pulKind alone.
bool ParseJsonKindName(std::string_view name, ULONG* pulKind) {
    for (const auto& k : aKinds)
        if (name == k.psz) {
            *pulKind = k.ulKind;
            return true;
        }
    return false;
}

std::string StampToText(const DateStamp& d, const TimeStamp& t) {
    char sz[64];
    int cch = std::snprintf(sz, sizeof sz, "%04u-%02u-%02uT%02u:%02u:%02u", d.year, d.month, d.day,
                            t.hours, t.minutes, t.seconds);
    // The suffix appears only for a nonzero spare byte; ParseStampText takes a missing one as 0,
    // so both forms survive a round trip.
    if (t.ucSpare) std::snprintf(sz + cch, sizeof sz - static_cast<size_t>(cch), "~%u", t.ucSpare);
    return sz;
}

bool ParseStampText(std::string_view s, DateStamp* pd, TimeStamp* pt) {
    size_t i = 0;
    unsigned long h, m, sec, spare = 0;
    // ParseDateAt fills *pd before the time is read, so a bad time returns false with the date
    // already stored but *pt unchanged.
    if (!ParseDateAt(s, &i, pd) || !Expect(s, &i, 'T') || !Number(s, &i, 255, &h) ||
        !Expect(s, &i, ':') || !Number(s, &i, 255, &m) || !Expect(s, &i, ':') ||
        !Number(s, &i, 255, &sec))
        return false;
    if (i < s.size() && (!Expect(s, &i, '~') || !Number(s, &i, 255, &spare))) return false;
    if (i != s.size()) return false;
    pt->hours = static_cast<UCHAR>(h);
    pt->minutes = static_cast<UCHAR>(m);
    pt->seconds = static_cast<UCHAR>(sec);
    pt->ucSpare = static_cast<UCHAR>(spare);
    return true;
}

std::string DateToText(const DateStamp& d) {
    char sz[32];
    std::snprintf(sz, sizeof sz, "%04u-%02u-%02u", d.year, d.month, d.day);
    return sz;
}

bool ParseDateText(std::string_view s, DateStamp* pd) {
    size_t i = 0;
    return ParseDateAt(s, &i, pd) && i == s.size();
}

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Without the unsigned cast, a byte of 0x80 or above could be sign-extended and push the table
    // index out of range.
    const auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(szBase64[v >> 18]);
        out.push_back(szBase64[(v >> 12) & 63]);
        out.push_back(szBase64[(v >> 6) & 63]);
        out.push_back(szBase64[v & 63]);
    }
    // One byte left over gives 8 bits, spread over two characters: 0x4D yields indexes 19 and 16,
    // hence "TQ==".
    if (bytes.size() - i == 1) {
        const unsigned v = at(i) << 16;
        out.push_back(szBase64[v >> 18]);
        out.push_back(szBase64[(v >> 12) & 63]);
        out.append("==");
    } else if (bytes.size() - i == 2) {
        const unsigned v = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(szBase64[v >> 18]);
        out.push_back(szBase64[(v >> 12) & 63]);
        out.push_back(szBase64[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

bool DecodeBase64(std::string_view text, std::string* pBytes) {
    if (text.size() % 4 != 0) return false;
    // Decoding goes into a local string, so *pBytes changes only on success. Empty text succeeds
    // with no bytes.
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int cPad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<size_t>(k)];
            // Padding counts only in the last two places of the final group; any other '=' reaches
            // Base64Value and fails.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                cPad++;
                continue;
            }
            if (cPad) return false; // a character after padding
            v[k] = Base64Value(c);
            if (v[k] < 0) return false;
        }
        const unsigned n = (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) |
                           unsigned(v[3]);
        out.push_back(static_cast<char>(n >> 16));
        // Each pad drops one byte of the group: "TQ==" has two and yields only 0x4D.
        if (cPad < 2) out.push_back(static_cast<char>((n >> 8) & 0xff));
        if (cPad < 1) out.push_back(static_cast<char>(n & 0xff));
    }
    *pBytes = std::move(out);
    return true;
}
