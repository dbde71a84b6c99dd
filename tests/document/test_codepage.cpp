// The document's code page: read from the tree font, kept byte for byte, and whole documents
// converted from one code page to another.
#include "document/content.h"
#include "tests/common/doc_fixture.h"

#include "document/codepage.h"
#include "document/entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CodePageTest : public DocTest {
  protected:
    static std::string Bytes(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }
    static std::string ContentOf(const NodeRecord* p) {
        const NodeData* d = p->pNodeData;
        return d->cbContent ? std::string(NodeContentBytes(d).view()) : std::string();
    }
    // The program closes a document before it reads another one.
    static void CloseOpenDocument() {
        if (!docState.pRoot) return;
        docState.fModified = FALSE;
        CloseDocument();
    }
    // Reads the file and writes it again with the header's placements as read (tvl resave).
    std::string Resaved(const std::string& bytes) {
        const std::string in = TempPath("in.TVL"), out = TempPath("out.TVL");
        WriteFileBytes(in, bytes);
        CloseOpenDocument();
        ReadClean(in);
        docHeaderPlacements.fGiven = TRUE;
        docHeaderPlacements.swpMain = LastDocReadReport().placeMain.swpWindow;
        docHeaderPlacements.swpTree = LastDocReadReport().placeTree.swpWindow;
        WriteClean(out);
        docHeaderPlacements = DocHeaderPlacements{};
        return ReadFileBytes(out);
    }
};

// Each code page's own bytes: names, a page, an address book and a list with its titles, all
// beyond ASCII, and for UTF-8 a byte that is not UTF-8 at all; the file comes back as it was.
TEST_F(CodePageTest, ADocumentIsReadInItsTreeFontsCodePageAndResavedByteForByte) {
    const std::string nul(1, '\0');
    const std::string addrAll =
        "M\x81ller" + nul + nul + nul + nul + "\xc4\xc4\xb3" + nul + nul + "\x01\x02\xd0\x07";
    struct Case {
        unsigned usCodePage;
        ULONG cpRead;
        std::string name, text, entry, title;
        std::string nameUtf8;
    } cases[] = {
        {437, 437, "caf\x82 \xc9\xcd\xbb", "\xda\xc4\xbf\r\n\xb3 caf\x82 \xb3\r\n", addrAll, "\xe1",
         "café ╔═╗"},
        {850, 850, "caf\x82 \xd5", "\xbe \xcf\r\n", addrAll, "\xe1", "café ı"},
        {1208, 1208, "caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x8c\xb9", "\xce\x95\xce\xbb \xff stray\n",
         "\xe6\xbc\xa2" + std::string(6, '\0') + "\x01\x02\xd0\x07", "\xe2\x82\xac", "café — 🌹"},
        {0, 437, "caf\x82", "x", addrAll, "t", "café"},
        {4711, 437, "caf\x82", "x", addrAll, "t", "café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.usCodePage);
        DocBytes d;
        d.codePage = c.usCodePage;
        const std::string list = c.title + nul + c.title + nul;
        d.Header(101, "Courier", 10)
            .Record(0, NK_DOCUMENT, NF_HASCHILDREN | NF_EXPANDED, c.name)
            .RecordWithContent(1, NK_PAGE, 0, c.name, c.text)
            .RecordWithContent(1, NK_ADDRBOOK, 0, "A", c.entry, 1)
            .RecordWithContent(1, NK_LIST, 0, "L", list, 0);
        EXPECT_EQ(Resaved(d.bytes), d.bytes);
        EXPECT_EQ(PmQueryCodePage(), c.cpRead);
        EXPECT_EQ(LastDocReadReport().usCodePage, c.usCodePage);
        EXPECT_EQ(PmCodePageToUtf8(docState.pRoot->pszTree, std::strlen(docState.pRoot->pszTree)),
                  c.nameUtf8);
    }
}

// A page that ends inside a character, a damaged blob: converting keeps every byte it cannot
// read as it is.
TEST_F(CodePageTest, ConvertingADocumentToUtf8ConvertsEveryTextAndMarksEveryFont) {
    NodeRecord* pRoot = NewDocument();
    SetNodeName(pRoot, "R\x82sum\x82");
    NodeRecord* pPage = Add(pRoot, NK_PAGE, "Caf\x82", "\xc9\xcd\xbb na\x8bve\r\n");
    EntryFields addr;
    addr.text[ADDR_NAME] = "J\x81rgen";
    addr.text[ADDR_NOTES] = "\xe1";
    NodeRecord* pAddr = Add(pRoot, NK_ADDRBOOK, "Addr", Bytes(EncodeBlob(NK_ADDRBOOK, {addr})));
    pAddr->pNodeData->cEntries = 1;
    EntryFields row;
    row.text[LST2_COLUMN1] = "\x9b";
    std::string list = Bytes(EncodeBlob(NK_LIST, {row}, "Pr\x82is", "\xe0"));
    list += "\x82\x82"; // beyond the counted entry: kept as it is
    NodeRecord* pList = Add(pRoot, NK_LIST,
                            "\xae"
                            "List\xaf",
                            list);
    pList->pNodeData->cEntries = 1;
    docState.fModified = FALSE;

    CodePageMiss miss;
    ASSERT_TRUE(ConvertDocument(PM_CP_UTF8, &miss)) << miss.path << " " << miss.charUtf8;
    EXPECT_EQ(PmQueryCodePage(), static_cast<ULONG>(PM_CP_UTF8));
    EXPECT_TRUE(docState.fModified);
    EXPECT_STREQ(pRoot->pszTree, "Résumé");
    EXPECT_STREQ(pPage->pszTree, "Café");
    EXPECT_EQ(ContentOf(pPage), "╔═╗ naïve\r\n");
    EntryFields addrUtf8;
    addrUtf8.text[ADDR_NAME] = "Jürgen";
    addrUtf8.text[ADDR_NOTES] = "ß";
    EXPECT_EQ(ContentOf(pAddr), Bytes(EncodeBlob(NK_ADDRBOOK, {addrUtf8})));
    EntryFields rowUtf8;
    rowUtf8.text[LST2_COLUMN1] = "¢";
    EXPECT_EQ(ContentOf(pList), Bytes(EncodeBlob(NK_LIST, {rowUtf8}, "Préis", "α")) + "\x82\x82");
    EXPECT_STREQ(pList->pszTree, "«List»");
    for (NodeRecord* p : {pRoot, pPage, pAddr, pList})
        EXPECT_EQ(p->pNodeData->fattrs.usCodePage, PM_CP_UTF8) << p->pszTree;

    // Written and read again, it is a UTF-8 document.
    const std::string path = TempPath("u.TVL");
    WriteClean(path);
    CloseOpenDocument();
    PmSetCodePage(437);
    ReadClean(path);
    EXPECT_EQ(PmQueryCodePage(), static_cast<ULONG>(PM_CP_UTF8));
    EXPECT_STREQ(docState.pRoot->pszTree, "Résumé");
}

TEST_F(CodePageTest, AConversionThatATextCannotTakeChangesNothingAndNamesWhere) {
    PmSetCodePage(PM_CP_UTF8);
    NodeRecord* pRoot = NewDocument();
    SetNodeName(pRoot, "Root");
    NodeRecord* pBook = Add(pRoot, NK_BOOK, "Café");
    NodeRecord* pPage = Add(pBook, NK_PAGE, "Prices", "5 € each");
    EntryFields task;
    task.text[TODO_TASK] = "call “Ann”";
    NodeRecord* pToDo = Add(pRoot, NK_TODOLIST, "Tasks", Bytes(EncodeBlob(NK_TODOLIST, {task})));
    pToDo->pNodeData->cEntries = 1;
    docState.fModified = FALSE;
    const std::string outline = Outline();

    CodePageMiss miss;
    EXPECT_FALSE(ConvertDocument(437, &miss));
    EXPECT_EQ(miss.path, "Café / Prices");
    EXPECT_EQ(miss.field, "text");
    EXPECT_EQ(miss.charUtf8, "€");
    EXPECT_EQ(PmQueryCodePage(), static_cast<ULONG>(PM_CP_UTF8));
    EXPECT_FALSE(docState.fModified);
    EXPECT_EQ(Outline(), outline);
    EXPECT_EQ(ContentOf(pPage), "5 € each");
    EXPECT_EQ(pBook->pNodeData->fattrs.usCodePage, PM_CP_UTF8);

    // Without the page, the to-do task is what 850 lacks.
    SetNodeContent(pPage->pNodeData, nullptr, 0);
    EXPECT_FALSE(ConvertDocument(850, &miss));
    EXPECT_EQ(miss.path, "Tasks");
    EXPECT_EQ(miss.field, "entry 1");
    EXPECT_EQ(miss.charUtf8, "“");
}

} // namespace
