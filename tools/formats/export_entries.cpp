// The entry formats: an address book as vCard 4.0 (RFC 6350), a to-do list as iCalendar
// VTODOs (RFC 5545), any entry list as CSV (RFC 4180).
#include "tools/formats/common.h"

#include <cstdint>
#include <cstdio>

namespace {

// A date the calendar has: a day of its month (29 February in leap years only) of a year
// from 1 to 9999.
bool ValidDate(const DateStamp& d) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    const bool fLeap = (d.year % 4 == 0 && d.year % 100 != 0) || d.year % 400 == 0;
    return d.day <= kDays[d.month - 1] + (d.month == 2 && fLeap ? 1 : 0);
}

bool UnsetDate(const DateStamp& d) {
    return d.day == 0 && d.month == 0 && d.year == 0;
}

// A stored date the calendar lacks is never written as a date: it goes into the entry's note
// or description as this line, which says so.
std::string NotADate(const char* pszWhich, const DateStamp& d) {
    return std::string(pszWhich) + " as stored, not a valid date: " + DateText(d);
}

// A date in a CSV field: a valid one as a date, one the calendar lacks said so.
std::string CsvDate(const DateStamp& d) {
    if (UnsetDate(d) || ValidDate(d)) return DateText(d);
    return DateText(d) + " (not a valid date)";
}

// "YYYYMMDD" of a valid date.
std::string BasicDate(const DateStamp& d) {
    char sz[16];
    // The form has no separators, so each part is padded with zeros: 7 March 2024 becomes
    // 20240307.
    std::snprintf(sz, sizeof sz, "%04u%02u%02u", d.year, d.month, d.day);
    return sz;
}

// A date as a UTC date-time at noon, which stays on the same day in every time zone from
// UTC-12 to UTC+11.
std::string NoonUtc(const DateStamp& d) {
    return BasicDate(d) + "T120000Z";
}

// TEXT values of vCard and iCalendar: backslash, comma, semicolon and line breaks escaped;
// other control characters cannot stand in a content line and are shown as pictures.
bool CalendarTextEscape(char32_t c, std::string* pOut) {
    switch (c) {
    case '\\':
        *pOut = "\\\\";
        return true;
    case ',':
        *pOut = "\\,";
        return true;
    case ';':
        *pOut = "\\;";
        return true;
    // A raw line break would end the property early; as a backslash and the letter n, a text of
    // several lines stays within one content line.
    case '\n':
        *pOut = "\\n";
        return true;
    case '\t':
        return false;
    }
    return ControlPicture(c, pOut);
}

// Content lines end in CRLF and are folded after 75 octets, never inside a character.
void PutContentLine(std::string& out, std::string_view line) {
    size_t cbLine = 0;
    for (size_t i = 0; i < line.size();) {
        // The lead byte tells how many bytes the character has, so i steps from one lead byte to
        // the next and a fold falls only between characters. This counts on the line being UTF-8
        // already.
        size_t cb = 1;
        const unsigned char b = static_cast<unsigned char>(line[i]);
        if (b >= 0xF0)
            cb = 4;
        else if (b >= 0xE0)
            cb = 3;
        else if (b >= 0xC0)
            cb = 2;
        // The test comes before the character is written, so a line has 75 octets at most, without
        // its CRLF. The space that opens a continuation counts as one: 80 ASCII characters give a
        // line of 75, then a space with the other 5.
        if (cbLine + cb > 75) {
            out.append("\r\n ");
            cbLine = 1;
        }
        out.append(line.substr(i, cb));
        cbLine += cb;
        i += cb;
    }
    out.append("\r\n");
}

class CalendarLines {
  public:
    CalendarLines(const CodePageText& cp, OutSink& out)
        : out_(out), esc_(cp, [](char32_t c, std::string* p) { return CalendarTextEscape(c, p); }) {
    }
    // Adds only folding and CRLF, so what is passed here must need no escaping, such as dates and
    // fixed words.
    void Line(std::string_view line) { PutContentLine(out_.Buf(), line); }
    // NAME:value with the value escaped as TEXT.
    void Text(std::string_view name, std::string_view bytes, std::string_view prefix = {},
              std::string_view suffix = {}) {
        // The line is put together before it goes out, since folding counts the name and the
        // escapes too. prefix and suffix are not escaped, which lets ADR place its separators as
        // bare semicolons.
        std::string line(name);
        line.push_back(':');
        line.append(prefix);
        esc_.Append(line, bytes);
        line.append(suffix);
        Line(line);
    }

  private:
    OutSink& out_;
    ByteMap esc_;
};

uint64_t Fnv1a(std::string_view s, uint64_t h = 1469598103934665603ull) {
    // The multiplication wraps at 64 bits. The start value is a parameter so that one hash can go
    // on from another; other constants here would change the UIDs that ExportIcs writes.
    for (unsigned char b : s) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

bool CsvNeedsQuotes(std::string_view s) {
    // Besides the characters that would break a row apart, a space at either end asks for quotes,
    // because some readers trim bare fields. An empty field is written bare.
    return s.find_first_of(",\"\r\n") != std::string_view::npos ||
           (!s.empty() && (s.front() == ' ' || s.back() == ' '));
}

class CsvWriter {
  public:
    CsvWriter(const CodePageText& cp, OutSink& out)
        : out_(out), plain_(cp, [](char32_t, std::string*) { return false; }) {}
    void Field(std::string_view bytes) {
        std::string& b = out_.Buf();
        if (!fFirst_) b.push_back(',');
        fFirst_ = false;
        if (!CsvNeedsQuotes(bytes)) {
            plain_.Append(b, bytes);
            return;
        }
        b.push_back('"');
        size_t start = 0;
        // Each piece runs up to and including a quote, and a second quote follows it, so a"b is
        // written as "a""b". Line breaks inside the quotes go out unchanged.
        for (size_t q; (q = bytes.find('"', start)) != std::string_view::npos; start = q + 1) {
            plain_.Append(b, bytes.substr(start, q + 1 - start));
            b.push_back('"');
        }
        plain_.Append(b, bytes.substr(start));
        b.push_back('"');
    }
    void End() {
        out_.Buf().append("\r\n");
        fFirst_ = true;
        out_.Step();
    }

  private:
    OutSink& out_;
    ByteMap plain_;
    bool fFirst_ = true;
};

} // namespace

// A parameter value of our own, as UTF-8 with every byte beyond letters, digits and " -._"
// written %XX: it needs no quotes and holds any text.
std::string PercentParam(const CodePageText& cp, std::string_view bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : cp.ToUtf8(bytes)) {
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            b == ' ' || b == '-' || b == '.' || b == '_') {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

void ExportVCard(const InterNode& node, const CodePageText& cp, OutSink& out) {
    BlobContents blob;
    if (!DecodeNodeEntries(node, &blob)) return;
    CalendarLines lines(cp, out);
    for (const EntryFields& e : blob.entries) {
        lines.Line("BEGIN:VCARD");
        lines.Line("VERSION:4.0");
        lines.Text("FN", e.text[ADDR_NAME]);
        std::string phone(e.text[ADDR_AREACODE]);
        if (!e.text[ADDR_PHONE].empty())
            phone += (phone.empty() ? "" : " ") + std::string(e.text[ADDR_PHONE]);
        if (!e.text[ADDR_EXT].empty())
            phone += (phone.empty() ? "ext. " : " ext. ") + std::string(e.text[ADDR_EXT]);
        // The number as one text every reader shows; the area code and the extension once
        // more in parameters of our own, so that our import gets the three fields back.
        std::string tel = "TEL;VALUE=text";
        if (!e.text[ADDR_AREACODE].empty())
            tel += ";X-TAVELIN-AREA=" + PercentParam(cp, e.text[ADDR_AREACODE]);
        if (!e.text[ADDR_EXT].empty())
            tel += ";X-TAVELIN-EXT=" + PercentParam(cp, e.text[ADDR_EXT]);
        if (!phone.empty()) lines.Text(tel, phone);
        // The address is free text: all of it is the street part of the structured value.
        if (!e.text[ADDR_ADDRESS].empty()) lines.Text("ADR", e.text[ADDR_ADDRESS], ";;", ";;;;");
        std::string note(e.text[ADDR_NOTES]);
        const DateStamp& date = e.date[ADDR_DATE];
        if (!UnsetDate(date) && !ValidDate(date))
            note += (note.empty() ? "" : "\n") + NotADate("Date", date);
        if (!note.empty()) lines.Text("NOTE", note);
        if (ValidDate(date)) lines.Line("REV:" + NoonUtc(date));
        lines.Line("END:VCARD");
        out.Step();
    }
}

void ExportIcs(const InterNode& node, const CodePageText& cp, const ExportOptions& options,
               OutSink& out) {
    BlobContents blob;
    if (!DecodeNodeEntries(node, &blob)) return;
    CalendarLines lines(cp, out);
    std::tm tm = {};
    const std::time_t now = options.now;
    gmtime_r(&now, &tm);
    char szStamp[64];
    std::snprintf(szStamp, sizeof szStamp, "%04d%02d%02dT%02d%02d%02dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    lines.Line("BEGIN:VCALENDAR");
    lines.Line("VERSION:2.0");
    lines.Line("PRODID:-//PM Tavelin//tvl export//EN");
    lines.Text("X-WR-CALNAME", node.name);
    const uint64_t hList = Fnv1a(node.name);
    for (size_t k = 0; k < blob.entries.size(); ++k) {
        const EntryFields& e = blob.entries[k];
        lines.Line("BEGIN:VTODO");
        // The same task of the same list gets the same UID at every export, from what an
        // edit of the task leaves as it is: its place and its entry date.
        const DateStamp& entered = e.date[TODO_ENTRYDATE];
        const char achEntered[4] = {
            static_cast<char>(entered.day), static_cast<char>(entered.month),
            static_cast<char>(entered.year & 0xFF), static_cast<char>(entered.year >> 8)};
        char szUid[64];
        std::snprintf(szUid, sizeof szUid, "%016llx-%zu@tvl",
                      static_cast<unsigned long long>(Fnv1a(std::string_view(achEntered, 4),
                                                            hList ^ (k * 0x9E3779B97F4A7C15ull))),
                      k + 1);
        lines.Line(std::string("UID:") + szUid);
        lines.Line(std::string("DTSTAMP:") + szStamp);
        if (ValidDate(e.date[TODO_ENTRYDATE]))
            lines.Line("CREATED:" + NoonUtc(e.date[TODO_ENTRYDATE]));
        lines.Text("SUMMARY", e.text[TODO_TASK]);
        if (ValidDate(e.date[TODO_TARGETDATE]))
            lines.Line("DUE;VALUE=DATE:" + BasicDate(e.date[TODO_TARGETDATE]));
        if (ValidDate(e.date[TODO_DONEDATE]))
            lines.Line("COMPLETED:" + NoonUtc(e.date[TODO_DONEDATE]));
        std::string description;
        const struct {
            int i;
            const char* pszWhich;
        } dates[] = {{TODO_ENTRYDATE, "Entry date"},
                     {TODO_TARGETDATE, "Target date"},
                     {TODO_DONEDATE, "Completion date"}};
        for (const auto& d : dates)
            if (!UnsetDate(e.date[d.i]) && !ValidDate(e.date[d.i]))
                description +=
                    (description.empty() ? "" : "\n") + NotADate(d.pszWhich, e.date[d.i]);
        if (!description.empty()) lines.Text("DESCRIPTION", description);
        lines.Line(e.ulDone ? "STATUS:COMPLETED" : "STATUS:NEEDS-ACTION");
        lines.Line("END:VTODO");
        out.Step();
    }
    lines.Line("END:VCALENDAR");
}

void ExportCsv(const InterNode& node, const CodePageText& cp, OutSink& out) {
    BlobContents blob;
    if (!DecodeNodeEntries(node, &blob)) return;
    CsvWriter csv(cp, out);
    switch (node.ulKind) {
    case NK_ADDRBOOK:
        for (const char* psz :
             {"Name", "Area Code", "Phone Number", "Ext.", "Address", "Notes", "Date"})
            csv.Field(psz);
        csv.End();
        for (const EntryFields& e : blob.entries) {
            for (int i = 0; i < 6; ++i)
                csv.Field(e.text[i]);
            csv.Field(CsvDate(e.date[ADDR_DATE]));
            csv.End();
        }
        break;
    case NK_TODOLIST:
        for (const char* psz : {"Task", "Done", "Entry Date", "Target Date", "Completion Date"})
            csv.Field(psz);
        csv.End();
        for (const EntryFields& e : blob.entries) {
            csv.Field(e.text[TODO_TASK]);
            csv.Field(e.ulDone ? "yes" : "no");
            csv.Field(CsvDate(e.date[TODO_ENTRYDATE]));
            csv.Field(CsvDate(e.date[TODO_TARGETDATE]));
            csv.Field(CsvDate(e.date[TODO_DONEDATE]));
            csv.End();
        }
        break;
    case NK_LIST:
        csv.Field(node.content.empty() ? std::string_view(LST2_DEFAULT_TITLE1) : blob.titles[0]);
        csv.Field(node.content.empty() ? std::string_view(LST2_DEFAULT_TITLE2) : blob.titles[1]);
        csv.Field("List Date"); // says the kind: the titles may be anything
        csv.End();
        for (const EntryFields& e : blob.entries) {
            csv.Field(e.text[LST2_COLUMN1]);
            csv.Field(e.text[LST2_COLUMN2]);
            csv.Field(CsvDate(e.date[LST2_DATE]));
            csv.End();
        }
        break;
    }
}
