// Helper of the end-to-end test of subtrees between two running copies of the program.
//
//   doc PATH           writes a document whose root holds a book with a node of every kind
//                      below it, each with content, and a page whose window was open
//   watch DIR          follows the desktop's clipboard: each new "Wendrake ! Tree" block
//                      counts (DIR/count holds how many so far); each second one is compared
//                      with the one before it (see same), "same" or what differs written to
//                      DIR/result.N, and when they differ both to DIR/differ.1 and .2. DIR/ready
//                      once it listens. Runs until SIGTERM.
//   same A B           exit 0 when the blocks in files A and B hold the same subtree byte for
//                      byte, but for what a node's window renews when it opens again in
//                      another program and stores (its access and write stamps, and the
//                      window handles in its placement); else a report and exit 1
//   text FILE          writes the clipboard's plain text (UTF-8) to FILE
#include "state/appstate.h"
#include "document/entries.h"
#include "tree/treeclip.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// ---- doc ----------------------------------------------------------------------------------------

struct Bytes {
    std::string b;
    void U8(unsigned v) { b += static_cast<char>(v & 0xFF); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(unsigned long v) {
        U16(static_cast<unsigned>(v & 0xFFFF));
        U16(static_cast<unsigned>(v >> 16));
    }
    void Font(const char* pszFace) {
        std::string face(pszFace);
        face.resize(32, '\0');
        U16(56);
        U16(0);
        U32(0);
        b += face;
        U16(0);
        U16(437);
        U32(16);
        U32(7);
        U16(0);
        U16(0);
    }
    void Swp(long x, long y, long cx, long cy) {
        for (long v : {0L, cy, cx, y, x, 0L, 0L, 0L, 0L})
            U32(static_cast<unsigned long>(v));
    }
    void Record(long lLevel, ULONG ulKind, ULONG flNode, const std::string& name,
                const std::string& content, ULONG cEntries, ULONG flState) {
        U32(static_cast<unsigned long>(lLevel));
        U32(ulKind);
        U32(flNode);
        U32(0x2A);                             // reserved: kept as it stands
        U8(24), U8(12), U16(1999);             // created 24 December 1999
        U8(18), U8(30), U8(5), U8(3);          //   at 18:30:05, spare byte 3
        U8(1), U8(2), U16(2000), U32(0x10203); // written 1 February 2000
        U32(0), U32(0);                        // accessed: never
        U32(name.size() + 1);
        b += name;
        U8(0);
        U32(content.size());
        if (content.empty()) return;
        U32(cEntries);
        b += content;
        U32(flState);
        U32(0x5EED);
        Swp(40, 60, 360, 240);
        Font("Courier");
        U16(12);
        U32(0);
    }
};

std::string Blob(ULONG ulKind, const std::vector<EntryFields>& entries, std::string_view t1 = {},
                 std::string_view t2 = {}) {
    const std::vector<BYTE> blob = EncodeBlob(ulKind, entries, t1, t2);
    return std::string(blob.begin(), blob.end());
}

int WriteDoc(const char* pszPath) {
    EntryFields addr;
    addr.text[ADDR_NAME] = "Ann Bell";
    addr.text[ADDR_PHONE] = "555 0100";
    addr.text[ADDR_ADDRESS] = "1 Main St";
    addr.date[ADDR_DATE] = {3, 4, 2001};
    EntryFields task;
    task.text[TODO_TASK] = "Call Ann";
    task.ulDone = 1;
    task.date[TODO_ENTRYDATE] = {1, 2, 2003};
    EntryFields row;
    row.text[LST2_COLUMN1] = "Tea";
    row.text[LST2_COLUMN2] = "2.50";

    Bytes d;
    d.b = "VOVUD";
    d.U32(101);
    d.Swp(0, 0, 0, 0);
    d.Swp(0, 0, 0, 0);
    d.Font("Helv");
    d.U16(10);
    d.Record(0, NK_DOCUMENT, NF_ICONVIEW | NF_HASCHILDREN | NF_EXPANDED, "Root", "", 0, 0);
    d.Record(1, NK_BOOK, NF_HASCHILDREN | NF_EXPANDED, "Book", "The book's own text.\n", 1, 0);
    d.Record(2, NK_CHAPTER, NF_HASCHILDREN, "Chapter", "In the chapter\n\twith a tab", 1, 0);
    d.Record(3, NK_SECTION, 0, "Section", "Section text", 1, 0);
    d.Record(2, NK_PAGE, 0, "Open page",
             "This page's window was open.\n\x81"
             "ber\n",
             1, NS_WINDOWOPEN);
    d.Record(2, NK_ADDRBOOK, 0, "Contacts", Blob(NK_ADDRBOOK, {addr}), 1, 0);
    d.Record(2, NK_TODOLIST, 0, "Jobs", Blob(NK_TODOLIST, {task}), 1, 0);
    d.Record(2, NK_LIST, 0, "Prices", Blob(NK_LIST, {row}, "What", "Price"), 1, 0);
    std::ofstream out(pszPath, std::ios::binary);
    out << d.b;
    return out ? 0 : 1;
}

// ---- same
// -----------------------------------------------------------------------------------------

std::string ReadAll(const char* pszPath) {
    std::ifstream in(pszPath, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

// The block with what a reopened and stored window renews set to zero.
std::string Masked(const std::string& bytes, const TreeBlockContents& got) {
    std::string masked = bytes;
    for (const TreeBlockNode& n : got.nodes) {
        if (!(n.flState & NS_WINDOWOPEN)) continue;
        masked.replace(n.offHeader + 24, 16, 16, '\0'); // written and accessed stamps
        const size_t offSwp = n.offHeader + CB_TREEHEADER + n.name.size();
        masked.replace(offSwp + 20, 16, 16, '\0'); // hwndInsertBehind, hwnd, two reserved
    }
    return masked;
}

// Empty when the two blocks hold the same subtree as described for "same", else what differs.
std::string Compare(const std::string& a, const std::string& b) {
    const TreeBlockContents ga = DecodeTreeBlock(a.data(), a.size());
    const TreeBlockContents gb = DecodeTreeBlock(b.data(), b.size());
    char sz[200];
    if (ga.fDamaged || gb.fDamaged || ga.nodes.size() != gb.nodes.size()) {
        std::snprintf(sz, sizeof sz, "blocks of %zu and %zu bytes, %zu and %zu nodes (%s%s)",
                      a.size(), b.size(), ga.nodes.size(), gb.nodes.size(), ga.reason.c_str(),
                      gb.reason.c_str());
        return sz;
    }
    const std::string ma = Masked(a, ga), mb = Masked(b, gb);
    if (ma == mb) return {};
    size_t off = 0;
    while (off < ma.size() && off < mb.size() && ma[off] == mb[off])
        ++off;
    std::snprintf(sz, sizeof sz, "blocks of %zu and %zu bytes differ first at offset %zu", a.size(),
                  b.size(), off);
    return sz;
}

int Same(const char* pszA, const char* pszB) {
    const std::string report = Compare(ReadAll(pszA), ReadAll(pszB));
    if (report.empty()) return 0;
    std::printf("%s\n", report.c_str());
    return 1;
}

// ---- watch ------------------------------------------------------------------------------------

std::string dir;
int cBlocks = 0;
QByteArray lastBlock;

void Write(const std::string& name, const QByteArray& bytes) {
    const std::string tmp = dir + "/" + name + ".tmp";
    std::ofstream(tmp, std::ios::binary).write(bytes.constData(), bytes.size());
    std::rename(tmp.c_str(), (dir + "/" + name).c_str());
}

void OnClipboardChanged() {
    // Read through the layer, as the program reads it.
    HAB hab = WinQueryAnchorBlock(HWND_DESKTOP);
    if (!WinOpenClipbrd(hab)) return;
    ULONG cb = 0;
    const char* pb = static_cast<const char*>(WinQueryClipbrdData(hab, appState.cfTree, &cb));
    QByteArray block = pb ? QByteArray(pb, cb) : QByteArray();
    WinCloseClipbrd(hab);
    if (block.isEmpty()) return;
    ++cBlocks;
    if (cBlocks % 2 == 0) {
        const std::string a(lastBlock.constData(), static_cast<size_t>(lastBlock.size()));
        const std::string b(block.constData(), static_cast<size_t>(block.size()));
        const std::string report = Compare(a, b);
        if (!report.empty()) {
            Write("differ.1", lastBlock);
            Write("differ.2", block);
        }
        Write("result." + std::to_string(cBlocks),
              QByteArray::fromStdString(report.empty() ? "same" : report));
    }
    lastBlock = block;
    Write("count", QByteArray::number(cBlocks) + "\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "doc") return WriteDoc(argv[2]);
    if (mode == "same") return argc < 4 ? 2 : Same(argv[2], argv[3]);

    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    appState.cfTree = WinAddAtom(WinQuerySystemAtomTable(), "Wendrake ! Tree");
    if (mode == "text") {
        std::ofstream(argv[2], std::ios::binary)
            << QGuiApplication::clipboard()->text().toStdString();
        return 0;
    }
    if (mode != "watch") return 2;
    dir = argv[2];
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, OnClipboardChanged);
    Write("ready", "ready\n");
    std::signal(SIGTERM, [](int) { WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0); });
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
