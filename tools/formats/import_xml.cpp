// The XML formats, read with expat as a stream (any depth, no recursion): OPML outlines and
// CherryTree documents (.ctd).
#include "tools/formats/common.h"
#include "tools/formats/json_form.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// A path in a link to a file or folder, which CherryTree writes in base64: the path, or the
// link as it stands when that is not one.
std::string LinkedPath(const std::string& encoded) {
    // Decoding alone does not prove the link was base64, since a plain path can use the same
    // alphabet. The result must therefore also be valid UTF-8 without control characters. "docs",
    // for one, decodes to the bytes 76 87 2C; 87 cannot begin a UTF-8 character, so "docs" itself
    // is returned.
    std::string path;
    if (!DecodeBase64(encoded, &path) || path.empty()) return encoded;
    for (size_t i = 0; i < path.size();) {
        char32_t c = 0;
        size_t cb = 0;
        if (!CodePageText::DecodeUtf8(path, i, &c, &cb) || c < 0x20 || c == 0x7f) return encoded;
        // DecodeUtf8 reports in cb how many bytes the character took, so the next round starts on
        // a character boundary.
        i += cb;
    }
    return path;
}

// Up to a few of the items, quoted, then how many more there are.
std::string Some(const std::vector<std::string>& items) {
    // The items are joined as they come, so callers add any quotes themselves. Seven items give
    // the first five and then " and 2 more"; five or fewer are listed in full.
    constexpr size_t kShown = 5;
    std::string s;
    for (size_t i = 0; i < items.size() && i < kShown; ++i)
        s += (i ? ", " : "") + items[i];
    if (items.size() > kShown) s += " and " + std::to_string(items.size() - kShown) + " more";
    return s;
}

// What both readers share: the parser, its places and its errors.
class XmlReader {
  public:
    XmlReader(ImportContext& ctx) : ctx_(ctx) {
        ctx_.KeepCarriageReturns();          // the parser has made line ends LF; a &#13; is meant
        parser_ = XML_ParserCreate(nullptr); // the encoding the file declares, else UTF-8
        // The handlers are static functions, as expat is a C library; the reader reaches them
        // through this pointer and must stay at its address while the parser lives.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlReader::OnStart, &XmlReader::OnEnd);
        XML_SetCharacterDataHandler(parser_, &XmlReader::OnText);
    }
    virtual ~XmlReader() { XML_ParserFree(parser_); }
    // A copy would free the same parser a second time, and the parser's user data would still
    // point at the first reader.
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Feeds the whole input to expat, which calls Start, End and Text from inside XML_Parse.
    // Returns false on malformed XML and also on a failure that a handler recorded in the context.
    bool Parse(std::string_view input) {
        // In pieces, so that a stop after an error comes soon and no length overflows an int.
        constexpr size_t kPiece = 1 << 20;
        // The test is <= so that an empty input still makes one pass, with length 0 and the final
        // flag set, and expat can report that there is no element. An input of 2.5 pieces takes
        // three passes; one of exactly one piece is final in the first.
        for (size_t off = 0; off <= input.size(); off += kPiece) {
            const size_t cb = std::min(kPiece, input.size() - off);
            const bool fFinal = off + cb >= input.size();
            if (XML_Parse(parser_, input.data() + off, static_cast<int>(cb), fFinal) ==
                XML_STATUS_ERROR) {
                // When a handler has stopped the parser, XML_Parse returns an error too. The
                // handler's message says what was really wrong, so it is kept and expat's
                // "aborted" is not put over it.
                if (!ctx_.Failed())
                    ctx_.Fail(Here(), std::string("the XML is not well-formed: ") +
                                          XML_ErrorString(XML_GetErrorCode(parser_)));
                return false;
            }
            if (fFinal) break;
        }
        return !ctx_.Failed();
    }

  protected:
    // ppAttrs holds names and values in turn and ends with a null pointer. The strings belong to
    // expat and last only for the call, so whatever is needed later has to be copied.
    virtual void Start(const char* pszName, const char** ppAttrs) = 0;
    virtual void End(const char* pszName) = 0;
    // Expat may deliver one run of text in several calls, so an implementation must append and act
    // on the whole only at the end tag.
    virtual void Text(std::string_view text) = 0;

    // Expat counts lines from 1 but columns from 0, hence the 1 added to the column alone.
    InPlace Here() const {
        return {static_cast<unsigned long>(XML_GetCurrentLineNumber(parser_)),
                static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser_)) + 1};
    }
    // Stops the parse after an error of the reader's own.
    void Stop(const std::string& what) {
        // The failure is recorded before the parser is stopped, so Parse finds it and adds no
        // message of its own. XML_FALSE makes the stop final: the parse cannot be resumed.
        ctx_.Fail(Here(), what);
        XML_StopParser(parser_, XML_FALSE);
    }
    // Returns null for an attribute that is absent, which callers can tell from one that is
    // present but empty. The pointer is into expat's memory and holds only during the handler.
    static const char* Attr(const char** ppAttrs, const char* pszName) {
        for (size_t i = 0; ppAttrs[i]; i += 2)
            if (!std::strcmp(ppAttrs[i], pszName)) return ppAttrs[i + 1];
        return nullptr;
    }
    // The conversion for use inside handlers: when it fails the parse is stopped as well, so the
    // handler only has to return.
    bool ToCodePage(std::string_view utf8, InPlace where, std::string* pOut) {
        if (ctx_.ToCodePage(utf8, where, pOut)) return true;
        XML_StopParser(parser_, XML_FALSE);
        return false;
    }

    ImportContext& ctx_;
    XML_Parser parser_;

  private:
    static void XMLCALL OnStart(void* pv, const XML_Char* pszName, const XML_Char** ppAttrs) {
        auto* self = static_cast<XmlReader*>(pv);
        // Expat can still make a few calls after XML_StopParser, for example the end of an empty
        // element. The check here, and in the two handlers below, keeps them from working on
        // half-updated state.
        if (!self->ctx_.Failed()) self->Start(pszName, ppAttrs);
    }
    static void XMLCALL OnEnd(void* pv, const XML_Char* pszName) {
        auto* self = static_cast<XmlReader*>(pv);
        if (!self->ctx_.Failed()) self->End(pszName);
    }
    static void XMLCALL OnText(void* pv, const XML_Char* pch, int cch) {
        auto* self = static_cast<XmlReader*>(pv);
        if (!self->ctx_.Failed() && cch > 0)
            self->Text(std::string_view(pch, static_cast<size_t>(cch)));
    }
};

// ---- OPML ------------------------------------------------------------------------------------

class OpmlReader : public XmlReader {
  public:
    using XmlReader::XmlReader;

    // The handlers gather the outlines flat in nodes_, in file order and with the nesting depth as
    // level. Only after the parse is the number of top outlines known, and with it whether the
    // levels stand or all move down by one.
    bool Read(std::string_view input, InterDocument* pDoc) {
        if (!Parse(input)) return false;
        if (!fOpml_) {
            ctx_.Fail({1, 1}, "this is not an OPML file (no <opml> element)");
            return false;
        }
        if (!keptAttrs_.empty()) {
            std::string names;
            for (const std::string& a : keptAttrs_)
                names += (names.empty() ? "" : ", ") + a;
            ctx_.Note("outline attributes a document has no place for (" + names +
                      ") were kept in the outlines' texts, a line \"name: value\" each");
        }
        if (!headItems_.empty())
            ctx_.Note("the file's head was left out but for its title: " + Some(headItems_));
        // One outline at the top is the document itself; more stand under a new root.
        size_t cTop = 0;
        // Adds 1 for each outline at level 0. A body without outlines leaves 0, which takes the
        // path of the new root and gives a document of the root alone.
        for (const InterNode& n : nodes_)
            cTop += n.lLevel == 0;
        std::string rootName;
        if (cTop == 1) {
            std::string title;
            // The title is converted before the comparison because the node names are already in
            // the code page. The same text in two encodings would otherwise look like two names
            // and cause a needless note.
            if (!title_.empty() && ctx_.ToCodePage(title_, titleAt_, &title) &&
                title != nodes_[0].name)
                ctx_.Note("the title of the file's head (\"" + title_ +
                          "\") was left out: the document is named after its one outline");
            // The first outline met is always at level 0, so with a single top outline it is
            // nodes_[0]. The others already have the right levels below it: its children stand at
            // 1.
            pDoc->nodes = std::move(nodes_);
            pDoc->nodes[0].ulKind = NK_DOCUMENT;
            pDoc->nodes[0].flNode = NF_ICONVIEW;
            // The title's conversion above can still have failed after a good parse, so the
            // context is asked once more.
            return !ctx_.Failed();
        }
        if (!ctx_.ToCodePage(title_.empty() ? ctx_.Options().rootName : title_, titleAt_,
                             &rootName))
            return false;
        pDoc->nodes.push_back(ctx_.NewNode(NK_DOCUMENT, 0, rootName));
        for (size_t i = 0; i < nodes_.size(); ++i) {
            InterNode& n = nodes_[i];
            // Under the new root every outline stands one level deeper. A kind derived from the
            // depth is worked out again for the new level, while a kind the file named stays.
            // marked_ has one entry per node, at the same index.
            n.lLevel++;
            if (!marked_[i]) n.ulKind = KindForDepth(n.lLevel);
            pDoc->nodes.push_back(std::move(n));
        }
        return true;
    }

  private:
    void Start(const char* pszName, const char** ppAttrs) override {
        const std::string_view name = pszName;
        if (name == "opml") fOpml_ = true;
        // A title counts only inside the head; the place is remembered because the conversion
        // happens after the parse, when Here() no longer points at it.
        if (name == "title" && fInHead_) {
            fInTitle_ = true;
            titleAt_ = Here();
        } else if (fInHead_ && headDepth_++ == 0) {
            // headDepth_ goes up for each element in the head but a title, yet only the outermost
            // one, met at depth 0, names the item. With one element nested in another the depth
            // runs 1, 2, 1, 0, and End writes a single item at the last step.
            headItem_ = name; // an element of the head: its text is named in a note
            headText_.clear();
        }
        // Set after the test above, so the head element does not count itself as one of its own
        // items.
        if (name == "head") fInHead_ = true;
        if (name == "body") fInBody_ = true;
        if (name != "outline" || !fInBody_) return;
        const InPlace at = Here();
        const char* pszText = Attr(ppAttrs, "text");
        if (!pszText) pszText = Attr(ppAttrs, "title");
        std::string nodeName, note;
        if (!ToCodePage(pszText ? pszText : "", at, &nodeName)) return;
        if (nodeName.find('\0') != std::string::npos) return Stop("a name cannot hold U+0000");
        // The note, and after it what the outline's other attributes say, as lines.
        std::string text = Attr(ppAttrs, "_note") ? Attr(ppAttrs, "_note") : "";
        // An outline with the note "at noon" and an attribute due="Friday" gets the text "at
        // noon", then the line "due: Friday". The title is skipped when it served as the name or
        // equals it, and is kept as a line when it says something else.
        for (size_t i = 0; ppAttrs[i]; i += 2) {
            const std::string_view a = ppAttrs[i], v = ppAttrs[i + 1];
            if (a == "text" || a == "_note" || a == kOpmlKindAttr ||
                (a == "title" && (!pszText || v == pszText)))
                continue;
            text += (text.empty() ? "" : "\n") + std::string(a) + ": " + std::string(v);
            // Each attribute name is listed once, in the order first met, however many outlines
            // carry it.
            if (std::find(keptAttrs_.begin(), keptAttrs_.end(), a) == keptAttrs_.end())
                keptAttrs_.emplace_back(a);
        }
        if (!ToCodePage(text, at, &note)) return;
        // depth_ is the number of outlines open around this one, so a top outline gets level 0.
        const LONG lLevel = static_cast<LONG>(depth_);
        // Our own export names each text node's kind.
        const ULONG ulMarked = OpmlMarkedKind(Attr(ppAttrs, kOpmlKindAttr));
        nodes_.push_back(
            ctx_.NewNode(ulMarked ? ulMarked : KindForDepth(lLevel), lLevel, nodeName));
        // Pushed together with the node, as Read looks both up by the same index.
        marked_.push_back(ulMarked != 0);
        ctx_.SetContent(nodes_.back(), std::move(note), 1);
        // Raised only once the node is stored, so the outlines inside it see it as their parent.
        // The returns above follow a failure, after which no handler does any more work and the
        // count no longer matters.
        depth_++;
    }
    void End(const char* pszName) override {
        const std::string_view name = pszName;
        if (name == "outline" && fInBody_ && depth_ > 0) depth_--;
        if (name == "title") fInTitle_ = false;
        // Cleared before the test below, so that the end of the head is not taken for the end of
        // an element inside it. This mirrors the order in Start.
        if (name == "head") fInHead_ = false;
        if (fInHead_ && name != "title" && headDepth_ > 0 && --headDepth_ == 0) {
            const std::string_view value = Trimmed(headText_);
            headItems_.push_back(value.empty() ? headItem_
                                               : headItem_ + " (\"" + std::string(value) + "\")");
        }
        if (name == "body") fInBody_ = false;
    }
    void Text(std::string_view text) override {
        if (fInTitle_) title_.append(text);
        // Text of nested elements runs into the same buffer as that of the outermost element,
        // which is the one the note names.
        if (headDepth_ > 0) headText_.append(text);
    }

    // Indentation and line ends between tags arrive as text too; an element holding nothing else
    // comes out empty, and the note then gives its name alone.
    static std::string_view Trimmed(std::string_view s) {
        const size_t first = s.find_first_not_of(" \t\n");
        if (first == std::string_view::npos) return {};
        return s.substr(first, s.find_last_not_of(" \t\n") - first + 1);
    }

    bool fOpml_ = false, fInHead_ = false, fInBody_ = false, fInTitle_ = false;
    std::string title_;
    InPlace titleAt_;
    size_t depth_ = 0;
    std::vector<InterNode> nodes_;
    std::vector<bool> marked_;           // the node's kind came from the file
    std::vector<std::string> keptAttrs_; // the attributes kept in texts, as first met
    size_t headDepth_ = 0;               // inside an element of the head other than its title
    std::string headItem_, headText_;
    std::vector<std::string> headItems_; // name ("text") of each
};

// ---- CherryTree ------------------------------------------------------------------------------

// Objects that stand at a place in a node's text (by its char_offset).
struct Anchored {
    // In Open::anchored this is the file's own count, in which each earlier object takes one
    // place. In Open::extras it counts characters of text only.
    unsigned long offset;
    std::string text; // UTF-8 put in at that place (a code box, a table)
};

// Nodes go into the caller's document as their start tags are met, so the order in the file is the
// order of the nodes. open_ is the stack of nodes not yet ended; text, boxes and tables gather in
// its last entry until FinishText writes them into the node. What cannot be carried over is
// counted or listed on the way and told in Read's notes.
class CherryTreeReader : public XmlReader {
  public:
    using XmlReader::XmlReader;

    bool Read(std::string_view input, InterDocument* pDoc) {
        // The length 16 is given because the signature ends in a zero byte. Built from the literal
        // alone, the view would stop before that byte with 15 characters and never equal the 16
        // compared.
        if (input.substr(0, 2) == "7z" ||
            input.substr(0, 16) == std::string_view("SQLite format 3\0", 16)) {
            ctx_.Fail({1, 1},
                      "this is a compressed, protected or database CherryTree file; "
                      "save it from CherryTree as \"XML, not protected (.ctd)\" and import that");
            return false;
        }
        std::string rootName;
        if (!ctx_.ToCodePage(ctx_.Options().rootName, {}, &rootName)) return false;
        pDoc_ = pDoc;
        // The root goes in before the parse since the handlers append behind it; it is level 0,
        // and the file's top nodes are level 1.
        pDoc->nodes.push_back(ctx_.NewNode(NK_DOCUMENT, 0, rootName));
        if (!Parse(input)) return false;
        if (!fCherryTree_) {
            ctx_.Fail({1, 1}, "this is not a CherryTree document (no <cherrytree> element)");
            return false;
        }
        if (cFormatted_)
            ctx_.Note("the formatting of " + std::to_string(cFormatted_) +
                      " text runs (bold, italic, colours, sizes, fonts) was left out: the texts "
                      "are plain");
        if (cImages_) ctx_.Note(std::to_string(cImages_) + " images were left out");
        if (!files_.empty())
            ctx_.Note(std::to_string(files_.size()) +
                      " embedded files were left out: " + Some(files_));
        if (!codeNodes_.empty())
            ctx_.Note("the languages of " + std::to_string(codeNodes_.size()) +
                      " code nodes were left out (their texts stay): " + Some(codeNodes_));
        if (!anchors_.empty())
            ctx_.Note(std::to_string(anchors_.size()) +
                      " anchors were left out: " + Some(anchors_));
        if (!styledNames_.empty())
            ctx_.Note("the bold or coloured names of " + std::to_string(styledNames_.size()) +
                      " nodes became plain: " + Some(styledNames_));
        if (!linkTargets_.empty())
            ctx_.Note(
                "the targets of " + std::to_string(linkTargets_.size()) +
                " links were put in the texts after them, between < and >: " + Some(linkTargets_));
        // The names are looked up only now, as a link may point to a node that stands further down
        // in the file and was not known when the link was read.
        if (!nodeLinks_.empty()) {
            std::vector<std::string> links;
            for (const auto& [text, target] : nodeLinks_)
                links.push_back("\"" + text + "\" to " + NodeNamed(target));
            ctx_.Note(std::to_string(nodeLinks_.size()) +
                      " links to other nodes were left out (their texts stay): " + Some(links));
        }
        if (!bookmarks_.empty()) {
            std::vector<std::string> marked;
            for (const std::string& id : bookmarks_)
                marked.push_back(NodeNamed(id));
            ctx_.Note("the bookmarks of " + std::to_string(bookmarks_.size()) +
                      " nodes were left out: " + Some(marked));
        }
        if (cTables_)
            ctx_.Note(std::to_string(cTables_) +
                      " tables became lines of text, cells between \" | \", the header first");
        if (cCodeBoxes_) ctx_.Note(std::to_string(cCodeBoxes_) + " code boxes became text");
        if (cTagged_) ctx_.Note("the tags of " + std::to_string(cTagged_) + " nodes were left out");
        return true;
    }

  private:
    struct Open {
        // An index and not a pointer, because the vector of nodes grows while this node is open
        // and may move its elements.
        size_t iNode;
        std::string text; // UTF-8 of the rich text so far
        std::vector<Anchored> anchored;
        std::vector<Anchored> extras; // put in at a character of the text, taking no place
        unsigned long cChars = 0;     // characters of text
        InPlace where;
    };

    void Start(const char* pszName, const char** ppAttrs) override {
        const std::string_view name = pszName;
        if (name == "cherrytree") {
            fCherryTree_ = true;
            return;
        }
        if (name == "bookmarks") {
            // The unique ids of the bookmarked nodes, between commas.
            std::string_view list = Attr(ppAttrs, "list") ? Attr(ppAttrs, "list") : "";
            // "3,17" gives "3" and then "17". For the last id find returns npos, which min turns
            // into the length of the rest; empty places between commas are skipped.
            while (!list.empty()) {
                const size_t comma = std::min(list.find(','), list.size());
                if (comma > 0) bookmarks_.emplace_back(list.substr(0, comma));
                list.remove_prefix(std::min(list.size(), comma + 1));
            }
            return;
        }
        if (name == "node") {
            // This must come before the new node is pushed, as FinishText works on the last entry
            // of open_, which is still the parent here.
            FinishText(); // the parent's text is whole once a child begins
            // With no node open the level is 1, directly under the root.
            const LONG lLevel = static_cast<LONG>(open_.size()) + 1;
            const InPlace at = Here();
            std::string nodeName;
            const char* pszNodeName = Attr(ppAttrs, "name");
            if (!ToCodePage(pszNodeName ? pszNodeName : "", at, &nodeName)) return;
            if (nodeName.find('\0') != std::string::npos) return Stop("a name cannot hold U+0000");
            InterNode n = ctx_.NewNode(KindForDepth(lLevel), lLevel, nodeName);
            Stamp(Attr(ppAttrs, "ts_creation"), &n.dateCreate, &n.timeCreate);
            const char* pszTags = Attr(ppAttrs, "tags");
            if (pszTags && *pszTags) cTagged_++;
            const char* pszBold = Attr(ppAttrs, "is_bold");
            const char* pszColour = Attr(ppAttrs, "foreground");
            // A missing, empty or "0" is_bold is plain; any other value, or a colour that is not
            // empty, puts the name on the list.
            if ((pszBold && std::strcmp(pszBold, "0") != 0 && *pszBold) ||
                (pszColour && *pszColour))
                styledNames_.push_back("\"" + std::string(pszNodeName ? pszNodeName : "") + "\"");
            // A code node is plain text in a language CherryTree highlights.
            const std::string_view lang =
                Attr(ppAttrs, "prog_lang") ? Attr(ppAttrs, "prog_lang") : "custom-colors";
            // A node without the attribute was taken as "custom-colors" above and so is not
            // reported as code.
            if (lang != "custom-colors" && lang != "plain-text")
                codeNodes_.push_back("\"" + std::string(pszNodeName ? pszNodeName : "") + "\" (" +
                                     std::string(lang) + ")");
            // emplace keeps the first name should an id occur twice.
            if (const char* pszId = Attr(ppAttrs, "unique_id"))
                nodeNames_.emplace(pszId, pszNodeName ? pszNodeName : "");
            pDoc_->nodes.push_back(std::move(n));
            Open o;
            o.iNode = pDoc_->nodes.size() - 1;
            o.where = at;
            const char* pszWritten = Attr(ppAttrs, "ts_lastsave");
            // Copied into a string because the attribute is gone by the time the end tag needs it.
            // It is pushed and popped together with open_, so the two stacks have the same height.
            writtenStamp_.push_back(pszWritten ? pszWritten : "");
            open_.push_back(std::move(o));
            return;
        }
        // Everything below belongs to a node and uses open_.back(), which must not be called on an
        // empty stack.
        if (open_.empty()) return;
        if (name == "rich_text") {
            fInRich_ = true;
            link_.clear();
            bool fFormatted = false;
            // A run counts once as formatted, however many such attributes it has; a link and a
            // left justification do not make it so.
            for (size_t i = 0; ppAttrs[i]; i += 2) {
                const std::string_view a = ppAttrs[i], v = ppAttrs[i + 1];
                if (a == "link") {
                    link_ = ppAttrs[i + 1];
                    // A byte position in the node's text, before the run's own text arrives, so
                    // that End can cut out exactly the words of the link.
                    linkTextFrom_ = open_.back().text.size();
                } else if (!(a == "justification" && v == "left")) // left is where text stands
                    fFormatted = true;
            }
            cFormatted_ += fFormatted;
        } else if (name == "codebox") {
            fInCode_ = true;
            code_.clear();
            // Kept in a member until the end tag, which brings no attributes; code boxes and
            // tables share it.
            anchorOffset_ = Offset(ppAttrs);
            cCodeBoxes_++;
        } else if (name == "table") {
            fInTable_ = true;
            rows_.clear();
            anchorOffset_ = Offset(ppAttrs);
            cTables_++;
        } else if (name == "row" && fInTable_) {
            row_.clear();
        } else if (name == "cell" && fInTable_) {
            fInCell_ = true;
            cell_.clear();
        } else if (name == "encoded_png") {
            fInImage_ = true;
            if (const char* pszAnchor = Attr(ppAttrs, "anchor"))
                anchors_.push_back(pszAnchor);
            else if (const char* pszFile = Attr(ppAttrs, "filename"))
                files_.push_back(pszFile);
            else
                cImages_++;
            // The object takes one place in the text even though nothing stands for it.
            open_.back().anchored.push_back({Offset(ppAttrs), std::string()});
        }
    }

    void End(const char* pszName) override {
        const std::string_view name = pszName;
        if (name == "node" && !open_.empty()) {
            FinishText();
            // FinishText has just run, so the content is complete and shows whether the node has a
            // text at all.
            if (const InterNode& n = pDoc_->nodes[open_.back().iNode]; n.content.empty()) {
                // no text: no write stamp
            } else {
                InterNode& m = pDoc_->nodes[open_.back().iNode];
                Stamp(writtenStamp_.back().c_str(), &m.dateWrite, &m.timeWrite);
            }
            writtenStamp_.pop_back();
            open_.pop_back();
            return;
        }
        if (open_.empty()) return;
        if (name == "rich_text") {
            fInRich_ = false;
            if (!link_.empty()) {
                // A link to the web, a file or a folder keeps its target after the text; a
                // link to a node of this file ("node ID" and maybe an anchor) has no place here.
                Open& o = open_.back();
                // The kind is four letters and a space, so the target starts at the sixth
                // character.
                const std::string_view kind = std::string_view(link_).substr(0, 5);
                std::string target;
                if (kind == "webs ")
                    target = link_.substr(5);
                else if (kind == "file " || kind == "fold ")
                    target = LinkedPath(link_.substr(5));
                else if (kind != "node ")
                    target = link_; // a kind of link we do not know: as it stands
                if (!target.empty()) {
                    // At the end tag cChars covers the link's own words, so the target lands right
                    // behind them: after 8 characters of text it goes in at place 8. As an extra
                    // it does not shift the places of the boxes and tables.
                    o.extras.push_back({o.cChars, " <" + target + ">"});
                    linkTargets_.push_back(target);
                } else if (kind == "node ") {
                    // The min keeps substr from throwing if the text has become shorter than the
                    // remembered position.
                    const std::string text = o.text.substr(std::min(linkTextFrom_, o.text.size()));
                    const std::string_view rest = std::string_view(link_).substr(5);
                    // A link "node 12 intro" leaves "12 intro" here, and the id is what stands
                    // before the space: "12". Without an anchor the whole rest is the id.
                    const size_t space = std::min(rest.find(' '), rest.size());
                    nodeLinks_.emplace_back(text, std::string(rest.substr(0, space)));
                }
            }
        } else if (name == "codebox") {
            fInCode_ = false;
            open_.back().anchored.push_back({anchorOffset_, code_});
        } else if (name == "cell") {
            fInCell_ = false;
            row_.push_back(cell_);
        } else if (name == "row" && fInTable_) {
            std::string line;
            for (size_t i = 0; i < row_.size(); ++i)
                line += (i ? " | " : "") + row_[i];
            rows_.push_back(line);
        } else if (name == "table") {
            fInTable_ = false;
            // CherryTree keeps a table's header row last; it is shown first.
            std::string table;
            // Rows read as "1 | 2", "3 | 4", "Name | Age" come out with "Name | Age" on the first
            // line and the other two below it in their order.
            if (!rows_.empty()) {
                table = rows_.back();
                for (size_t i = 0; i + 1 < rows_.size(); ++i)
                    table += "\n" + rows_[i];
            }
            rows_.clear();
            open_.back().anchored.push_back({anchorOffset_, table});
        } else if (name == "encoded_png") {
            fInImage_ = false;
        }
    }

    void Text(std::string_view text) override {
        if (open_.empty()) return;
        // The order of the tests decides where text goes: a cell before a code box, and both
        // before running text. Image data, and the white space between a table's tags, match none
        // of them and are dropped.
        if (fInCell_)
            cell_.append(text);
        else if (fInCode_)
            code_.append(text);
        else if (fInRich_ && !fInImage_ && !fInTable_) {
            open_.back().text.append(text);
            // Counts the bytes that begin a character and passes over UTF-8 continuation bytes
            // (10xxxxxx). "é" is the two bytes C3 A9 and adds 1, which fits offsets counted in
            // characters.
            for (unsigned char b : text)
                open_.back().cChars += (b & 0xC0) != 0x80;
        }
    }

    // A node named by its unique id, as a note shows it.
    std::string NodeNamed(const std::string& id) const {
        const auto it = nodeNames_.find(id);
        return it == nodeNames_.end() ? "node " + id + " (not in the file)"
                                      : "\"" + it->second + "\"";
    }

    static unsigned long Offset(const char** ppAttrs) {
        const char* psz = Attr(ppAttrs, "char_offset");
        // Without the attribute, or with one that does not begin with a number, the object goes to
        // the start of the text.
        return psz ? std::strtoul(psz, nullptr, 10) : 0;
    }

    // Seconds since 1970 (with a fraction) as a local date and time; left alone otherwise.
    void Stamp(const char* psz, DateStamp* pd, TimeStamp* pt) {
        if (!psz || !*psz) return;
        char* pEnd = nullptr;
        const double v = std::strtod(psz, &pEnd);
        // The range is tested before the cast, since converting a double that time_t cannot hold
        // is undefined. On a rejected value the stamps keep what they had. A fraction passes and
        // is cut off by the cast: 1700000000.5 becomes 1700000000.
        if (pEnd == psz || !std::isfinite(v) || v < 0 || v > 253402300799.0) return;
        const std::time_t t = static_cast<std::time_t>(v);
        std::tm tm = {};
        if (!localtime_r(&t, &tm)) return;
        pd->day = static_cast<UCHAR>(tm.tm_mday);
        // struct tm counts months from 0 and years from 1900, hence the two additions.
        pd->month = static_cast<UCHAR>(tm.tm_mon + 1);
        pd->year = static_cast<USHORT>(tm.tm_year + 1900);
        pt->hours = static_cast<UCHAR>(tm.tm_hour);
        pt->minutes = static_cast<UCHAR>(tm.tm_min);
        pt->seconds = static_cast<UCHAR>(tm.tm_sec);
    }

    // The open node's text with its code boxes and tables put in at their places: a place
    // counts characters of the text with one for every object before it.
    void FinishText() {
        // Runs when a child begins and when the node ends, so it can run several times for one
        // node. Each time it adds what has gathered to the content already there and empties the
        // buffers, so that nothing is written twice.
        if (open_.empty()) return;
        Open& o = open_.back();
        if (o.text.empty() && o.anchored.empty()) return;
        if (o.anchored.empty() && o.extras.empty()) {
            // Plain text only: nothing to place.
            InterNode& n = pDoc_->nodes[o.iNode];
            std::string bytes;
            const bool fOk = ToCodePage(o.text, o.where, &bytes);
            o.text.clear();
            o.cChars = 0;
            if (fOk) ctx_.SetContent(n, n.content.str() + bytes, 1);
            return;
        }
        // The text's characters, each as its bytes.
        std::vector<std::string_view> chars;
        for (size_t i = 0; i < o.text.size();) {
            size_t cb = 1;
            while (i + cb < o.text.size() &&
                   (static_cast<unsigned char>(o.text[i + cb]) & 0xC0) == 0x80)
                cb++;
            // These are views into o.text, which must therefore stay unchanged until the new text
            // has been put together.
            chars.push_back(std::string_view(o.text).substr(i, cb));
            i += cb;
        }
        // What goes in before each character (and after the last).
        std::vector<std::vector<std::pair<bool, std::string>>> before(chars.size() + 1);
        // Extras are entered before the objects, so a link's target stays next to its words when a
        // box or table falls on the same place. An offset past the end is put after the last
        // character.
        for (const Anchored& x : o.extras)
            before[std::min<size_t>(x.offset, chars.size())].emplace_back(false, x.text);
        // Stable, so that objects with the same offset keep the order they have in the file.
        std::stable_sort(o.anchored.begin(), o.anchored.end(),
                         [](const Anchored& a, const Anchored& b) { return a.offset < b.offset; });
        for (size_t k = 0; k < o.anchored.size(); ++k) {
            // After sorting, k objects stand before this one and each took a place. In "abcd" with
            // an image at 1 and a table at 3, the table goes to 3 - 1 = 2, before "c". The test
            // against k keeps the unsigned subtraction from wrapping round.
            const unsigned long at = o.anchored[k].offset > k ? o.anchored[k].offset - k : 0;
            if (!o.anchored[k].text.empty())
                before[std::min<size_t>(at, chars.size())].emplace_back(true, o.anchored[k].text);
        }
        std::string text;
        for (size_t i = 0; i <= chars.size(); ++i) {
            for (const auto& [fBlock, put] : before[i]) {
                // A code box or a table stands on lines of its own.
                if (fBlock && !text.empty() && text.back() != '\n') text.push_back('\n');
                text += put;
                // Ends the block's last line unless a line break follows anyway or the text is
                // over. A box "x" at place 1 of "ab" gives "a", "x" and "b" on three lines.
                if (fBlock && i < chars.size() && chars[i] != "\n") text.push_back('\n');
            }
            if (i < chars.size()) text.append(chars[i]);
        }
        // Only now may the text be cleared, as chars pointed into it until here.
        o.text.clear();
        o.anchored.clear();
        o.extras.clear();
        o.cChars = 0;
        InterNode& n = pDoc_->nodes[o.iNode];
        std::string bytes;
        if (!ToCodePage(text, o.where, &bytes)) return;
        ctx_.SetContent(n, n.content.str() + bytes, 1);
    }

    // The document Read was given, not owned; Read sets it before the parse because the handlers
    // write to it.
    InterDocument* pDoc_ = nullptr;
    bool fCherryTree_ = false;
    std::vector<Open> open_;
    std::vector<std::string> writtenStamp_;
    bool fInRich_ = false, fInCode_ = false, fInTable_ = false, fInCell_ = false, fInImage_ = false;
    std::string link_, code_, cell_;
    std::vector<std::string> row_, rows_;
    unsigned long anchorOffset_ = 0;
    size_t linkTextFrom_ = 0; // where the text of the link in hand begins in its node's
    std::vector<std::string> linkTargets_;                       // put in the texts
    std::vector<std::pair<std::string, std::string>> nodeLinks_; // text, node id
    std::vector<std::string> bookmarks_;                         // node ids
    std::map<std::string, std::string> nodeNames_;               // unique id: name (UTF-8)
    std::vector<std::string> files_;                             // the names of embedded files
    std::vector<std::string> codeNodes_;                         // "name" (language)
    std::vector<std::string> anchors_;                           // their names
    std::vector<std::string> styledNames_; // "name" of nodes whose name is bold or coloured
    unsigned long cFormatted_ = 0, cImages_ = 0, cTables_ = 0, cCodeBoxes_ = 0, cTagged_ = 0;
};

} // namespace

ImportResult ImportOpml(std::string_view input, const ImportOptions& options, InterDocument* pDoc) {
    ImportResult result;
    ImportContext ctx(options, &result);
    // Read into a local document, so that *pDoc keeps what it held when the import fails. fOk is
    // set only after everything else has succeeded.
    InterDocument doc;
    if (!OpmlReader(ctx).Read(input, &doc)) return result;
    FinishImport(&doc);
    *pDoc = std::move(doc);
    result.fOk = true;
    return result;
}

ImportResult ImportCherryTree(std::string_view input, const ImportOptions& options,
                              InterDocument* pDoc) {
    ImportResult result;
    ImportContext ctx(options, &result);
    // The reader appends nodes while it parses, so an error halfway leaves a partial document.
    // Being local, it is dropped and the caller's is not touched.
    InterDocument doc;
    if (!CherryTreeReader(ctx).Read(input, &doc)) return result;
    FinishImport(&doc);
    *pDoc = std::move(doc);
    result.fOk = true;
    return result;
}
