#!/usr/bin/python3
"""Reads an exported file with a real parser of its format and prints what it found, one
item a line, for the tests to compare:  check_formats.py FORMAT FILE

A file the parser refuses exits with status 1 and the parser's message."""
import csv
import html.parser
import json
import sys
import xml.etree.ElementTree as ET


class Summary(html.parser.HTMLParser):
    """Headings, anchors, task items, table rows and texts of an HTML page; checks that
    every element that was opened is closed in order."""

    VOID = {"meta", "input", "br", "hr", "img", "link"}

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = []
        self.stack = []
        self.text = None
        self.row = None
        self.checkbox = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag not in self.VOID:
            self.stack.append(tag)
        if tag == "br" and self.text is not None:
            self.text.append("\n")
        if tag in ("section", "li") and "id" in attrs:
            self.out.append("%sanchor %s" % (self.indent(), attrs["id"]))
        if tag == "a" and attrs.get("href", "").startswith("#"):
            self.out.append("link %s" % attrs["href"])
        if tag == "input" and attrs.get("type") == "checkbox":
            self.checkbox = "checked" in attrs
        if "nav" in self.stack and tag != "h2":
            return  # the contents: only its links count
        if tag in ("h1", "h2", "h3", "h4", "h5", "h6", "li", "td", "th", "div", "p", "code", "pre"):
            self.text = []
        if tag == "tr":
            self.row = []

    def handle_endtag(self, tag):
        if not self.stack or self.stack[-1] != tag:
            raise SystemExit("misnested </%s>, open: %s" % (tag, self.stack))
        self.stack.pop()
        text = "".join(self.text) if self.text is not None else None
        if tag[0] == "h" and tag[1:].isdigit():
            self.out.append("%s %s" % (tag, text))
            self.text = None
        elif tag in ("td", "th") and self.row is not None:
            self.row.append(text.replace("\n", "\\n"))
            self.text = None
        elif tag == "tr":
            self.out.append("row " + " | ".join(self.row))
            self.row = None
        elif tag == "li" and text is not None and text.strip():
            mark = {True: "[x] ", False: "[ ] ", None: ""}[self.checkbox]
            self.out.append("%sitem %s%s" % (self.indent(), mark, text.strip().replace("\n", "\\n")))
            self.text = None
            self.checkbox = None
        elif tag in ("div", "p", "pre") and text is not None and text.strip():
            self.out.append(self.indent() + "text " + text.replace("\n", "\\n"))
            self.text = None

    def indent(self):
        """Two spaces for every list the element stands in."""
        return "  " * sum(1 for t in self.stack if t in ("ul", "ol"))

    def handle_data(self, data):
        if self.text is not None:
            self.text.append(data)


def html_summary(text):
    p = Summary()
    p.feed(text)
    p.close()
    if p.stack:
        raise SystemExit("unclosed: %s" % p.stack)
    return p.out


def check_html(path):
    with open(path, encoding="utf-8") as f:
        for line in html_summary(f.read()):
            print(line)


def check_markdown(path):
    import markdown

    with open(path, encoding="utf-8") as f:
        page = markdown.markdown(f.read(), extensions=["fenced_code", "tables"])
    for line in html_summary("<div>" + page + "</div>"):
        if not line.startswith("text ") or "\\n" in line or len(line) < 200:
            print(line)


def check_opml(path):
    root = ET.parse(path).getroot()
    if root.tag != "opml":
        raise SystemExit("not opml")
    print("title %s" % root.find("head/title").text)

    def walk(elem, level):
        for o in elem.findall("outline"):
            note = o.get("_note")
            print("%s%s%s" % ("  " * level, o.get("text"),
                              "" if note is None else " | " + note.replace("\n", "\\n")))
            walk(o, level + 1)

    walk(root.find("body"), 0)


def check_ics(path):
    import icalendar

    with open(path, "rb") as f:
        cal = icalendar.Calendar.from_ical(f.read())
    print("calendar %s" % cal.get("X-WR-CALNAME"))
    for todo in cal.walk("VTODO"):
        if not todo.get("UID") or not todo.get("DTSTAMP"):
            raise SystemExit("a VTODO without UID or DTSTAMP")
        due = todo.get("DUE")
        done = todo.get("COMPLETED")
        print("todo %s | status %s | due %s | completed %s" % (
            str(todo.get("SUMMARY")).replace("\n", "\\n"), todo.get("STATUS"),
            due.dt.isoformat() if due else "-", done.dt.date().isoformat() if done else "-"))


def check_vcard(path):
    import vobject

    with open(path, encoding="utf-8", newline="") as f:
        text = f.read()
    for card in vobject.readComponents(text):
        if card.version.value != "4.0":
            raise SystemExit("not a vCard 4.0")
        parts = ["fn %s" % card.fn.value]
        for name in ("tel", "note", "rev"):
            if name in card.contents:
                parts.append("%s %s" % (name, card.contents[name][0].value))
        if "adr" in card.contents:
            parts.append("street %s" % card.adr.value.street)
        print(" | ".join(parts).replace("\n", "\\n"))


def check_csv(path):
    with open(path, encoding="utf-8", newline="") as f:
        data = f.read()
    if "\n" in data.replace("\r\n", "") and not data.count('"'):
        raise SystemExit("a line ends without CR LF")
    for row in csv.reader(data.splitlines(keepends=True), strict=True):
        print(" | ".join(row).replace("\r\n", "\\r\\n").replace("\n", "\\n"))


def check_json(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    print("format %s, %d nodes" % (doc["format"], len(doc["nodes"])))
    for n in doc["nodes"]:
        print("%d %s %s" % (n["level"], n["kind"], n["name"]))


CHECKS = {"html": check_html, "markdown": check_markdown, "opml": check_opml, "ics": check_ics,
          "vcard": check_vcard, "csv": check_csv, "json": check_json}

if __name__ == "__main__":
    try:
        CHECKS[sys.argv[1]](sys.argv[2])
    except SystemExit:
        raise
    except Exception as e:  # the parser refused the file
        print("%s: %s" % (type(e).__name__, e), file=sys.stderr)
        sys.exit(1)
