// The JSON document form back into a document. The JSON library reads the syntax; its events
// build a small tree of values that remembers where each value stood, so that a wrong field
// is reported at its line and column.
#include "tools/formats/common.h"
#include "tools/formats/json_form.h"

#include <nlohmann/json.hpp>

#include <iterator>
#include <memory>

namespace {

// JValue holds a vector of JField and JField holds a JValue by value, so one must be declared
// ahead. Field() is defined after both types because its loop needs the complete JField.
struct JField;

struct JValue {
    // Float marks a number written with a fraction or exponent; its value is not kept, since
    // nothing in the document form takes one.
    enum Type { Null, Bool, Int, Float, String, Array, Object } type = Null;
    // For a string this is its closing quote, for an array or object its opening bracket. Error
    // messages about the value point here.
    InPlace where;
    bool b = false;
    long long i = 0;    // Int: a whole number that fits
    // When this is set, i stays 0, so a reader must test fHuge before trusting i; otherwise
    // 9223372036854775808 would pass for 0.
    bool fHuge = false; // Int: a whole number too large for i
    std::string s;
    std::vector<JValue> items;  // Array
    std::vector<JField> fields; // Object

    // Returns nullptr when the key is absent, which callers treat as "left out", unlike a field
    // that is present with null. The pointer is into this value's own vector and lasts as long as
    // the tree is not changed.
    const JValue* Field(std::string_view key) const;
};

struct JField {
    std::string first; // the key
    JValue second;
};

const JValue* JValue::Field(std::string_view key) const {
    // The search runs in file order, so the first of two equal keys wins. Keys that no reader asks
    // for are passed over without an error.
    for (const auto& f : fields)
        if (f.first == key) return &f.second;
    return nullptr;
}

// An input iterator over the bytes that tells how far the parser has read.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* p;
    // The parser works on its own copies of the iterator, so progress goes through this shared
    // pointer to a variable that outlives them all.
    const char** ppFar;
    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        ++p;
        // The mark only moves forward, so a copy that lags behind cannot pull it back.
        if (p > *ppFar) *ppFar = p;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p == o.p; }
    bool operator!=(const CountingIterator& o) const { return p != o.p; }
};

// The limit also bounds the recursion when the tree is destroyed, since each JValue destroys its
// children. 64 open arrays and objects are accepted; the 65th ends the parse.
constexpr size_t kMaxDepth = 64;

// The event handler for the library's SAX parser. Scalars go through Put, arrays and objects
// through Open and Close, and a handler that returns false stops the parse. After a failure,
// error_ and errorAt_ tell why and where; error_ may be empty.
class Builder {
  public:
    using json = nlohmann::json;
    Builder(std::string_view input, const char** ppFar) : input_(input), ppFar_(ppFar) {}

    bool null() { return Put(JValue{}); }
    bool boolean(bool v) {
        JValue j;
        j.type = JValue::Bool;
        j.b = v;
        return Put(std::move(j));
    }
    // The library sends negative whole numbers here and the others to number_unsigned, so both
    // must yield the same Int type.
    bool number_integer(json::number_integer_t v) {
        JValue j;
        j.type = JValue::Int;
        j.i = v;
        return Put(std::move(j));
    }
    bool number_unsigned(json::number_unsigned_t v) {
        JValue j;
        j.type = JValue::Int;
        // The unsigned type reaches beyond what i can hold: 9223372036854775807 is stored, while
        // 9223372036854775808 sets fHuge instead of wrapping to a negative number.
        if (v > static_cast<json::number_unsigned_t>(INT64_MAX))
            j.fHuge = true;
        else
            j.i = static_cast<long long>(v);
        return Put(std::move(j));
    }
    // The value is dropped and just the type is kept. A field that wants a whole number therefore
    // refuses 1.0 and 1e3 as well as 1.5.
    bool number_float(json::number_float_t, const std::string&) {
        JValue j;
        j.type = JValue::Float;
        return Put(std::move(j));
    }
    bool string(std::string& v) {
        JValue j;
        j.type = JValue::String;
        j.s = std::move(v);
        return Put(std::move(j));
    }
    // JSON text has no binary values; the SAX interface requires the method all the same.
    bool binary(json::binary_t&) { return false; }
    bool start_object(std::size_t) { return Open(JValue::Object); }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(JValue::Array); }
    bool end_array() { return Close(); }
    // The key waits in key_ until its value arrives. Put or Open moves it out before a nested
    // object can bring keys of its own, so one string is enough for all depths.
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) {
        // The message is cut after the library's own position, since the error is reported with a
        // place of ours. The example below becomes "syntax error ...". The search for "parse
        // error" with a space skips the bracketed "parse_error". A message without that phrase,
        // such as one for a number overflow, is kept whole.
        std::string what = ex.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
        const size_t colon = what.find(": ", what.find("parse error"));
        if (colon != std::string::npos) what = what.substr(colon + 2);
        error_ = what;
        // The position counts the characters read, so the last one read is at offset position - 1.
        // Zero is kept at zero, because the unsigned subtraction would wrap.
        errorAt_ = PlaceOf(input_, position > 0 ? position - 1 : 0);
        return false;
    }

    JValue root;
    std::string error_;
    InPlace errorAt_;

  private:
    // Returns the line and column of the last character read. The running place is kept between
    // calls, so the whole input is walked once however many values it has.
    InPlace Here() const {
        // The parser has read up to *ppFar_: the value that was just read ends there.
        const size_t off = static_cast<size_t>(*ppFar_ - input_.data());
        // Advance the running place to the token's end (places only move forward).
        while (offPlace_ < off && offPlace_ < input_.size()) {
            const unsigned char b = static_cast<unsigned char>(input_[offPlace_]);
            if (b == '\n') {
                place_.line++;
                place_.column = 1;
            } else if ((b & 0xC0) != 0x80) {
                place_.column++;
            }
            offPlace_++;
        }
        InPlace p = place_;
        // The running place stands one past the last character read, so step back onto it. Column
        // 1 has nothing before it on its line and stays.
        if (p.column > 1) p.column--;
        return p;
    }

    // Files a finished scalar under the innermost open array or object, or as the root when none
    // is open. The top of the stack is always one of those two types, so "not an array" means an
    // object.
    bool Put(JValue&& v) {
        v.where = Here();
        if (stack_.empty()) {
            root = std::move(v);
            return true;
        }
        JValue& top = *stack_.back();
        if (top.type == JValue::Array) {
            top.items.push_back(std::move(v));
        } else {
            top.fields.push_back(JField{std::move(key_), std::move(v)});
        }
        return true;
    }

    // Unlike Put, the value is filed while still empty and then filled in place through the
    // pointer on the stack. The pointer must be taken after the move into its parent, not from the
    // local v.
    bool Open(JValue::Type type) {
        if (stack_.size() >= kMaxDepth) {
            // Returning false here ends the parse without a call to parse_error, so the message
            // and place must be set by hand.
            error_ = "values are nested too deeply";
            errorAt_ = Here();
            return false;
        }
        JValue v;
        v.type = type;
        v.where = Here();
        JValue* p;
        if (stack_.empty()) {
            root = std::move(v);
            p = &root;
        } else if (stack_.back()->type == JValue::Array) {
            stack_.back()->items.push_back(std::move(v));
            p = &stack_.back()->items.back();
        } else {
            stack_.back()->fields.push_back(JField{std::move(key_), std::move(v)});
            p = &stack_.back()->fields.back().second;
        }
        stack_.push_back(p);
        return true;
    }

    bool Close() {
        // The parser reports an end only for a start it has reported, so the stack is not empty
        // here. The pop comes before the parent can take another child, which might move this
        // value in memory.
        stack_.pop_back();
        return true;
    }

    std::string_view input_;
    const char** ppFar_;
    std::vector<JValue*> stack_; // the open arrays and objects (pointers stay valid: only the
                                 // innermost one grows)
    std::string key_;
    mutable InPlace place_{1, 1};
    mutable size_t offPlace_ = 0;
};

// ---- The document form ---------------------------------------------------------------------

class DocReader {
  public:
    // The context is held by reference and must outlive the reader. One reader serves one
    // document, because cRead_ and flagsMissing_ are not reset between calls.
    DocReader(ImportContext& ctx) : ctx_(ctx) {}

    // Checks the header fields, reads the nodes in file order, then corrects flags that depend on
    // a node's neighbour. It stops at the first error and may leave *pDoc partly filled, so the
    // caller must discard it on false. A missing field is reported at the object that should hold
    // it.
    bool Read(const JValue& root, InterDocument* pDoc) {
        if (root.type != JValue::Object) return Fail(root, "the file is not a JSON object");
        const JValue* pFormat = root.Field("format");
        if (!pFormat || pFormat->type != JValue::String || pFormat->s != kJsonFormatName)
            return Fail(pFormat ? *pFormat : root,
                        std::string("this is not a document in JSON form (\"format\": \"") +
                            kJsonFormatName + "\" is missing)");
        if (const JValue* p = root.Field("formatVersion")) {
            long long v = 0;
            // The wide range lets a later version get the clearer message: 2 gives "formatVersion
            // 2 is not known", while 0 or a string gets the range message.
            if (!Int(*p, "formatVersion", 1, 1000, &v)) return false;
            if (v != 1) return Fail(*p, "formatVersion " + std::to_string(v) + " is not known");
        }
        // The version a document gets when the file gives none.
        ULONG ul = 101;
        if (!U32Field(root, "version", &ul)) return false;
        pDoc->ulVersion = ul;
        if (!SwpField(root, "mainWindow", &pDoc->swpMain) ||
            !SwpField(root, "treeWindow", &pDoc->swpTree))
            return false;
        // The defaults go in first, as FontField overwrites just the fields that are present.
        pDoc->fattrsTree = ctx_.Options().fattrs;
        pDoc->sPointSizeTree = ctx_.Options().sPointSize;
        if (!FontField(root, "treeFont", &pDoc->fattrsTree, &pDoc->sPointSizeTree)) return false;
        const JValue* pNodes = root.Field("nodes");
        if (!pNodes || pNodes->type != JValue::Array)
            return Fail(pNodes ? *pNodes : root, "\"nodes\" must be an array of nodes");
        if (pNodes->items.empty()) return Fail(*pNodes, "a document needs at least one node");
        pDoc->nodes.reserve(pNodes->items.size());
        // A level may be at most one deeper than the node before. Starting from -1 makes the range
        // for the first node 0 to 0, so it must be at level 0.
        LONG lPrev = -1;
        for (const JValue& jn : pNodes->items) {
            InterNode n;
            if (!Node(jn, lPrev, &n)) return false;
            lPrev = n.lLevel;
            pDoc->nodes.push_back(std::move(n));
        }
        // The flags' child bit follows the tree the levels make, so the file reads back as it;
        // a node given without flags stands expanded, as Add leaves a parent.
        size_t iMissing = 0;
        for (size_t i = 0; i < pDoc->nodes.size(); ++i) {
            // The nodes stand in tree order, so a node has children exactly when the next one is
            // deeper. With levels 0, 1, 1 the first is a parent and the other two are not; the
            // last node never is.
            const bool fParent =
                i + 1 < pDoc->nodes.size() && pDoc->nodes[i + 1].lLevel > pDoc->nodes[i].lLevel;
            InterNode& n = pDoc->nodes[i];
            // This overrides the child bit even where the file gave "flags"; the other bits stay
            // as given.
            n.flNode = fParent ? (n.flNode | NF_HASCHILDREN) : (n.flNode & ~NF_HASCHILDREN);
            // flagsMissing_ holds rising indices, so one cursor moving along with i finds them all
            // without a search.
            if (iMissing < flagsMissing_.size() && flagsMissing_[iMissing] == i) {
                iMissing++;
                if (fParent) n.flNode |= NF_EXPANDED;
            }
        }
        pDoc->Link();
        return true;
    }

  private:
    // Always returns false, so a check can report and leave in one statement.
    bool Fail(const JValue& v, const std::string& what) {
        ctx_.Fail(v.where, what);
        return false;
    }

    // Both bounds are inclusive. On failure *pv is left as it was.
    bool Int(const JValue& v, const char* pszName, long long lo, long long hi, long long* pv) {
        if (v.type != JValue::Int || v.fHuge || v.i < lo || v.i > hi)
            return Fail(v, std::string("\"") + pszName + "\" must be a whole number from " +
                               std::to_string(lo) + " to " + std::to_string(hi));
        *pv = v.i;
        return true;
    }

    template <typename T>
    bool NumField(const JValue& obj, const char* pszName, long long lo, long long hi, T* pv) {
        const JValue* p = obj.Field(pszName);
        if (!p) return true; // keeps its default
        long long v = 0;
        if (!Int(*p, pszName, lo, hi, &v)) return false;
        *pv = static_cast<T>(v);
        return true;
    }
    bool U32Field(const JValue& o, const char* psz, ULONG* pv) {
        return NumField(o, psz, 0, 4294967295ll, pv);
    }
    bool I32Field(const JValue& o, const char* psz, LONG* pv) {
        return NumField(o, psz, -2147483648ll, 2147483647ll, pv);
    }
    bool U16Field(const JValue& o, const char* psz, USHORT* pv) {
        return NumField(o, psz, 0, 65535, pv);
    }

    bool Object(const JValue* p, const char* pszName) {
        if (p->type != JValue::Object)
            return Fail(*p, std::string("\"") + pszName + "\" must be an object");
        return true;
    }

    // Fields left out keep what *pSwp already holds, so a window can be given in part. The chain
    // stops at the first bad field, with those before it already stored.
    bool SwpField(const JValue& obj, const char* pszName, SWP* pSwp) {
        const JValue* p = obj.Field(pszName);
        if (!p) return true;
        if (!Object(p, pszName)) return false;
        return U32Field(*p, "fl", &pSwp->fl) && I32Field(*p, "cy", &pSwp->cy) &&
               I32Field(*p, "cx", &pSwp->cx) && I32Field(*p, "y", &pSwp->y) &&
               I32Field(*p, "x", &pSwp->x) &&
               U32Field(*p, "hwndInsertBehind", &pSwp->hwndInsertBehind) &&
               U32Field(*p, "hwnd", &pSwp->hwnd) && U32Field(*p, "reserved1", &pSwp->ulReserved1) &&
               U32Field(*p, "reserved2", &pSwp->ulReserved2);
    }

    // The caller must fill *pf and *psPoint with defaults beforehand, as each missing field leaves
    // its member alone.
    bool FontField(const JValue& obj, const char* pszName, FATTRS* pf, SHORT* psPoint) {
        const JValue* p = obj.Field(pszName);
        if (!p) return true;
        if (!Object(p, pszName)) return false;
        if (!NumField(*p, "pointSize", -32768, 32767, psPoint) ||
            !U16Field(*p, "recordLength", &pf->usRecordLength) ||
            !U16Field(*p, "selection", &pf->fsSelection) || !I32Field(*p, "match", &pf->lMatch) ||
            !U16Field(*p, "registry", &pf->idRegistry) ||
            !U16Field(*p, "codePage", &pf->usCodePage) ||
            !I32Field(*p, "maxBaselineExt", &pf->lMaxBaselineExt) ||
            !I32Field(*p, "aveCharWidth", &pf->lAveCharWidth) ||
            !U16Field(*p, "type", &pf->fsType) || !U16Field(*p, "fontUse", &pf->fsFontUse))
            return false;
        // The raw bytes win over "facename" when both are given. They replace the whole array,
        // including what follows the terminating zero, and are not converted to the code page.
        if (const JValue* pFace = p->Field("facenameBytes")) {
            std::string bytes;
            if (pFace->type != JValue::String || !DecodeBase64(pFace->s, &bytes) ||
                bytes.size() != FACESIZE)
                return Fail(*pFace, "\"facenameBytes\" must be base64 of 32 bytes");
            std::memcpy(pf->szFacename, bytes.data(), FACESIZE);
        } else if (const JValue* pFace = p->Field("facename")) {
            std::string face;
            if (!Text(*pFace, "facename", &face)) return false;
            // The length is measured after conversion, in code page bytes. Stopping at FACESIZE -
            // 1 leaves room for the terminating zero.
            if (face.size() >= FACESIZE)
                return Fail(*pFace, "\"facename\" holds at most 31 characters");
            // Clearing first removes the rest of a longer default name and supplies the
            // terminator.
            std::memset(pf->szFacename, 0, FACESIZE);
            std::memcpy(pf->szFacename, face.data(), face.size());
        }
        return true;
    }

    // The tree holds UTF-8; the result is in the context's code page. The value's place goes along
    // so that a failed conversion can be reported there.
    bool Text(const JValue& v, const char* pszName, std::string* pOut) {
        if (v.type != JValue::String)
            return Fail(v, std::string("\"") + pszName + "\" must be a string");
        return ctx_.ToCodePage(v.s, v.where, pOut);
    }

    bool TextField(const JValue& obj, const char* pszName, std::string* pOut) {
        const JValue* p = obj.Field(pszName);
        if (!p) return true;
        return Text(*p, pszName, pOut);
    }

    // An entry's text or a list's title: a string without U+0000.
    bool EntryText(const JValue& v, const char* pszName, std::string* pOut) {
        if (v.type != JValue::String)
            return Fail(v, std::string("\"") + pszName + "\" must be a string");
        return ctx_.EntryText(v.s, v.where, pOut);
    }
    bool EntryTextField(const JValue& obj, const char* pszName, std::string* pOut) {
        const JValue* p = obj.Field(pszName);
        return !p || EntryText(*p, pszName, pOut);
    }

    // Three cases differ: a field left out keeps the stamp, null clears both date and time, and a
    // string must parse.
    bool StampField(const JValue& obj, const char* pszName, DateStamp* pd, TimeStamp* pt) {
        const JValue* p = obj.Field(pszName);
        if (!p) return true; // keeps its default
        if (p->type == JValue::Null) {
            *pd = {};
            *pt = {};
            return true;
        }
        if (p->type != JValue::String || !ParseStampText(p->s, pd, pt))
            return Fail(*p, std::string("\"") + pszName +
                                "\" must be a stamp \"YYYY-MM-DDTHH:MM:SS\" or null");
        return true;
    }

    // Here a field left out counts the same as null: both leave the date cleared, unlike
    // StampField.
    bool DateField(const JValue& obj, const char* pszName, DateStamp* pd) {
        const JValue* p = obj.Field(pszName);
        *pd = {};
        if (!p || p->type == JValue::Null) return true;
        if (p->type != JValue::String || !ParseDateText(p->s, pd))
            return Fail(*p,
                        std::string("\"") + pszName + "\" must be a date \"YYYY-MM-DD\" or null");
        return true;
    }

    // Turns the "entries" array into the node's binary content. The caller must have set
    // pn->ulKind and found "entries" in jn, because the pointer is used without a test for null.
    bool Entries(const JValue& jn, InterNode* pn, std::string* pContent, ULONG* pcEntries) {
        const JValue* pEntries = jn.Field("entries");
        if (pEntries->type != JValue::Array) return Fail(*pEntries, "\"entries\" must be an array");
        // The texts are kept here while the blob is made from views of them.
        std::vector<std::array<std::string, 6>> texts(pEntries->items.size());
        // Both vectors get their full size now. The entries will point into texts, so texts must
        // not be resized or changed once that is done, until EncodeBlob returns.
        std::vector<EntryFields> entries(pEntries->items.size());
        std::string titles[2];
        // Titles are read for a list alone; for the other kinds the two strings stay empty and a
        // "titles" field is ignored.
        if (pn->ulKind == NK_LIST) {
            const JValue* pTitles = jn.Field("titles");
            if (pTitles) {
                if (pTitles->type != JValue::Array || pTitles->items.size() != 2)
                    return Fail(*pTitles, "\"titles\" must be an array of two strings");
                if (!EntryText(pTitles->items[0], "titles", &titles[0]) ||
                    !EntryText(pTitles->items[1], "titles", &titles[1]))
                    return false;
            } else {
                titles[0] = LST2_DEFAULT_TITLE1;
                titles[1] = LST2_DEFAULT_TITLE2;
            }
        } else if (!IsEntryKind(pn->ulKind)) {
            return Fail(*pEntries, "only address books, to-do lists and lists have entries");
        }
        for (size_t k = 0; k < entries.size(); ++k) {
            const JValue& je = pEntries->items[k];
            if (!Object(&je, "entries")) return false;
            EntryFields& e = entries[k];
            // Each kind fills its texts from slot 0 up: six for an address, one for a task, two
            // for a list row. A text field left out stays an empty string.
            switch (pn->ulKind) {
            case NK_ADDRBOOK:
                for (int i = 0; i < 6; ++i)
                    if (!EntryTextField(je, kAddrFieldNames[i], &texts[k][static_cast<size_t>(i)]))
                        return false;
                if (!DateField(je, "date", &e.date[ADDR_DATE])) return false;
                break;
            case NK_TODOLIST: {
                if (!EntryTextField(je, "task", &texts[k][0])) return false;
                if (const JValue* pDone = je.Field("done")) {
                    if (pDone->type != JValue::Bool)
                        return Fail(*pDone, "\"done\" must be true or false");
                    e.ulDone = pDone->b ? 1 : 0;
                }
                if (!DateField(je, "entryDate", &e.date[TODO_ENTRYDATE]) ||
                    !DateField(je, "targetDate", &e.date[TODO_TARGETDATE]) ||
                    !DateField(je, "completionDate", &e.date[TODO_DONEDATE]))
                    return false;
                break;
            }
            case NK_LIST:
                if (!EntryTextField(je, "column1", &texts[k][0]) ||
                    !EntryTextField(je, "column2", &texts[k][1]) ||
                    !DateField(je, "date", &e.date[LST2_DATE]))
                    return false;
                break;
            }
            // The views are set once all texts of this entry are in place, since a later
            // assignment to a string could move its characters.
            for (int i = 0; i < EntryTextCount(pn->ulKind); ++i)
                e.text[i] = texts[k][static_cast<size_t>(i)];
        }
        const std::vector<BYTE> blob = EncodeBlob(pn->ulKind, entries, titles[0], titles[1]);
        pContent->assign(reinterpret_cast<const char*>(blob.data()), blob.size());
        *pcEntries = static_cast<ULONG>(entries.size());
        return true;
    }

    // The order matters: level and kind first, since the new node's defaults are made from them,
    // then the fields that override those defaults, and the content last, because the kind decides
    // which form it may take.
    bool Node(const JValue& jn, LONG lPrev, InterNode* pn) {
        if (!Object(&jn, "nodes")) return false;
        const JValue* pLevel = jn.Field("level");
        if (!pLevel) return Fail(jn, "a node needs its \"level\"");
        long long lLevel = 0;
        if (!Int(*pLevel, "level", 0, lPrev + 1, &lLevel)) return false;
        pn->lLevel = static_cast<LONG>(lLevel);

        const JValue* pKind = jn.Field("kind");
        if (!pKind) return Fail(jn, "a node needs its \"kind\"");
        // A kind may be given by name or number. The number form takes any 32-bit value, so kinds
        // without a name can be carried too.
        if (pKind->type == JValue::String) {
            if (!ParseJsonKindName(pKind->s, &pn->ulKind))
                return Fail(*pKind, "\"" + pKind->s +
                                        "\" is not a kind (document, book, chapter, section, "
                                        "page, addressBook, todoList, list, or a number)");
        } else {
            long long v = 0;
            if (!Int(*pKind, "kind", 0, 4294967295ll, &v)) return false;
            pn->ulKind = static_cast<ULONG>(v);
        }
        const JValue* pName = jn.Field("name");
        if (pName) {
            const JValue* pB64 = jn.Field("nameIsBase64");
            // With the flag set to true the decoded bytes are the name as it stands, with no code
            // page conversion. Any other value of the flag means plain text.
            if (pB64 && pB64->type == JValue::Bool && pB64->b) {
                if (pName->type != JValue::String || !DecodeBase64(pName->s, &pn->name))
                    return Fail(*pName, "\"name\" must be base64 here");
            } else if (!Text(*pName, "name", &pn->name)) {
                return false;
            }
            if (pn->name.find('\0') != std::string::npos)
                return Fail(*pName, "a name cannot hold the character U+0000");
        }
        // A field left out takes a new node's value: created now, the root with icons,
        // written now and the default font when it has content.
        std::string name = std::move(pn->name);
        *pn = ctx_.NewNode(pn->ulKind, pn->lLevel, std::move(name));
        // cRead_ is the index this node will have in pDoc->nodes. The two keep step because a node
        // that fails ends the whole read.
        if (!jn.Field("flags")) flagsMissing_.push_back(cRead_);
        cRead_++;
        if (!U32Field(jn, "flags", &pn->flNode) || !U32Field(jn, "reserved", &pn->ulReserved) ||
            !StampField(jn, "created", &pn->dateCreate, &pn->timeCreate) ||
            !StampField(jn, "written", &pn->dateWrite, &pn->timeWrite) ||
            !StampField(jn, "accessed", &pn->dateAccess, &pn->timeAccess))
            return false;

        // The content: text, entries, or its bytes.
        std::string content;
        // Text and raw bytes count as one entry unless "entryCount" says otherwise.
        ULONG cEntries = 1;
        bool fEntries = false;
        const JValue* pText = jn.Field("text");
        const JValue* pEntries = jn.Field("entries");
        const JValue* pBytes = jn.Field("contentBase64");
        // Counts the fields that are present, whatever their type; a "text" of null beside
        // "entries" is refused as well.
        if ((pText != nullptr) + (pEntries != nullptr) + (pBytes != nullptr) > 1)
            return Fail(jn, "a node has one of \"text\", \"entries\" and \"contentBase64\"");
        if (pText) {
            if (IsEntryKind(pn->ulKind))
                return Fail(*pText, "an address book, to-do list or list has entries, not text");
            if (!Text(*pText, "text", &content)) return false;
        } else if (pEntries) {
            if (!Entries(jn, pn, &content, &cEntries)) return false;
            fEntries = true;
        } else if (pBytes) {
            if (pBytes->type != JValue::String || !DecodeBase64(pBytes->s, &content))
                return Fail(*pBytes, "\"contentBase64\" must be base64");
        }
        pn->content = std::move(content);
        // Without content the node is finished: "window", "font", "state" and the counts are
        // neither read nor checked, even when given.
        if (pn->content.empty()) return true;

        // A node with content keeps its window, font and counts; missing ones are a new node's.
        const DateStamp dateWrite = pn->dateWrite;
        const TimeStamp timeWrite = pn->timeWrite;
        ctx_.SetContent(*pn, pn->content.str(), cEntries);
        // SetContent puts in a new write stamp, so a stamp from the file is saved before the call
        // and restored after it. A "written" of null counts as given and restores the cleared
        // stamp.
        if (jn.Field("written")) {
            pn->dateWrite = dateWrite;
            pn->timeWrite = timeWrite;
        }
        // With "entries" the count is already known from the array, and an "entryCount" in the
        // file is ignored so that the two cannot disagree.
        if (!fEntries && !U32Field(jn, "entryCount", &pn->cEntries)) return false;
        return U32Field(jn, "state", &pn->flState) && U32Field(jn, "spare", &pn->ulSpare) &&
               SwpField(jn, "window", &pn->swpWindow) &&
               FontField(jn, "font", &pn->fattrs, &pn->sPointSize) &&
               I32Field(jn, "splitBar", &pn->lSplitBar);
    }

    ImportContext& ctx_;
    size_t cRead_ = 0;                 // nodes read so far
    std::vector<size_t> flagsMissing_; // the nodes given without "flags", in order
};

} // namespace

// Runs in two passes: the parser builds the whole tree, then DocReader turns it into a document.
// The tree must be complete first because "codePage" may stand anywhere in the root, yet must be
// known before a text is converted.
ImportResult ImportJson(std::string_view input, const ImportOptions& options, InterDocument* pDoc) {
    ImportResult result;
    ImportContext ctx(options, &result);
    ctx.KeepCarriageReturns();
    const char* pFar = input.data();
    Builder builder(input, &pFar);
    // Both iterators share pFar, which Builder reads to place its values; it starts at the first
    // byte, so nothing counts as read yet.
    CountingIterator first{input.data(), &pFar}, last{input.data() + input.size(), &pFar};
    const bool fParsed = nlohmann::json::sax_parse(first, last, &builder);
    if (!fParsed) {
        ctx.Fail(builder.errorAt_,
                 builder.error_.empty() ? "the JSON cannot be read" : builder.error_);
        return result;
    }
    // The texts go back into the code page they were written from.
    struct PageGuard {
        // The code page is saved here and put back on each way out of the function, including the
        // early returns. It is set back only if it was changed.
        ULONG ulWas = PmQueryCodePage();
        ~PageGuard() {
            if (PmQueryCodePage() != ulWas) PmSetCodePage(ulWas);
        }
    } guard;
    // A root that is not an object is left for DocReader to report. A "codePage" that is not a
    // whole number from 1 to 65535 is passed over and the current page stays; a huge number has i
    // at 0 and falls out the same way.
    if (builder.root.type == JValue::Object)
        if (const JValue* p = builder.root.Field("codePage"))
            if (p->type == JValue::Int && p->i > 0 && p->i < 65536 &&
                static_cast<ULONG>(p->i) != guard.ulWas) {
                // The caller does not allow a switch, so the import fails; fOtherCodePage lets it
                // tell this case from other failures.
                if (options.fKeepCodePage) {
                    ctx.Fail({}, "the document is of code page " + std::to_string(p->i));
                    result.fOtherCodePage = true;
                    return result;
                }
                // The page is switched before the context takes it over, and both come before
                // Read, which converts the texts.
                PmSetCodePage(static_cast<ULONG>(p->i));
                ctx.TakeCurrentCodePage();
                if (options.fCodePageChosen)
                    ctx.Note("the texts were taken into code page " + std::to_string(p->i) +
                             ", the one the file was written from");
            }
    // Reading goes into a local document, so *pDoc is untouched when the import fails and fOk is
    // set only after the move.
    InterDocument doc;
    if (!DocReader(ctx).Read(builder.root, &doc)) return result;
    *pDoc = std::move(doc);
    result.fOk = true;
    return result;
}
