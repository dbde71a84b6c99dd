// The system atom table, giveable shared memory and the clipboard (in-process here; two
// processes meet in the end-to-end test).
#include "platform/clipint.h"
#include "tests/common/pmtest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Exercises what programs need to pass data to each other: atoms that number private formats by
// name, shared memory blocks that carry the bytes, and the clipboard that joins the two. These
// names feed the atom tests, and the first two also become the formats of the clipboard fixture. A
// clipboard test opens the clipboard, hands over blocks made by Block(), reads them back through
// Formats() and Data(), and closes it, at which point the desktop's QClipboard is compared as
// well.
const char* const kProgramFormats[] = {"Wendrake ! Tree", "Wendrake ! Addr", "Wendrake ! ToDo",
                                       "Wendrake ! Lst2"};

TEST(AtomTest, SameNameSameIdCountedPerProcess) {
    HATOMTBL table = WinQuerySystemAtomTable();
    std::vector<ATOM> ids;
    for (const char* name : kProgramFormats) {
        const ATOM a = WinAddAtom(table, name);
        // Atoms made from strings lie between 0xC000 and 0xFFFF; lower values are integer atoms.
        EXPECT_GE(a, 0xC000u) << name;
        EXPECT_LE(a, 0xFFFFu) << name;
        for (ATOM other : ids)
            EXPECT_NE(a, other) << name;
        ids.push_back(a);
    }
    // Deleting and adding again gives the same id: it comes from the name alone, which is
    // what lets another running copy of the program agree with us.
    for (ATOM a : ids)
        EXPECT_EQ(WinDeleteAtom(table, a), 0u);
    EXPECT_EQ(WinFindAtom(table, kProgramFormats[0]), 0u);
    // ids runs parallel to kProgramFormats, so ids[i] is the atom that name i got the first time.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(WinAddAtom(table, kProgramFormats[i]), ids[i]);

    // A second reference keeps the atom through one delete.
    EXPECT_EQ(WinAddAtom(table, kProgramFormats[0]), ids[0]);
    // The name was added once in the loop and once more above, so the count is two: this delete
    // leaves one, the next removes the atom, and a third fails.
    EXPECT_EQ(WinDeleteAtom(table, ids[0]), 0u);
    EXPECT_EQ(WinFindAtom(table, kProgramFormats[0]), ids[0]);
    char name[64];
    // The answer is the length without the NUL: 15 for the whole name, and 4 when a buffer of 5
    // has to hold the NUL as well.
    EXPECT_EQ(WinQueryAtomName(table, ids[0], name, sizeof name), 15u);
    EXPECT_STREQ(name, "Wendrake ! Tree");
    EXPECT_EQ(WinQueryAtomName(table, ids[0], name, 5), 4u) << "cut to the buffer";
    EXPECT_STREQ(name, "Wend");
    EXPECT_EQ(WinDeleteAtom(table, ids[0]), 0u);
    EXPECT_EQ(WinFindAtom(table, kProgramFormats[0]), 0u);
    // WinDeleteAtom answers 0 on success and the atom itself when it fails.
    EXPECT_EQ(WinDeleteAtom(table, ids[0]), ids[0]) << "no longer there";
    EXPECT_EQ(WinAddAtom(table, ""), 0u);
    EXPECT_EQ(WinAddAtom(table, nullptr), 0u);
    EXPECT_EQ(WinAddAtom(0, "x"), 0u);
}

TEST(AtomTest, CollidingNamesInOneProcessStayApart) {
    // Find two names that hash alike by adding, deleting and retrying.
    HATOMTBL table = WinQuerySystemAtomTable();
    // Maps an id to the last name that received it. Each name is deleted before the next is added,
    // so it meets an empty place and gets the id its hash gives; were it kept, a colliding name
    // would be given another id and the collision would stay hidden. The range 0xC000 to 0xFFFF
    // has 16384 values, so a repeat has to turn up long before 100000 names.
    std::map<ATOM, std::string> seen;
    std::string a, b;
    for (int i = 0; i < 100000 && b.empty(); ++i) {
        const std::string name = "n" + std::to_string(i);
        const ATOM id = WinAddAtom(table, name.c_str());
        WinDeleteAtom(table, id);
        if (auto it = seen.find(id); it != seen.end()) {
            a = it->second;
            b = name;
        }
        seen[id] = name;
    }
    ASSERT_FALSE(b.empty());
    const ATOM first = WinAddAtom(table, a.c_str());
    const ATOM second = WinAddAtom(table, b.c_str());
    EXPECT_NE(first, second);
    // The first name took the id both names hash to, and the second had to move on. With that id
    // free again, looking up the second name must still find its own id, and adding it must not
    // hand out the freed one.
    EXPECT_EQ(WinDeleteAtom(table, first), 0u);
    EXPECT_EQ(WinFindAtom(table, b.c_str()), second) << "found after its neighbour went";
    EXPECT_EQ(WinAddAtom(table, b.c_str()), second);
}

TEST(SharedMemTest, AllocGetFree) {
    PVOID p = nullptr;
    ASSERT_EQ(
        DosAllocSharedMem(&p, nullptr, 64, PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE),
        NO_ERROR);
    ASSERT_TRUE(p);
    // A new block reads as zeroes throughout.
    EXPECT_EQ(std::vector<char>(static_cast<char*>(p), static_cast<char*>(p) + 64),
              std::vector<char>(64, 0));
    // Getting a block this process already holds does not call for a second free: one DosFreeMem
    // releases it and the next is refused.
    EXPECT_EQ(DosGetSharedMem(p, PAG_WRITE), NO_ERROR);
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_EQ(DosFreeMem(p), ERROR_INVALID_ADDRESS);
    int local = 0;
    EXPECT_EQ(DosGetSharedMem(&local, PAG_WRITE), ERROR_INVALID_ADDRESS);

    // Starts as a non-null pointer so that the check below shows the failing call clearing it.
    PVOID q = &local;
    EXPECT_EQ(DosAllocSharedMem(&q, nullptr, 0, PAG_WRITE | PAG_COMMIT), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(DosAllocSharedMem(&q, "\\SHAREMEM\\X", 8, PAG_WRITE), ERROR_INVALID_PARAMETER);
    // The limit is inclusive: with 100 set, a block of 101 bytes is refused and one of 100 is
    // granted.
    PmSetSharedMemLimit(100);
    EXPECT_EQ(DosAllocSharedMem(&q, nullptr, 101, PAG_WRITE | PAG_COMMIT), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(DosAllocSharedMem(&q, nullptr, 100, PAG_WRITE | PAG_COMMIT), NO_ERROR);
    // Set back so that the small limit does not reach tests that run later in the same process.
    PmSetSharedMemLimit(0);
    EXPECT_EQ(DosFreeMem(q), NO_ERROR);
}

class ClipboardTest : public PmTest {
  protected:
    void SetUp() override {
        PmTest::SetUp();
        table = WinQuerySystemAtomTable();
        cfTree = WinAddAtom(table, kProgramFormats[0]);
        cfAddr = WinAddAtom(table, kProgramFormats[1]);
    }
    void TearDown() override {
        // Closing fails once the clipboard is not open, which ends the loop. A test that stopped
        // at a failed assertion may have left it open.
        while (WinCloseClipbrd(hab)) {
        }
        WinDeleteAtom(table, cfTree);
        WinDeleteAtom(table, cfAddr);
        PmTest::TearDown();
    }
    // Copies the bytes into a block of exactly their size, with no NUL added. WinSetClipbrdData
    // takes the block over even when it fails, so a caller must not free or use it afterwards. The
    // bytes must not be empty, because an allocation of size 0 is refused.
    PVOID Block(const std::string& bytes) {
        PVOID p = nullptr;
        EXPECT_EQ(DosAllocSharedMem(&p, nullptr, static_cast<ULONG>(bytes.size()),
                                    PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE),
                  NO_ERROR);
        if (p) std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    std::vector<ULONG> Formats() {
        std::vector<ULONG> out;
        // Zero starts the enumeration, each format passed back asks for the one after it, and a
        // zero answer ends it.
        for (ULONG f = WinEnumClipbrdFmts(hab, 0); f; f = WinEnumClipbrdFmts(hab, f))
            out.push_back(f);
        return out;
    }
    std::string Data(ULONG fmt) {
        // A value no test expects, so that a failed query is seen to set the size to 0 itself.
        ULONG cb = 12345;
        const char* p = static_cast<const char*>(WinQueryClipbrdData(hab, fmt, &cb));
        if (!p) {
            EXPECT_EQ(cb, 0u);
            return "<none>";
        }
        return std::string(p, cb);
    }
    HATOMTBL table = 0;
    ATOM cfTree = 0, cfAddr = 0;
};

TEST_F(ClipboardTest, BlocksByFormatEachReplacingOnlyItsOwn) {
    ASSERT_TRUE(WinOpenClipbrd(hab));
    ASSERT_TRUE(WinEmptyClipbrd(hab));
    EXPECT_TRUE(Formats().empty());
    EXPECT_EQ(Data(cfTree), "<none>");

    // The NUL in the middle and the high byte at the end would be lost or changed if the block
    // were treated as text. The length is 4 + 1 + 5 + 1 = 11.
    const std::string tree("tree\0block\xff", 11);
    EXPECT_TRUE(WinSetClipbrdData(hab, Block(tree), cfTree, CFI_POINTER));
    EXPECT_TRUE(WinSetClipbrdData(hab, Block("one entry"), cfAddr, CFI_POINTER));
    EXPECT_TRUE(
        WinSetClipbrdData(hab, Block(std::string("page\ntext\0junk", 14)), CF_TEXT, CFI_POINTER));
    // CF_TEXT was set last and is still listed first, before the private formats.
    EXPECT_EQ(Formats(), (std::vector<ULONG>{CF_TEXT, cfTree, cfAddr}));
    EXPECT_EQ(Data(cfTree), tree) << "byte for byte, with its size";
    EXPECT_EQ(Data(cfAddr), "one entry");
    EXPECT_EQ(Data(CF_TEXT), std::string("page\ntext\0", 10)) << "text up to its NUL, with it";

    // A second block of one format replaces only that one.
    EXPECT_TRUE(WinSetClipbrdData(hab, Block("second"), cfAddr, CFI_POINTER));
    EXPECT_EQ(Data(cfAddr), "second");
    EXPECT_EQ(Data(cfTree), tree);
    EXPECT_EQ(Data(CF_TEXT), std::string("page\ntext\0", 10));
    // The data read stays valid until the clipboard is closed.
    ULONG cb = 0;
    // Read before another format is replaced, so the pointer has to survive that change.
    const char* held = static_cast<const char*>(WinQueryClipbrdData(hab, cfTree, &cb));
    EXPECT_TRUE(WinSetClipbrdData(hab, Block("third"), cfAddr, CFI_POINTER));
    EXPECT_EQ(std::string(held, cb), tree);
    EXPECT_TRUE(WinCloseClipbrd(hab));

    // Closed: nothing is read or set, and a block handed over is gone all the same.
    PVOID p = Block("late");
    EXPECT_FALSE(WinSetClipbrdData(hab, p, cfTree, CFI_POINTER));
    EXPECT_EQ(DosFreeMem(p), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(WinQueryClipbrdData(hab, cfTree, &cb), nullptr);
    EXPECT_EQ(WinEnumClipbrdFmts(hab, 0), 0u);
    EXPECT_FALSE(WinCloseClipbrd(hab));

    ASSERT_TRUE(WinOpenClipbrd(hab));
    int local = 0;
    EXPECT_FALSE(WinSetClipbrdData(hab, &local, cfTree, CFI_POINTER)) << "not a shared block";
    EXPECT_FALSE(WinSetClipbrdData(hab, Block("x"), 0xC000 + 1, CFI_POINTER)) << "no such atom";
    EXPECT_TRUE(WinEmptyClipbrd(hab));
    EXPECT_TRUE(Formats().empty());
}

TEST_F(ClipboardTest, TextIsTheDesktopsWithCodePageAndLineEnds) {
    QClipboard* qcb = QGuiApplication::clipboard();
    ASSERT_TRUE(WinOpenClipbrd(hab));
    // 0x81 is u with diaeresis in code page 437; line feeds stay line feeds.
    EXPECT_TRUE(WinSetClipbrdData(hab,
                                  Block(std::string("\x81"
                                                    "ber\nall\0",
                                                    10)),
                                  CF_TEXT, CFI_POINTER));
    EXPECT_TRUE(qcb->text().isEmpty()) << "the desktop gets it when the clipboard is closed";
    WinCloseClipbrd(hab);
    EXPECT_EQ(qcb->text(), QString::fromUtf8("\xC3\xBC"
                                             "ber\nall"));
    ASSERT_TRUE(WinOpenClipbrd(hab));

    // Text from another program: CR LF becomes LF, a character the page lacks becomes '?'.
    qcb->setText(QString::fromUtf8("caf\xC3\xA9\r\nline\xE2\x82\xAC"));
    EXPECT_EQ(Formats(), (std::vector<ULONG>{CF_TEXT}));
    // The accented e is 0x82 in code page 437 and the euro sign has no place there. CR LF shrinks
    // to one byte, so the result is 11 bytes with its NUL.
    EXPECT_EQ(Data(CF_TEXT), std::string("caf\x82\nline?\0", 11));

    // Other programs' formats are kept when we set ours, but not listed.
    auto* md = new QMimeData;
    md->setText("keep me");
    md->setData("application/x-someone-else", "theirs");
    md->setData("application/x-pmtavelin-unknown", "not an atom of ours");
    // The clipboard takes ownership of the QMimeData, so it is not deleted here.
    qcb->setMimeData(md);
    EXPECT_EQ(Formats(), (std::vector<ULONG>{CF_TEXT}));
    EXPECT_TRUE(WinSetClipbrdData(hab, Block("tree"), cfTree, CFI_POINTER));
    WinCloseClipbrd(hab);
    EXPECT_EQ(qcb->text(), "keep me");
    EXPECT_EQ(qcb->mimeData()->data("application/x-someone-else"), "theirs");
    ASSERT_TRUE(WinOpenClipbrd(hab));
    EXPECT_EQ(Formats(), (std::vector<ULONG>{CF_TEXT, cfTree}));
    WinCloseClipbrd(hab);

    // The text helpers the text controls use.
    pmi::SetClipboardText("x\x81y");
    std::string text;
    ASSERT_EQ(pmi::QueryClipboardText(&text), pmi::TextFound::Text);
    EXPECT_EQ(text, "x\x81y");
    EXPECT_EQ(qcb->mimeData()->data("application/x-someone-else"), "theirs");
}

int cRenders = 0;
// Counts its calls, so a test can tell when the text is made and how often. The cast to unsigned
// char is needed because toupper is undefined for negative values other than EOF. The added line
// feed sets the made text apart from a plain copy.
std::string RenderUpper(const void* pb, size_t cb) {
    ++cRenders;
    std::string text(static_cast<const char*>(pb), cb);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text + "\n";
}

TEST_F(ClipboardTest, TextMadeFromAPrivateFormatIsMadeWhenFirstAskedFor) {
    cRenders = 0;
    ASSERT_TRUE(WinOpenClipbrd(hab));
    ASSERT_TRUE(WinEmptyClipbrd(hab));
    EXPECT_FALSE(PmSetClipbrdTextFrom(hab, cfTree, RenderUpper)) << "no block of the format";
    int cChanges = 0;
    // The lambda writes to a local variable, so the connection has to be cut before the test
    // returns.
    QMetaObject::Connection counting = QObject::connect(
        QGuiApplication::clipboard(), &QClipboard::dataChanged, [&cChanges] { ++cChanges; });
    ASSERT_TRUE(WinSetClipbrdData(hab, Block("tree one"), cfTree, CFI_POINTER));
    ASSERT_TRUE(PmSetClipbrdTextFrom(hab, cfTree, RenderUpper));
    WinCloseClipbrd(hab);
    QObject::disconnect(counting);
    EXPECT_EQ(cChanges, 1) << "the desktop sees the block and its text in one change";
    ASSERT_TRUE(WinOpenClipbrd(hab));
    // Listing, another format placed, a later block of the format: nothing is made yet.
    EXPECT_EQ(Formats(), (std::vector<ULONG>{CF_TEXT, cfTree}));
    EXPECT_TRUE(WinSetClipbrdData(hab, Block("entry"), cfAddr, CFI_POINTER));
    // Replaces the block while its text is still unmade. The text belongs to the block it was set
    // from, so it must come out as TREE ONE and not TREE TWO.
    EXPECT_TRUE(WinSetClipbrdData(hab, Block("tree two"), cfTree, CFI_POINTER));
    EXPECT_EQ(cRenders, 0);
    EXPECT_EQ(Data(CF_TEXT), std::string("TREE ONE\n\0", 10))
        << "made from the block it was set from";
    WinCloseClipbrd(hab);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "TREE ONE\n") << "the desktop's text";
    ASSERT_TRUE(WinOpenClipbrd(hab));
    EXPECT_EQ(Data(cfTree), "tree two");
    EXPECT_EQ(Data(cfAddr), "entry");
    EXPECT_EQ(cRenders, 1) << "made once";

    // Text placed later replaces it unmade.
    ASSERT_TRUE(WinSetClipbrdData(hab, Block("tree three"), cfTree, CFI_POINTER));
    ASSERT_TRUE(PmSetClipbrdTextFrom(hab, cfTree, RenderUpper));
    // Real text takes the place of the pending one, so the counter stays at 1.
    ASSERT_TRUE(WinSetClipbrdData(hab, Block(std::string("plain\0", 6)), CF_TEXT, CFI_POINTER));
    EXPECT_EQ(Data(CF_TEXT), std::string("plain\0", 6));
    EXPECT_EQ(cRenders, 1);
    WinCloseClipbrd(hab);
}

} // namespace
