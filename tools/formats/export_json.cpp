// The lossless JSON form: the header and every field of every node, one node a line. Texts
// that the code page gives back exactly after a trip through UTF-8 are strings; other bytes
// (and entry blobs that do not read back to the same bytes) are base64.
#include "tools/formats/common.h"
#include "tools/formats/json_form.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

bool JsonEscape(char32_t c, std::string* pOut) {
    switch (c) {
    case '"':
        *pOut = "\\\"";
        return true;
    case '\\':
        *pOut = "\\\\";
        return true;
    case '\n':
        *pOut = "\\n";
        return true;
    case '\t':
        *pOut = "\\t";
        return true;
    case '\r':
        *pOut = "\\r";
        return true;
    }
    if (c < 0x20) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "\\u%04x", static_cast<unsigned>(c));
        *pOut = sz;
        return true;
    }
    return false;
}

class JsonWriter {
  public:
    JsonWriter(const CodePageText& cp, OutSink& out)
        : cp_(cp), out_(out),
          esc_(cp, [](char32_t c, std::string* p) { return JsonEscape(c, p); }) {}

    void Write(const InterDocument& doc) {
        std::string& b = out_.Buf();
        b.append("{\n\"format\": \"").append(kJsonFormatName).append("\",\n");
        b.append("\"formatVersion\": 1,\n");
        // The strings below are UTF-8 made from this code page, so a reader needs its number to
        // turn them back into the same bytes.
        b.append("\"codePage\": ").append(std::to_string(cp_.Number())).append(",\n");
        b.append("\"version\": ").append(std::to_string(doc.ulVersion)).append(",\n");
        b.append("\"mainWindow\": ");
        Swp(doc.swpMain);
        b.append(",\n\"treeWindow\": ");
        Swp(doc.swpTree);
        b.append(",\n\"treeFont\": ");
        Font(doc.fattrsTree, doc.sPointSizeTree);
        b.append(",\n\"nodes\": [");
        for (size_t i = 0; i < doc.nodes.size(); ++i) {
            // The separator goes before each node but the first, so none follows the last, and a
            // document without nodes still gives a valid empty array.
            out_.Buf().append(i ? ",\n" : "\n");
            Node(doc.nodes[i]);
            out_.Step();
        }
        out_.Buf().append("\n]\n}\n");
    }

  private:
    std::string& B() { return out_.Buf(); }
    // Starts with a comma, so it can only follow a member already written; the first member of
    // each object is written by hand.
    void Key(const char* psz) { B().append(",\"").append(psz).append("\":"); }
    void Num(long long v) {
        // The longest 64-bit number has 20 characters with its sign, so to_chars has room enough
        // and its result needs no check.
        char sz[24];
        const auto r = std::to_chars(sz, sz + sizeof sz, v);
        B().append(sz, static_cast<size_t>(r.ptr - sz));
    }
    // Gives the exact bytes back only for text that RoundTrips accepts; callers test that first
    // and turn to Base64 otherwise.
    void Str(std::string_view bytes) {
        B().push_back('"');
        esc_.Append(B(), bytes);
        B().push_back('"');
    }
    // Writes s without escaping, so it is only for text that cannot hold a quote, backslash or
    // control character, such as base64 and kind names.
    void Ascii(std::string_view s) { B().append("\"").append(s).append("\""); }
    void Base64(std::string_view bytes) { Ascii(EncodeBase64(bytes)); }

    void Swp(const SWP& s) {
        B().append("{\"fl\":");
        Num(s.fl);
        Key("cy");
        Num(s.cy);
        Key("cx");
        Num(s.cx);
        Key("y");
        Num(s.y);
        Key("x");
        Num(s.x);
        Key("hwndInsertBehind");
        Num(s.hwndInsertBehind);
        Key("hwnd");
        Num(s.hwnd);
        Key("reserved1");
        Num(s.ulReserved1);
        Key("reserved2");
        Num(s.ulReserved2);
        B().push_back('}');
    }

    void Font(const FATTRS& f, SHORT sPointSize) {
        B().append("{\"pointSize\":");
        Num(sPointSize);
        Key("recordLength");
        Num(f.usRecordLength);
        Key("selection");
        Num(f.fsSelection);
        Key("match");
        Num(f.lMatch);
        const std::string_view face(f.szFacename, FACESIZE);
        // find gives npos when there is no null, and min turns that into the full length of the
        // array.
        const size_t cch = std::min(face.find('\0'), face.size());
        // Stays true only if a null ends the name and nothing but nulls follow. A name with other
        // bytes after its null, or with no null at all, goes out as the whole array in base64
        // instead.
        bool fPadded = cch < FACESIZE;
        for (size_t i = cch; i < FACESIZE; ++i)
            fPadded = fPadded && face[i] == '\0';
        if (fPadded && cp_.RoundTrips(face.substr(0, cch))) {
            Key("facename");
            Str(face.substr(0, cch));
        } else {
            Key("facenameBytes");
            Base64(face);
        }
        Key("registry");
        Num(f.idRegistry);
        Key("codePage");
        Num(f.usCodePage);
        Key("maxBaselineExt");
        Num(f.lMaxBaselineExt);
        Key("aveCharWidth");
        Num(f.lAveCharWidth);
        Key("type");
        Num(f.fsType);
        Key("fontUse");
        Num(f.fsFontUse);
        B().push_back('}');
    }

    void Stamp(const char* pszKey, const DateStamp& d, const TimeStamp& t) {
        Key(pszKey);
        // null stands for a stamp whose parts are all zero. The spare byte is tested too, so a
        // stamp with only that byte set is not taken for an unset one.
        if (d.day == 0 && d.month == 0 && d.year == 0 && t.hours == 0 && t.minutes == 0 &&
            t.seconds == 0 && t.ucSpare == 0) {
            B().append("null");
            return;
        }
        Ascii(StampToText(d, t));
    }

    void Date(const char* pszKey, const DateStamp& d) {
        Key(pszKey);
        if (d.day == 0 && d.month == 0 && d.year == 0)
            B().append("null");
        else
            Ascii(DateToText(d));
    }

    // The entries, when they give back the blob's bytes exactly.
    bool Entries(const InterNode& n) {
        BlobContents blob;
        // Bytes left over after the last entry have no place in the entries form, so such a blob
        // is refused and Node writes it as base64.
        if (!DecodeNodeEntries(n, &blob) || blob.cbTrailing) return false;
        // The checks run before anything is written. They look for what the form cannot carry:
        // text that does not round-trip, or a done value such as 2, which true could not tell from
        // 1.
        for (const EntryFields& e : blob.entries) {
            for (int i = 0; i < EntryTextCount(n.ulKind); ++i)
                if (!cp_.RoundTrips(e.text[i])) return false;
            if (n.ulKind == NK_TODOLIST && e.ulDone > 1) return false;
        }
        if (n.ulKind == NK_LIST &&
            !(cp_.RoundTrips(blob.titles[0]) && cp_.RoundTrips(blob.titles[1])))
            return false;
        if (n.ulKind == NK_LIST) {
            Key("titles");
            B().push_back('[');
            Str(blob.titles[0]);
            B().push_back(',');
            Str(blob.titles[1]);
            B().push_back(']');
        }
        Key("entries");
        B().push_back('[');
        for (size_t k = 0; k < blob.entries.size(); ++k) {
            const EntryFields& e = blob.entries[k];
            B().append(k ? ",{" : "{");
            switch (n.ulKind) {
            case NK_ADDRBOOK:
                for (int i = 0; i < 6; ++i) {
                    B().append(i ? ",\"" : "\"").append(kAddrFieldNames[i]).append("\":");
                    Str(e.text[i]);
                }
                Date("date", e.date[ADDR_DATE]);
                break;
            case NK_TODOLIST:
                B().append("\"task\":");
                Str(e.text[TODO_TASK]);
                Key("done");
                B().append(e.ulDone ? "true" : "false");
                Date("entryDate", e.date[TODO_ENTRYDATE]);
                Date("targetDate", e.date[TODO_TARGETDATE]);
                Date("completionDate", e.date[TODO_DONEDATE]);
                break;
            case NK_LIST:
                B().append("\"column1\":");
                Str(e.text[LST2_COLUMN1]);
                Key("column2");
                Str(e.text[LST2_COLUMN2]);
                Date("date", e.date[LST2_DATE]);
                break;
            }
            B().push_back('}');
        }
        B().push_back(']');
        return true;
    }

    void Node(const InterNode& n) {
        B().append("{\"level\":");
        Num(n.lLevel);
        Key("kind");
        // A kind that has no name is kept as its number.
        if (const char* psz = JsonKindName(n.ulKind))
            Ascii(psz);
        else
            Num(n.ulKind);
        Key("name");
        // Both forms use the same key, so nameIsBase64 marks the one that has to be decoded.
        if (cp_.RoundTrips(n.name)) {
            Str(n.name);
        } else {
            Base64(n.name);
            Key("nameIsBase64");
            B().append("true");
        }
        Key("flags");
        Num(n.flNode);
        Key("reserved");
        Num(n.ulReserved);
        Stamp("created", n.dateCreate, n.timeCreate);
        Stamp("written", n.dateWrite, n.timeWrite);
        Stamp("accessed", n.dateAccess, n.timeAccess);
        // The object ends here for a node without content: entry count, state, window, font and
        // split bar are written only along with content.
        if (n.content.empty()) {
            B().push_back('}');
            return;
        }
        bool fDone = false;
        if (IsEntryKind(n.ulKind)) {
            // The mark is an offset, not a pointer, because the buffer can move as it grows.
            // Entries writes nothing until its checks pass; cutting back to the mark keeps the
            // output whole even if a check is ever added after its first output.
            const size_t mark = B().size();
            fDone = Entries(n);
            if (!fDone) B().resize(mark);
        } else if (cp_.RoundTrips(n.content)) {
            Key("text");
            Str(n.content);
            fDone = true;
        }
        // Reached by entry blobs that Entries refuses and by texts that do not round-trip.
        if (!fDone) {
            Key("contentBase64");
            Base64(n.content);
        }
        Key("entryCount");
        Num(n.cEntries);
        Key("state");
        Num(n.flState);
        Key("spare");
        Num(n.ulSpare);
        Key("window");
        Swp(n.swpWindow);
        Key("font");
        Font(n.fattrs, n.sPointSize);
        Key("splitBar");
        Num(n.lSplitBar);
        B().push_back('}');
    }

    const CodePageText& cp_;
    OutSink& out_;
    ByteMap esc_;
};

} // namespace

void ExportJson(const InterDocument& doc, const CodePageText& cp, OutSink& out) {
    JsonWriter(cp, out).Write(doc);
}
