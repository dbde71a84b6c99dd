// The outline formats: Markdown, HTML, OPML and plain text. Each walks the nodes once in
// pre-order (no recursion: a tree of any depth is written in one loop).
#include "tools/formats/common.h"

#include <algorithm>
#include <vector>

namespace {

// ---- Markdown ------------------------------------------------------------------------------

// Inline text (headings, table cells, task texts): the characters that would start markup are
// escaped, '<' and '&' written as entities, line breaks as <br>.
bool MarkdownInline(char32_t c, std::string* pOut, bool fCell) {
    // True means *pOut holds the replacement; false leaves *pOut untouched and asks for none.
    switch (c) {
    case '\\':
    case '`':
    case '*':
    case '_':
    case '[':
    case ']':
        *pOut = std::string("\\") + static_cast<char>(c);
        return true;
    // A '|' divides cells in a table row, so it is escaped for cells. In a heading it has no such
    // role and stays as it is.
    case '|':
        if (!fCell) return false;
        *pOut = "\\|";
        return true;
    case '<':
        *pOut = "&lt;";
        return true;
    case '&':
        *pOut = "&amp;";
        return true;
    // As a character reference the '~' cannot pair up with a neighbour to form strikethrough, and
    // it cannot open a fence.
    case '~':
        *pOut = "&#126;";
        return true;
    // A raw line break would end the heading, table row or list item that the text stands in.
    case '\n':
        *pOut = "<br>";
        return true;
    }
    return false;
}

// Compares plain chars, so bytes from 0x80 up are no digits whether char is signed or not, and the
// locale plays no part.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Text that Markdown would read as something other than what it says: block markers at the
// start of a line, indented code, inline markup, entities, or blank lines at either end
// (which Markdown drops). Such a text is written fenced.
bool ReadsAsMarkup(std::string_view text) {
    // front() and back() below need at least one character. Text returns before this call when its
    // text is empty.
    if (text.empty()) return false;
    if (text.front() == '\n' || text.back() == '\n' || text.front() == ' ' || text.back() == ' ' ||
        text.back() == '\t')
        return true;
    size_t start = 0;
    // Takes the text line by line. For "a\nb" the lines start at 0 and 2; the second ends at
    // size() = 3, which sets start to 4 and ends the loop.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        size_t lead = 0;
        while (lead < line.size() && line[lead] == ' ')
            lead++;
        // Up to three spaces may stand before a block marker, so the tests below look at the line
        // after them. Four spaces, or a tab, make indented code.
        if (lead >= 4 || (lead < line.size() && line[lead] == '\t')) return true;
        std::string_view rest = line.substr(lead);
        if (!rest.empty()) {
            const char c0 = rest[0];
            if (std::string_view("#>-+*=_`~|<:").find(c0) != std::string_view::npos) return true;
            size_t d = 0;
            while (d < rest.size() && IsDigit(rest[d]))
                d++;
            // An ordered list item: for "12. x" d is 2 and rest[2] is '.', so the text is fenced.
            // "12 x" and a bare "12" pass.
            if (d > 0 && d < rest.size() && (rest[d] == '.' || rest[d] == ')')) return true;
        }
        start = nl + 1;
    }
    // Characters that are markup wherever they stand, and those that are in company.
    static const struct Table {
        bool mark[256] = {};
        Table() {
            for (unsigned char c : std::string_view("\\`*_[]<>|&~ "))
                mark[c] = true;
        }
    } table;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Without the cast, a byte from 0x80 up could be a negative index where char is signed.
        if (!table.mark[static_cast<unsigned char>(c)]) continue;
        if (c == '&') {
            // An entity starts with '#' or a letter after the '&'; | 0x20 folds case, so 'A'
            // (0x41) becomes 'a' (0x61). "R&D" is fenced, "a & b" is not.
            if (i + 1 < text.size() && (text[i + 1] == '#' || ((text[i + 1] | 0x20) >= 'a' &&
                                                               (text[i + 1] | 0x20) <= 'z')))
                return true;
        } else if (c == '~') {
            // A single '~' inside a line is taken as plain; two together would strike the text
            // through.
            if (i + 1 < text.size() && text[i + 1] == '~') return true;
        } else if (c == ' ') {
            // Two spaces before a line break are a hard break in Markdown, and the spaces
            // themselves would be lost.
            if (i + 2 < text.size() && text[i + 1] == ' ' && text[i + 2] == '\n') return true;
        } else {
            // What is left of the table (backslash, backtick, '*', '_', brackets, '<', '>', '|')
            // counts wherever it stands, with no look at the neighbours.
            return true;
        }
    }
    return false;
}

// Length of the longest unbroken run of c, 0 if there is none: for '`' in "a``b```" it is 3. Text
// sizes its fence by this.
size_t LongestRun(std::string_view text, char c) {
    size_t best = 0, run = 0;
    for (char ch : text) {
        run = ch == c ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Writes nodes as Markdown, given one at a time in document order. Node writes the name and sets
// indent_, then Body writes the content behind that indent through Text, Row and ItemText. The
// three maps differ in what they escape: inline_ serves headings, cell_ serves table cells and
// item texts and also escapes '|', and verbatim_ escapes nothing, for text that ReadsAsMarkup
// passed or that stands in a fence.
class MarkdownWriter {
  public:
    MarkdownWriter(const CodePageText& cp, OutSink& out)
        : out_(out),
          inline_(cp, [](char32_t c, std::string* p) { return MarkdownInline(c, p, false); }),
          cell_(cp, [](char32_t c, std::string* p) { return MarkdownInline(c, p, true); }),
          verbatim_(cp, [](char32_t, std::string*) { return false; }) {}

    // depth counts from 1 for the root, and up to 6 it is the number of '#'s. The kind's mark,
    // when there is one, goes between name and body. The order matters: indent_ has to be set
    // before Body runs.
    void Node(const InterNode& n, long depth, bool fFirst) {
        std::string& b = out_.Buf();
        const char* pszMark = MarkdownKindMark(n.ulKind);
        if (depth <= 6) {
            if (!fFirst && !fBlank_) b.push_back('\n');
            b.append(static_cast<size_t>(depth), '#');
            b.push_back(' ');
            Heading(n.name);
            b.push_back('\n');
            if (pszMark) b.append(pszMark).push_back('\n');
            b.push_back('\n');
            // An indent left over from an earlier, deeper node would turn the body under this
            // heading into indented code.
            indent_.clear();
        } else {
            // Deeper than six levels: a list item, nested by depth.
            const std::string itemIndent(static_cast<size_t>(4 * (depth - 7)), ' ');
            // Depth 7 starts at the margin; depth 9 starts after 4 * (9 - 7) = 8 spaces, which
            // nests it two items deep.
            b.append(itemIndent);
            b.append("- ");
            ItemText(n.name, cell_);
            b.append("\n\n");
            if (pszMark) b.append(itemIndent).append("    ").append(pszMark).append("\n\n");
            // The body stands four columns inside its item and so stays part of it: for depth 9
            // that is 12 spaces. The mark above uses the same offset.
            indent_ = itemIndent + "    ";
        }
        // Both branches have just ended with an empty line.
        fBlank_ = true;
        Body(n);
    }

  private:
    // Inline text with its spaces at either end kept: Markdown strips them, but not a
    // space written as a character reference.
    // A heading's closing '#'s are dropped by Markdown: a last '#' of the text is escaped.
    void Spaced(std::string_view text, const ByteMap& map, bool fHeading = false) {
        // For " a  " this writes "&#32;a&#32;&#32;". The middle part goes through map, while the
        // references are appended directly, or their '&' would be escaped too.
        std::string& b = out_.Buf();
        size_t lead = 0;
        while (lead < text.size() && text[lead] == ' ')
            lead++;
        for (size_t i = 0; i < lead; ++i)
            b.append("&#32;");
        text.remove_prefix(lead);
        // A text of nothing but spaces is empty by now, so its spaces are counted once, as leading
        // ones.
        size_t trail = 0;
        while (trail < text.size() && text[text.size() - 1 - trail] == ' ')
            trail++;
        map.Append(b, text.substr(0, text.size() - trail));
        // With spaces after it the '#' is followed by a reference and is not last. Otherwise the
        // map has left it as the final byte of the buffer, and the backslash goes in just before
        // it: "C#" becomes "C\#".
        if (fHeading && trail == 0 && !text.empty() && text.back() == '#')
            b.insert(b.size() - 1, "\\");
        for (size_t i = 0; i < trail; ++i)
            b.append("&#32;");
    }

    void Heading(std::string_view name) { Spaced(name, inline_, true); }

    // Inline text at the start of a list item, where a block marker would also count; an
    // empty one is an empty comment, since an item of nothing would end the list.
    void ItemText(std::string_view text, const ByteMap& map) {
        std::string& b = out_.Buf();
        if (text.empty()) {
            b.append("<!-- -->");
            return;
        }
        // The other characters that could open a block here, such as '*', '_' and '`', are escaped
        // by the map already. After a leading space no marker can start, because Spaced writes
        // that space as a reference.
        if (std::string_view("#>-+=").find(text[0]) != std::string_view::npos) b.push_back('\\');
        size_t d = 0;
        while (d < text.size() && IsDigit(text[d]))
            d++;
        // "12. x" would start an ordered list. The digits are written first, then the backslash,
        // then the rest, which gives "12\. x".
        if (d > 0 && d < text.size() && (text[d] == '.' || text[d] == ')')) {
            map.Append(b, text.substr(0, d));
            b.push_back('\\');
            text.remove_prefix(d);
        }
        Spaced(text, map);
    }

    // Lines of text, each after the body's indent (empty lines stay empty).
    void Lines(std::string_view text) {
        std::string& b = out_.Buf();
        size_t start = 0;
        // Writes one line more than the text has line breaks: "a\n" gives "a" and an empty line.
        // Text relies on this for the fenced form.
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            if (nl == std::string_view::npos) nl = text.size();
            if (nl > start) {
                b.append(indent_);
                verbatim_.Append(b, text.substr(start, nl - start));
            }
            b.push_back('\n');
            start = nl + 1;
        }
    }

    void Text(std::string_view text) {
        // A node without text is left with its name alone; an empty fence would add nothing.
        if (text.empty()) return;
        std::string& b = out_.Buf();
        // Plain text goes out as a paragraph, and the blank line after it keeps the next node's
        // heading or item apart from it.
        if (!ReadsAsMarkup(text)) {
            Lines(text);
            b.push_back('\n');
            return;
        }
        // A fence is closed by a run of backticks at least as long as its own, so it is made one
        // longer than any run in the text, and at least three: a text with "````" gets a fence of
        // five.
        const std::string fence(std::max<size_t>(3, LongestRun(text, '`') + 1), '`');
        b.append(indent_).append(fence).push_back('\n');
        // Every line of the text, and one line break more: the block's last line ends the text.
        Lines(text);
        // The closing fence carries the same indent as the opening one and the lines between, so
        // inside a list item the whole block belongs to the item.
        b.append(indent_).append(fence).append("\n\n");
    }

    // One table row on one output line: cell_ turns line breaks into <br> and escapes '|', so a
    // cell's text can neither end the row nor add a column.
    void Row(std::initializer_list<std::string_view> cells) {
        std::string& b = out_.Buf();
        b.append(indent_);
        b.push_back('|');
        for (std::string_view cell : cells) {
            b.push_back(' ');
            cell_.Append(b, cell);
            b.append(" |");
        }
        b.push_back('\n');
    }

    // The line under a table's header. cColumns must equal the number of cells in the header Row,
    // or Markdown does not take the lines as a table.
    void Rule(size_t cColumns) {
        std::string& b = out_.Buf();
        b.append(indent_);
        b.push_back('|');
        for (size_t i = 0; i < cColumns; ++i)
            b.append(" --- |");
        b.push_back('\n');
    }

    // Content that is not of an entry kind goes out as text; the entry kinds are decoded first and
    // written as a table or a task list, behind indent_ so that they stay inside a deep node's
    // list item.
    void Body(const InterNode& n) {
        if (!IsEntryKind(n.ulKind)) {
            Text(n.content);
            return;
        }
        BlobContents blob;
        std::string& b = out_.Buf();
        // An entry node that fails to decode gets the reason in place of its entries, and the
        // export goes on with the next node.
        if (!DecodeNodeEntries(n, &blob)) {
            b.append(indent_).append("*(the entries cannot be read: ").append(blob.reason);
            b.append(")*\n\n");
            return;
        }
        switch (n.ulKind) {
        case NK_ADDRBOOK:
            // The column order here must match the order of fields in the rows below, and the 7 of
            // Rule must match the number of titles.
            Row({"Name", "Area Code", "Phone Number", "Ext.", "Address", "Notes", "Date"});
            Rule(7);
            for (const EntryFields& e : blob.entries) {
                const std::string date = DateText(e.date[ADDR_DATE]);
                Row({e.text[0], e.text[1], e.text[2], e.text[3], e.text[4], e.text[5], date});
            }
            break;
        case NK_TODOLIST:
            for (const EntryFields& e : blob.entries) {
                b.append(indent_).append(e.ulDone ? "- [x] " : "- [ ] ");
                // A task without text still gets a visible item, since ItemText writes an empty
                // comment for it.
                ItemText(e.text[TODO_TASK], cell_);
                std::string dates;
                const struct {
                    const char* label;
                    int i;
                } aDates[] = {
                    {"entered", TODO_ENTRYDATE}, {"due", TODO_TARGETDATE}, {"done", TODO_DONEDATE}};
                // Dates whose text is empty are skipped, and the separator goes in only after a
                // first one: with entered and done set the result is " (entered D1, done D2)",
                // with none set there are no brackets at all.
                for (const auto& d : aDates) {
                    const std::string t = DateText(e.date[d.i]);
                    if (!t.empty())
                        dates += (dates.empty() ? "" : ", ") + std::string(d.label) + " " + t;
                }
                if (!dates.empty()) b.append(" (").append(dates).push_back(')');
                b.push_back('\n');
            }
            break;
        case NK_LIST:
            // A list node without content has no stored titles to show, so the default ones head
            // its columns.
            Row({n.content.empty() ? std::string_view(LST2_DEFAULT_TITLE1) : blob.titles[0],
                 n.content.empty() ? std::string_view(LST2_DEFAULT_TITLE2) : blob.titles[1]});
            Rule(2);
            for (const EntryFields& e : blob.entries)
                Row({e.text[LST2_COLUMN1], e.text[LST2_COLUMN2]});
            break;
        }
        // The blank line ends the table or task list, so that what follows is not read as part of
        // it.
        b.push_back('\n');
    }

    // Held by reference: the sink must outlive the writer.
    OutSink& out_;
    ByteMap inline_, cell_, verbatim_;
    // Spaces before each non-empty body line of the current node: none under a heading, the item's
    // indent plus four in a list item.
    std::string indent_;
    bool fBlank_ = false; // the output ends with a blank line
};

// ---- HTML ------------------------------------------------------------------------------------

bool HtmlEscape(char32_t c, std::string* pOut) {
    // The five characters that could end text or an attribute value are written as references; for
    // the rest ControlPicture decides, and its answer is passed on.
    switch (c) {
    case '&':
        *pOut = "&amp;";
        return true;
    case '<':
        *pOut = "&lt;";
        return true;
    case '>':
        *pOut = "&gt;";
        return true;
    case '"':
        *pOut = "&quot;";
        return true;
    case '\'':
        *pOut = "&#39;";
        return true;
    }
    return ControlPicture(c, pOut);
}

// Text and table cells are written without <br>; white-space:pre-wrap is what makes their line
// breaks and runs of spaces show.
const char szHtmlStyle[] =
    "body{font-family:sans-serif;line-height:1.4;max-width:60em;margin:0 auto;padding:1em}\n"
    "nav ul{list-style:none;padding-left:1.2em}nav>ul{padding-left:0}\n"
    ".text{white-space:pre-wrap;margin:0 0 1em}\n"
    "table{border-collapse:collapse;margin:0 0 1em}\n"
    "th,td{border:1px solid #aaa;padding:.2em .5em;vertical-align:top;text-align:left;"
    "white-space:pre-wrap}\n"
    "ul.tasks{list-style:none;padding-left:0}.dates{color:#666;font-size:90%}\n"
    "li.node>.name{font-weight:bold}\n";

// Writes a whole document as one HTML page: a nested table of contents, then the nodes. Both parts
// walk the same node array, and a node's index is what ties its link to its element.
class HtmlWriter {
  public:
    HtmlWriter(const CodePageText& cp, OutSink& out)
        : out_(out), esc_(cp, [](char32_t c, std::string* p) { return HtmlEscape(c, p); }) {}

    // Nodes to depth 6 become nested sections with h1 to h6, deeper ones items of nested lists.
    // The end tags wait on a stack, which takes the place of recursion. It relies on a level
    // rising by at most one from a node to the next.
    void Write(const InterDocument& doc) {
        std::string& b = out_.Buf();
        b.append("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
        if (!doc.nodes.empty()) esc_.Append(b, doc.nodes[0].name);
        b.append("</title>\n<style>\n").append(szHtmlStyle).append("</style>\n</head>\n<body>\n");
        Contents(doc);
        b.append("<main>\n");
        std::vector<std::string> closers; // by depth: what ends the open node
        for (size_t i = 0; i < doc.nodes.size(); ++i) {
            const InterNode& n = doc.nodes[i];
            const size_t depth = static_cast<size_t>(n.lLevel) + 1;
            // closers has one entry for each open node, so this ends the previous node and its
            // ancestors down to the new node's parent. After depths 1, 2, 3 a node of depth 2 pops
            // two entries and leaves the root's.
            while (closers.size() >= depth) {
                out_.Buf().append(closers.back());
                closers.pop_back();
            }
            std::string& buf = out_.Buf();
            // Must stay the same as the "#n" links that Contents writes from the same index.
            const std::string id = "n" + std::to_string(i);
            if (depth <= 6) {
                buf.append("<section id=\"").append(id).append("\">\n<h");
                buf.push_back(static_cast<char>('0' + depth));
                buf.push_back('>');
                esc_.Append(buf, n.name);
                buf.append("</h");
                buf.push_back(static_cast<char>('0' + depth));
                buf.append(">\n");
            } else {
                buf.append("<li class=\"node\" id=\"").append(id).append("\"><div class=\"name\">");
                esc_.Append(buf, n.name);
                buf.append("</div>\n");
            }
            Body(n);
            std::string closer = depth <= 6 ? "</section>\n" : "</li>\n";
            // Children of a node at depth 6 or more are <li> elements and need a list around them.
            // It is opened after the body and closed ahead of the node's own end tag, hence
            // "</ul>" in front.
            if (doc.HasChildren(i) && depth >= 6) {
                out_.Buf().append("<ul>\n");
                closer = "</ul>\n" + closer;
            }
            closers.push_back(std::move(closer));
            // Between nodes the sink may write its buffer out, or throw when a stop was asked for.
            out_.Step();
        }
        // The last node and its ancestors are still open here, and are closed from the innermost
        // outwards.
        while (!closers.empty()) {
            out_.Buf().append(closers.back());
            closers.pop_back();
        }
        out_.Buf().append("</main>\n</body>\n</html>\n");
    }

  private:
    // Leaves each item open after its link, because only the next node's level tells whether a
    // nested list belongs inside it. lOpen is that item's level, and -1 before the first.
    void Contents(const InterDocument& doc) {
        std::string& b = out_.Buf();
        b.append("<nav>\n<h2>Contents</h2>\n<ul>\n");
        long lOpen = -1; // the level of the item left open
        for (size_t i = 0; i < doc.nodes.size(); ++i) {
            const long lLevel = doc.nodes[i].lLevel;
            std::string& buf = out_.Buf();
            // A deeper node opens a list in the open item. Otherwise the loop closes one item and
            // its list per level climbed, and the line after it closes the sibling: from level 2
            // to level 1 that is "</li></ul>", then "</li>".
            if (lLevel > lOpen && lOpen >= 0) buf.append("\n<ul>\n");
            for (long l = lOpen; l > lLevel; --l)
                buf.append("</li>\n</ul>\n");
            if (lLevel <= lOpen) buf.append("</li>\n");
            buf.append("<li><a href=\"#n").append(std::to_string(i)).append("\">");
            // A link without text could not be seen or clicked.
            if (doc.nodes[i].name.empty())
                buf.append("(no name)");
            else
                esc_.Append(buf, doc.nodes[i].name);
            buf.append("</a>");
            lOpen = lLevel;
            out_.Step();
        }
        std::string& buf = out_.Buf();
        // Closes the lists still open below the top level; the top item's own end tag follows,
        // unless the document had no nodes.
        for (long l = lOpen; l > 0; --l)
            buf.append("</li>\n</ul>\n");
        if (lOpen >= 0) buf.append("</li>\n");
        buf.append("</ul>\n</nav>\n");
    }

    // The tag is written as it is, the text escaped, so pszTag must be a plain element name such
    // as "th" or "td".
    void Cell(const char* pszTag, std::string_view text) {
        std::string& b = out_.Buf();
        b.append("<").append(pszTag).append(">");
        esc_.Append(b, text);
        b.append("</").append(pszTag).append(">");
    }

    void Body(const InterNode& n) {
        std::string& b = out_.Buf();
        if (!IsEntryKind(n.ulKind)) {
            // No empty <div>, which would leave a gap from its bottom margin.
            if (n.content.empty()) return;
            b.append("<div class=\"text\">");
            esc_.Append(b, n.content);
            b.append("</div>\n");
            return;
        }
        BlobContents blob;
        if (!DecodeNodeEntries(n, &blob)) {
            b.append("<p><em>The entries cannot be read: ")
                .append(blob.reason)
                .append("</em></p>\n");
            return;
        }
        switch (n.ulKind) {
        case NK_ADDRBOOK:
            b.append("<table class=\"addresses\">\n<tr>");
            for (const char* psz :
                 {"Name", "Area Code", "Phone Number", "Ext.", "Address", "Notes", "Date"})
                Cell("th", psz);
            b.append("</tr>\n");
            for (const EntryFields& e : blob.entries) {
                b.append("<tr>");
                // The six text fields stand in the order of the first six titles above; the date
                // fills the seventh column.
                for (int i = 0; i < 6; ++i)
                    Cell("td", e.text[i]);
                Cell("td", DateText(e.date[ADDR_DATE]));
                b.append("</tr>\n");
            }
            b.append("</table>\n");
            break;
        case NK_TODOLIST:
            b.append("<ul class=\"tasks\">\n");
            for (const EntryFields& e : blob.entries) {
                // The box is disabled because the page only shows the state of the task.
                b.append(e.ulDone ? "<li><input type=\"checkbox\" disabled checked> "
                                  : "<li><input type=\"checkbox\" disabled> ");
                b.append("<span class=\"task\">");
                esc_.Append(b, e.text[TODO_TASK]);
                b.append("</span>");
                std::string dates;
                const struct {
                    const char* label;
                    int i;
                } aDates[] = {
                    {"entered", TODO_ENTRYDATE}, {"due", TODO_TARGETDATE}, {"done", TODO_DONEDATE}};
                for (const auto& d : aDates) {
                    const std::string t = DateText(e.date[d.i]);
                    if (!t.empty())
                        dates += (dates.empty() ? "" : ", ") + std::string(d.label) + " " + t;
                }
                if (!dates.empty())
                    b.append(" <span class=\"dates\">(").append(dates).append(")</span>");
                b.append("</li>\n");
            }
            b.append("</ul>\n");
            break;
        case NK_LIST:
            b.append("<table class=\"list\">\n<tr>");
            // As in the Markdown form, a list without content shows the default titles.
            Cell("th", n.content.empty() ? std::string_view(LST2_DEFAULT_TITLE1) : blob.titles[0]);
            Cell("th", n.content.empty() ? std::string_view(LST2_DEFAULT_TITLE2) : blob.titles[1]);
            b.append("</tr>\n");
            for (const EntryFields& e : blob.entries) {
                b.append("<tr>");
                Cell("td", e.text[LST2_COLUMN1]);
                Cell("td", e.text[LST2_COLUMN2]);
                b.append("</tr>\n");
            }
            b.append("</table>\n");
            break;
        }
    }

    OutSink& out_;
    ByteMap esc_;
};

// ---- OPML ------------------------------------------------------------------------------------

bool XmlAttrEscape(char32_t c, std::string* pOut) {
    // For values in double quotes. Tab, line feed and carriage return need references because an
    // XML parser turns raw ones in an attribute into spaces, which would run the lines of a note
    // together.
    switch (c) {
    case '&':
        *pOut = "&amp;";
        return true;
    case '<':
        *pOut = "&lt;";
        return true;
    case '>':
        *pOut = "&gt;";
        return true;
    case '"':
        *pOut = "&quot;";
        return true;
    case '\t':
        *pOut = "&#9;";
        return true;
    case '\n':
        *pOut = "&#10;";
        return true;
    case '\r':
        *pOut = "&#13;";
        return true;
    }
    return ControlPicture(c, pOut);
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) {
        if (!s.empty()) s.push_back('\n');
        s += l;
    }
    return s;
}

} // namespace

// Completes the type that the header only declares, so that the header need not know
// MarkdownWriter, which is local to this file.
struct MarkdownExport::Writer : MarkdownWriter {
    using MarkdownWriter::MarkdownWriter;
};

MarkdownExport::MarkdownExport(const CodePageText& cp, OutSink& out)
    : w_(std::make_unique<Writer>(cp, out)) {}

// Defaulted here, where Writer is complete: unique_ptr needs the whole type to delete it.
MarkdownExport::~MarkdownExport() = default;

// Levels count from 0 and depths from 1. Step is not called here, so a caller that wants the
// buffer written out between nodes calls it on the sink.
void MarkdownExport::Node(const InterNode& n) {
    w_->Node(n, n.lLevel + 1, fFirst_);
    fFirst_ = false;
}

void ExportMarkdown(const InterDocument& doc, const CodePageText& cp, OutSink& out) {
    MarkdownWriter w(cp, out);
    for (size_t i = 0; i < doc.nodes.size(); ++i) {
        w.Node(doc.nodes[i], doc.nodes[i].lLevel + 1, i == 0);
        out.Step();
    }
}

void ExportHtml(const InterDocument& doc, const CodePageText& cp, OutSink& out) {
    // The writer lives for this one call; Write steps the sink twice per node, once for the
    // contents and once for the node itself.
    HtmlWriter(cp, out).Write(doc);
}

void ExportOpml(const InterDocument& doc, const CodePageText& cp, OutSink& out) {
    const ByteMap esc(cp, [](char32_t c, std::string* p) { return XmlAttrEscape(c, p); });
    std::string& b = out.Buf();
    b.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n<head>\n<title>");
    if (!doc.nodes.empty()) esc.Append(b, doc.nodes[0].name);
    b.append("</title>\n</head>\n<body>\n");
    for (size_t i = 0; i < doc.nodes.size(); ++i) {
        const InterNode& n = doc.nodes[i];
        std::string& buf = out.Buf();
        // Indented by level, up to a point: a very deep tree stays a file of linear size.
        buf.append(static_cast<size_t>(2 * std::min<LONG>(n.lLevel + 1, 16)), ' ');
        buf.append("<outline text=\"");
        esc.Append(buf, n.name);
        buf.push_back('"');
        if (const char* pszKind = OpmlKindName(n.ulKind))
            buf.append(" ").append(kOpmlKindAttr).append("=\"").append(pszKind).append("\"");
        // Entries go into the note as lines of text. The string has a name because the view below
        // points into it until the attribute is written.
        const std::string note =
            IsEntryKind(n.ulKind) ? JoinLines(EntryTextLines(n)) : std::string();
        const std::string_view text = IsEntryKind(n.ulKind) ? std::string_view(note) : n.content;
        if (!text.empty()) {
            buf.append(" _note=\"");
            esc.Append(buf, text);
            buf.push_back('"');
        }
        // The level of the next node, or 0 after the last, which closes whatever is still open.
        const size_t end =
            i + 1 < doc.nodes.size() ? static_cast<size_t>(doc.nodes[i + 1].lLevel) : 0;
        // With children the element stays open, and its end tag is written later by the last leaf
        // below it.
        if (doc.HasChildren(i)) {
            buf.append(">\n");
        } else {
            // With levels 0, 1, 2 and then 1, the leaf at level 2 closes one element, its parent.
            // If it were the last node, end would be 0 and it would close two.
            buf.append("/>\n");
            // Close every outline this one was the last of.
            for (LONG l = n.lLevel; l > static_cast<LONG>(end); --l) {
                // Loop value l ends the element of level l - 1, whose start tag was indented by 2
                // * ((l - 1) + 1) = 2 * l, so the two tags line up.
                buf.append(static_cast<size_t>(2 * std::min<LONG>(l, 16)), ' ');
                buf.append("</outline>\n");
            }
        }
        out.Step();
    }
    out.Buf().append("</body>\n</opml>\n");
}

void ExportText(const InterDocument& doc, const CodePageText& cp, OutSink& out) {
    // Replaces nothing: plain text has no markup to guard against.
    const ByteMap plain(cp, [](char32_t, std::string*) { return false; });
    for (const InterNode& n : doc.nodes) {
        std::string& b = out.Buf();
        // Two spaces per level for the name and four more for the content, so content stands
        // deeper than a child's name, which is only two further in.
        const size_t indent = static_cast<size_t>(2 * n.lLevel);
        b.append(indent, ' ');
        plain.Append(b, n.name);
        b.push_back('\n');
        const auto line = [&](std::string_view text) {
            // An empty line gets no indent, which would be trailing spaces.
            if (!text.empty()) {
                b.append(indent + 4, ' ');
                plain.Append(b, text);
            }
            b.push_back('\n');
        };
        if (IsEntryKind(n.ulKind)) {
            for (const std::string& l : EntryTextLines(n))
                line(l);
        } else {
            std::string_view text = n.content;
            // The final line break ends the last line and does not start another: "a\n" gives one
            // line, "a\n\n" gives "a" and an empty one.
            if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
            size_t start = 0;
            // Tests n.content and not text: content of a single "\n" is empty after the cut above
            // but still gives one empty line, while a node without content gives none.
            while (!n.content.empty() && start <= text.size()) {
                size_t nl = text.find('\n', start);
                if (nl == std::string_view::npos) nl = text.size();
                line(text.substr(start, nl - start));
                start = nl + 1;
            }
        }
        out.Step();
    }
}
