// Two running copies meeting on the desktop's clipboard, for the end-to-end test.
//
//   serve DIR   adds the four format atoms, places a block under "Wendrake ! Tree" and text
//               as CF_TEXT, writes DIR/block.bin (the block), DIR/a.ids and DIR/a.ready, and
//               keeps the clipboard until SIGTERM. When DIR/go-a appears it reads the
//               clipboard into DIR/a.text, DIR/a.block and DIR/a.formats, then DIR/a.done.
//   read DIR    adds the atoms in another order (and one more first), checks the clipboard
//               with HasClipboardFormat, reads block and text into DIR/b.block, DIR/b.text,
//               writes DIR/b.ids, then places text of its own and writes DIR/b.ready; it
//               keeps the clipboard until SIGTERM.
#include "state/appstate.h"

#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

std::string g_dir;
HAB g_hab = 0;

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(g_dir + "/" + name, std::ios::binary) << bytes;
}

void Place(ULONG fmt, const std::string& bytes) {
    PVOID p = nullptr;
    DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(bytes.size()),
                      PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE);
    DosGetSharedMem(p, PAG_WRITE);
    std::memcpy(p, bytes.data(), bytes.size());
    WinOpenClipbrd(g_hab);
    WinSetClipbrdData(g_hab, p, fmt, CFI_POINTER);
    WinCloseClipbrd(g_hab);
}

std::string Read(ULONG fmt) {
    WinOpenClipbrd(g_hab);
    ULONG cb = 0;
    const char* p = static_cast<const char*>(WinQueryClipbrdData(g_hab, fmt, &cb));
    std::string out = p ? std::string(p, cb) : std::string("<none>");
    WinCloseClipbrd(g_hab);
    return out;
}

std::string Formats() {
    std::string out;
    WinOpenClipbrd(g_hab);
    for (ULONG f = WinEnumClipbrdFmts(g_hab, 0); f; f = WinEnumClipbrdFmts(g_hab, f))
        out += std::to_string(f) + "\n";
    WinCloseClipbrd(g_hab);
    return out;
}

void AddAtoms(bool otherOrder) {
    HATOMTBL t = WinQuerySystemAtomTable();
    if (!otherOrder) {
        appState.cfTree = WinAddAtom(t, "Wendrake ! Tree");
        appState.cfAddr = WinAddAtom(t, "Wendrake ! Addr");
        appState.cfToDo = WinAddAtom(t, "Wendrake ! ToDo");
        appState.cfLst2 = WinAddAtom(t, "Wendrake ! Lst2");
        return;
    }
    WinAddAtom(t, "Something else entirely");
    appState.cfLst2 = WinAddAtom(t, "Wendrake ! Lst2");
    appState.cfToDo = WinAddAtom(t, "Wendrake ! ToDo");
    appState.cfAddr = WinAddAtom(t, "Wendrake ! Addr");
    appState.cfTree = WinAddAtom(t, "Wendrake ! Tree");
}

std::string Ids() {
    return "tree=" + std::to_string(appState.cfTree) + "\naddr=" + std::to_string(appState.cfAddr) +
           "\ntodo=" + std::to_string(appState.cfToDo) +
           "\nlst2=" + std::to_string(appState.cfLst2) + "\n";
}

// 100 KB of every byte value, NULs included.
std::string TestBlock() {
    std::string b(100 * 1024, '\0');
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return b;
}

void Serve() {
    AddAtoms(false);
    const std::string block = TestBlock();
    Write("block.bin", block);
    Place(appState.cfTree, block);
    Place(CF_TEXT, std::string("from A: \x81"
                               "ber\nline 2",
                               19) +
                       '\0');
    Write("a.ids", Ids());
    Write("a.ready", "ready\n");
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] {
        if (!Exists(g_dir + "/go-a")) return;
        poll->stop();
        Write("a.text", Read(CF_TEXT));
        Write("a.block", Read(appState.cfTree));
        Write("a.formats", Formats());
        Write("a.done", "done\n");
    });
    poll->start(50);
}

void ReadAndReply() {
    AddAtoms(true);
    Write("b.ids", Ids());
    Write("b.has", std::string(HasClipboardFormat(HWND_DESKTOP, appState.cfTree) ? "tree " : "") +
                       (HasClipboardFormat(HWND_DESKTOP, CF_TEXT) ? "text " : "") +
                       (HasClipboardFormat(HWND_DESKTOP, appState.cfAddr) ? "addr " : "") + "\n");
    Write("b.block", Read(appState.cfTree));
    Write("b.text", Read(CF_TEXT));
    Place(CF_TEXT, std::string("from B: \x82t\x82\n", 12) + '\0');
    Write("b.ready", "ready\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    g_dir = argv[2];
    g_hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(g_hab, 0);
    if (mode == "serve")
        Serve();
    else if (mode == "read")
        ReadAndReply();
    else
        return 2;
    std::signal(SIGTERM, [](int) { WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0); });
    QMSG qmsg;
    while (WinGetMsg(g_hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(g_hab, &qmsg);
    HATOMTBL t = WinQuerySystemAtomTable();
    for (ULONG atom : {appState.cfTree, appState.cfAddr, appState.cfToDo, appState.cfLst2})
        WinDeleteAtom(t, atom);
    WinDestroyMsgQueue(hmq);
    WinTerminate(g_hab);
    return 0;
}
