// Markdown into a document, read with the CommonMark reference parser: headings become nodes
// by their level counted from the shallowest heading (a lone first-level heading at the top
// names the document itself), and the source between two headings is the page text as
// written. What our own export writes comes back as it was: the kind in the comment after a
// heading, a text it fenced as the fence's content, and below a sixth-level heading a bullet
// list whose items start with a line of their own holding the deeper nodes.
#include "tools/formats/common.h"

#include <cmark.h>

#include <algorithm>
#include <memory>

namespace {

// Line breaks are taken off the end only, spaces off both ends. An HTML block's literal ends in a
// line break, so ListNodes needs this before it can compare one with a fixed string.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    return s;
}

// Freeing the document node frees the whole tree, so every cmark_node pointer the reader collects
// is good only while Read holds this owner.
struct CmarkFree {
    void operator()(cmark_node* p) const { cmark_node_free(p); }
};

// The plain text of inline content: texts, code, and <br> as a line break.
std::string InlineText(cmark_node* pParent) {
    std::string out;
    cmark_iter* it = cmark_iter_new(pParent);
    for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
        // Emphasis, links and images are entered and left around their children. Only the entered
        // text nodes are used here, so the markup and link targets go and the words inside stay.
        if (ev != CMARK_EVENT_ENTER) continue;
        cmark_node* p = cmark_iter_get_node(it);
        switch (cmark_node_get_type(p)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            out += cmark_node_get_literal(p);
            break;
        case CMARK_NODE_SOFTBREAK:
            out += ' ';
            break;
        case CMARK_NODE_LINEBREAK:
            out += '\n';
            break;
        case CMARK_NODE_HTML_INLINE: {
            // The lower-case copy is for comparing only, so that <BR> counts as a line break.
            // Other tags go into the text with the case they were written in.
            std::string html = cmark_node_get_literal(p);
            std::transform(html.begin(), html.end(), html.begin(), ::tolower);
            if (html == "<br>" || html == "<br/>" || html == "<br />")
                out += '\n';
            else if (html.rfind("<!--", 0) != 0) // a comment says nothing
                out += cmark_node_get_literal(p);
            break;
        }
        default:
            break;
        }
    }
    cmark_iter_free(it);
    return out;
}

class MarkdownReader {
  public:
    MarkdownReader(std::string_view input, ImportContext& ctx) : input_(input), ctx_(ctx) {
        // lineStart_[n] is the offset at which line n + 1 begins, so "a\nb" gives 0 and 2. cmark
        // gives places as line numbers, and Lines turns them back into source through this table.
        lineStart_.push_back(0);
        for (size_t i = 0; i < input.size(); ++i)
            if (input[i] == '\n') lineStart_.push_back(i + 1);
    }

    bool Read(InterDocument* pDoc) {
        std::unique_ptr<cmark_node, CmarkFree> doc(
            cmark_parse_document(input_.data(), input_.size(), CMARK_OPT_DEFAULT));
        if (!doc) {
            ctx_.Fail({}, "the Markdown cannot be read");
            return false;
        }
        std::vector<cmark_node*> blocks;
        for (cmark_node* p = cmark_node_first_child(doc.get()); p; p = cmark_node_next(p))
            blocks.push_back(p);

        // One first-level heading, first of all, is the document's own.
        size_t cH1 = 0;
        for (cmark_node* p : blocks)
            if (IsHeading(p) && cmark_node_get_heading_level(p) == 1) cH1++;
        const bool fH1IsRoot = cH1 == 1 && !blocks.empty() && IsHeading(blocks[0]) &&
                               cmark_node_get_heading_level(blocks[0]) == 1;

        // The other headings take their depth from the shallowest of them: two headings of
        // the same level are siblings whatever that level is.
        int baseLevel = 6;
        for (size_t i = fH1IsRoot ? 1 : 0; i < blocks.size(); ++i)
            if (IsHeading(blocks[i]))
                baseLevel = std::min(baseLevel, cmark_node_get_heading_level(blocks[i]));

        size_t iBlock = 0;
        int fromLine = 1; // where the text of the node in hand begins
        std::string rootName;
        if (fH1IsRoot) {
            if (!Name(blocks[0], &rootName)) return false;
            iBlock = 1;
            fromLine = HeadingEndLine(blocks[0]) + 1;
        } else if (!ctx_.ToCodePage(ctx_.Options().rootName, {}, &rootName)) {
            return false;
        }
        pDoc->nodes.push_back(ctx_.NewNode(NK_DOCUMENT, 0, rootName));

        while (iBlock <= blocks.size()) {
            // The text runs to the next heading.
            size_t iEnd = iBlock;
            while (iEnd < blocks.size() && !IsHeading(blocks[iEnd]))
                iEnd++;
            const int toLine = iEnd < blocks.size() ? cmark_node_get_start_line(blocks[iEnd]) - 1
                                                    : static_cast<int>(lineStart_.size());
            if (!Body(std::vector<cmark_node*>(blocks.begin() + static_cast<long>(iBlock),
                                               blocks.begin() + static_cast<long>(iEnd)),
                      fromLine, toLine, pDoc))
                return false;
            if (iEnd == blocks.size()) break;
            cmark_node* pHeading = blocks[iEnd];
            long depth = cmark_node_get_heading_level(pHeading) - baseLevel + 1;
            depth = std::max<long>(1, std::min<long>(depth, pDoc->nodes.back().lLevel + 1));
            std::string name;
            if (!Name(pHeading, &name)) return false;
            pDoc->nodes.push_back(
                ctx_.NewNode(KindForDepth(depth), static_cast<LONG>(depth), name));
            headingLevel_ = cmark_node_get_heading_level(pHeading);
            fromLine = HeadingEndLine(pHeading) + 1;
            iBlock = iEnd + 1;
        }
        return !ctx_.Failed();
    }

  private:
    static bool IsHeading(cmark_node* p) { return cmark_node_get_type(p) == CMARK_NODE_HEADING; }

    InPlace StartOf(cmark_node* p) const {
        return {static_cast<unsigned long>(cmark_node_get_start_line(p)),
                static_cast<unsigned long>(std::max(1, cmark_node_get_start_column(p)))};
    }

    bool Name(cmark_node* p, std::string* pName) {
        std::string name;
        if (!ctx_.ToCodePage(InlineText(p), StartOf(p), &name)) return false;
        // The test is made on the converted name, since those are the bytes the node will hold.
        // *pName is set only when both steps succeed.
        if (name.find('\0') != std::string::npos) {
            ctx_.Fail(StartOf(p), "a name cannot hold the character U+0000");
            return false;
        }
        *pName = std::move(name);
        return true;
    }

    int LineCount() const { return static_cast<int>(lineStart_.size()); }

    // The source lines first..last (1-based, whole lines without their last line break).
    std::string_view Lines(int first, int last) const {
        if (first < 1 || last < first || first > LineCount()) return {};
        const size_t from = lineStart_[static_cast<size_t>(first) - 1];
        size_t to = last < LineCount() ? lineStart_[static_cast<size_t>(last)] - 1 : input_.size();
        if (to > from && input_[to - 1] == '\r') to--;
        return input_.substr(from, to - from);
    }

    static bool IsBlank(std::string_view line) {
        return line.find_first_not_of(" \t\r") == std::string_view::npos;
    }

    // The line a heading ends on: the parser may count a setext heading on into the block
    // after it, so its underline is looked for.
    int HeadingEndLine(cmark_node* p) const {
        const int first = cmark_node_get_start_line(p);
        const auto underline = [](std::string_view line) {
            const size_t lead = line.find_first_not_of(' ');
            if (lead == std::string_view::npos || lead > 3) return false;
            line.remove_prefix(lead);
            const char c = line[0];
            if (c != '=' && c != '-') return false;
            const size_t run = line.find_first_not_of(c);
            return run == std::string_view::npos || IsBlank(line.substr(run));
        };
        std::string_view line = Lines(first, first);
        const size_t lead = line.find_first_not_of(' ');
        if (lead != std::string_view::npos && lead <= 3 && line[lead] == '#') {
            const size_t hashes = std::min(line.size(), line.find_first_not_of('#', lead));
            if (hashes - lead <= 6 &&
                (hashes == line.size() || line[hashes] == ' ' || line[hashes] == '\t'))
                return first; // an ATX heading is one line
        }
        for (int l = first + 1; l <= LineCount(); ++l)
            if (underline(Lines(l, l))) return l;
        return cmark_node_get_end_line(p);
    }

    // The line a block ends on: an HTML block that ends at a condition (</pre>, -->) is
    // reported a line short, so it is counted from its content.
    static int EndLine(cmark_node* p) {
        if (cmark_node_get_type(p) != CMARK_NODE_HTML_BLOCK) return cmark_node_get_end_line(p);
        const std::string_view literal = cmark_node_get_literal(p) ? cmark_node_get_literal(p) : "";
        long cLines = std::count(literal.begin(), literal.end(), '\n');
        if (!literal.empty() && literal.back() != '\n') cLines++;
        return cmark_node_get_start_line(p) + static_cast<int>(std::max<long>(1, cLines)) - 1;
    }

    // A fenced code block and whether it names no language.
    bool IsFence(cmark_node* p, bool* pfPlain) const {
        if (cmark_node_get_type(p) != CMARK_NODE_CODE_BLOCK) return false;
        std::string_view line = Lines(cmark_node_get_start_line(p), cmark_node_get_start_line(p));
        const size_t i = line.find_first_not_of(' ');
        if (i == std::string_view::npos || (line[i] != '`' && line[i] != '~')) return false;
        const char* pszInfo = cmark_node_get_fence_info(p);
        *pfPlain = !pszInfo || !*pszInfo;
        return true;
    }

    // The text of the source lines from..to (the first from column fromColumn on), as written,
    // without the blank lines at either end and the indentation its lines share. Link
    // reference definitions, which the parser keeps out of its blocks, stay in it. In a node
    // our own export wrote (fOurs), a text that is one fenced block without a language is
    // the block's content: the export fences a text that would read as markup.
    bool SpanText(int from, int fromColumn, int to, const std::vector<cmark_node*>& blocks,
                  bool fOurs, std::string* pText) {
        pText->clear();
        std::vector<std::string_view> lines;
        for (int l = std::max(from, 1); l <= std::min(to, LineCount()); ++l) {
            std::string_view line = Lines(l, l);
            if (l == from && fromColumn > 1)
                line.remove_prefix(std::min(line.size(), static_cast<size_t>(fromColumn - 1)));
            lines.push_back(line);
        }
        size_t iFirst = 0, iLast = lines.size();
        while (iFirst < iLast && IsBlank(lines[iFirst]))
            iFirst++;
        while (iLast > iFirst && IsBlank(lines[iLast - 1]))
            iLast--;
        if (iFirst == iLast) return true;
        const int firstLine = from + static_cast<int>(iFirst);
        const int lastLine = from + static_cast<int>(iLast) - 1;

        bool fPlain = false;
        if (fOurs && blocks.size() == 1 && IsFence(blocks[0], &fPlain) && fPlain &&
            cmark_node_get_start_line(blocks[0]) == firstLine &&
            cmark_node_get_end_line(blocks[0]) == lastLine) {
            std::string literal = cmark_node_get_literal(blocks[0]);
            if (!literal.empty() && literal.back() == '\n') literal.pop_back();
            InPlace at = StartOf(blocks[0]);
            at.line++;
            return ctx_.ToCodePage(literal, at, pText);
        }
        // The indentation every non-blank line has.
        size_t indent = std::string::npos;
        for (size_t i = iFirst; i < iLast; ++i) {
            const size_t lead = lines[i].find_first_not_of(' ');
            if (lead != std::string_view::npos) indent = std::min(indent, lead);
        }
        if (indent == std::string::npos) indent = 0;
        std::string text;
        for (size_t i = iFirst; i < iLast; ++i) {
            std::string_view line = lines[i];
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (i > iFirst) text.push_back('\n');
            text.append(line.substr(std::min(indent, line.size())));
        }
        const unsigned long column =
            indent + 1 + (iFirst == 0 && fromColumn > 1 ? fromColumn - 1 : 0);
        return ctx_.ToCodePage(text, {static_cast<unsigned long>(firstLine), column}, pText);
    }

    // The kind the comment our export writes after a heading names; 0 for any other block.
    static ULONG MarkedKind(cmark_node* p) {
        if (cmark_node_get_type(p) != CMARK_NODE_HTML_BLOCK) return 0;
        const char* psz = cmark_node_get_literal(p);
        return psz ? MarkdownMarkedKind(psz) : 0;
    }

    // Numbered lists do not qualify and stay in the page text as written.
    bool IsNodeList(cmark_node* p) const {
        return cmark_node_get_type(p) == CMARK_NODE_LIST &&
               cmark_node_get_list_type(p) == CMARK_BULLET_LIST;
    }

    // The node in hand's text: the blocks of the source lines from..to.
    bool Body(const std::vector<cmark_node*>& blocks, int from, int to, InterDocument* pDoc) {
        InterNode& node = pDoc->nodes.back();
        std::vector<cmark_node*> textBlocks = blocks;
        cmark_node* pList = nullptr;
        if (headingLevel_ == 6 && !textBlocks.empty() && IsNodeList(textBlocks.back())) {
            pList = textBlocks.back();
            textBlocks.pop_back();
            to = cmark_node_get_start_line(pList) - 1;
        }
        bool fOurs = false;
        if (!textBlocks.empty()) {
            if (const ULONG ulKind = MarkedKind(textBlocks.front())) {
                node.ulKind = ulKind;
                from = EndLine(textBlocks.front()) + 1;
                textBlocks.erase(textBlocks.begin());
                fOurs = true;
            }
        }
        std::string text;
        if (!SpanText(from, 1, to, textBlocks, fOurs, &text)) return false;
        ctx_.SetContent(node, std::move(text), 1);
        if (pList) return ListNodes(pList, node.lLevel + 1, pDoc);
        return true;
    }

    // The items of a bullet list (and of the lists nested in them) as nodes, without recursion.
    bool ListNodes(cmark_node* pList, LONG lLevel, InterDocument* pDoc) {
        std::vector<std::pair<cmark_node*, LONG>> stack; // items still to read, last first
        const auto pushItems = [&](cmark_node* pL, LONG l) {
            std::vector<cmark_node*> items;
            for (cmark_node* p = cmark_node_first_child(pL); p; p = cmark_node_next(p))
                items.push_back(p);
            for (auto it = items.rbegin(); it != items.rend(); ++it)
                stack.emplace_back(*it, l);
        };
        pushItems(pList, lLevel);
        while (!stack.empty()) {
            auto [pItem, l] = stack.back();
            stack.pop_back();
            std::vector<cmark_node*> parts;
            for (cmark_node* p = cmark_node_first_child(pItem); p; p = cmark_node_next(p))
                parts.push_back(p);
            std::string name;
            size_t iFirst = 0;
            if (!parts.empty() && cmark_node_get_type(parts[0]) == CMARK_NODE_PARAGRAPH) {
                if (!Name(parts[0], &name)) return false;
                iFirst = 1;
            } else if (!parts.empty() && cmark_node_get_type(parts[0]) == CMARK_NODE_HTML_BLOCK &&
                       Trimmed(cmark_node_get_literal(parts[0])) == "<!-- -->") {
                iFirst = 1; // the empty name, as the export writes it
            }
            cmark_node* pChildren = nullptr;
            if (parts.size() > iFirst && IsNodeList(parts.back())) {
                pChildren = parts.back();
                parts.pop_back();
            }
            ULONG ulKind = KindForDepth(l);
            bool fOurs = false;
            if (parts.size() > iFirst)
                if (const ULONG ulMarked = MarkedKind(parts[iFirst])) {
                    ulKind = ulMarked;
                    iFirst++;
                    fOurs = true;
                }
            pDoc->nodes.push_back(ctx_.NewNode(ulKind, l, name));
            // The item's text runs from its first block after the name to its children.
            int from = 0, fromColumn = 1;
            if (iFirst > 0) {
                from = EndLine(parts[iFirst - 1]) + 1;
            } else if (!parts.empty()) {
                from = cmark_node_get_start_line(parts[0]);
                fromColumn = cmark_node_get_start_column(parts[0]);
            }
            const int to = pChildren ? cmark_node_get_start_line(pChildren) - 1
                                     : cmark_node_get_end_line(pItem);
            std::string text;
            if (from > 0 && !SpanText(from, fromColumn, to,
                                      std::vector<cmark_node*>(
                                          parts.begin() + static_cast<long>(iFirst), parts.end()),
                                      fOurs, &text))
                return false;
            ctx_.SetContent(pDoc->nodes.back(), std::move(text), 1);
            if (pChildren) pushItems(pChildren, l + 1);
        }
        return true;
    }

    std::string_view input_;
    ImportContext& ctx_;
    std::vector<size_t> lineStart_;
    int headingLevel_ = 0; // of the heading the current body stands under
};

} // namespace

ImportResult ImportMarkdown(std::string_view input, const ImportOptions& options,
                            InterDocument* pDoc) {
    ImportResult result;
    ImportContext ctx(options, &result);
    // The reader fills a local document, so a failure halfway leaves the caller's *pDoc as it was.
    // fOk is set last, after the move.
    InterDocument doc;
    if (!MarkdownReader(input, ctx).Read(&doc)) return result;
    FinishImport(&doc);
    *pDoc = std::move(doc);
    result.fOk = true;
    return result;
}
