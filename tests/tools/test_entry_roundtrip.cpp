// Entry lists out and back in: a list written as CSV, vCard or iCalendar and read again is the
// same kind with the same entries (and a list's titles), checked on random lists.
#include "tests/common/pmtest.h"

#include "tools/formats/formats.h"

#include <random>

namespace {

class EntryRoundTrip : public PmTest {
  protected:
    // Texts of printable characters of the code page (those that come back from UTF-8) and
    // of the characters the formats quote or escape.
    std::string RandomText(std::mt19937& rng, bool fLines = true) {
        static const std::string kSpecial = ",;:\"\\'^%=<>&|#*-[]";
        const CodePageText cp;
        std::string s;
        const size_t cch = rng() % 4 == 0 ? 0 : rng() % 14;
        for (size_t i = 0; i < cch; ++i) {
            const unsigned r = rng() % 10;
            char ch;
            if (r < 5) {
                ch = static_cast<char>('a' + rng() % 26);
            } else if (r < 7) {
                ch = kSpecial[rng() % kSpecial.size()];
            } else if (r < 8) {
                ch = fLines && i > 0 && i + 1 < cch ? '\n' : ' ';
            } else if (r < 9) {
                ch = ' ';
            } else {
                ch = static_cast<char>(0x80 + rng() % 0x7F);
                if (!cp.RoundTrips(std::string(1, ch))) ch = 'x';
            }
            s.push_back(ch);
        }
        // A blank at either end or a lone line break says nothing a reader keeps for sure.
        while (!s.empty() && (s.back() == ' ' || s.back() == '\n'))
            s.pop_back();
        while (!s.empty() && (s.front() == ' ' || s.front() == '\n'))
            s.erase(0, 1);
        return s;
    }
    static DateStamp RandomDate(std::mt19937& rng, bool fMayBeNone) {
        DateStamp d = {};
        if (fMayBeNone && rng() % 3 == 0) return d;
        d.year = static_cast<USHORT>(1990 + rng() % 60);
        d.month = static_cast<UCHAR>(1 + rng() % 12);
        d.day = static_cast<UCHAR>(1 + rng() % 28);
        return d;
    }

    struct RandomList {
        std::vector<std::string> texts; // kept alive for the entries' views
        std::vector<EntryFields> entries;
        std::string titles[2];
        InterDocument doc;
    };

    // A document of a root and one list of the kind with random entries.
    RandomList MakeList(uint32_t seed, ULONG ulKind, bool fDatesAlways) {
        std::mt19937 rng(seed);
        RandomList l;
        // At least one entry: a vCard file holds nothing else, so an empty one is no vCard file.
        const size_t cEntries = 1 + rng() % 5;
        const int cTexts = EntryTextCount(ulKind);
        l.texts.reserve(cEntries * 6 + 2);
        for (size_t k = 0; k < cEntries; ++k) {
            EntryFields e;
            for (int i = 0; i < cTexts; ++i) {
                // Phone parts are one line each; an address book's name too.
                const bool fOneLine = ulKind == NK_ADDRBOOK && i <= ADDR_EXT;
                l.texts.push_back(RandomText(rng, !fOneLine));
                e.text[i] = l.texts.back();
            }
            for (int i = 0; i < EntryDateCount(ulKind); ++i)
                e.date[i] = RandomDate(rng, !fDatesAlways && (ulKind != NK_TODOLIST || i != 0));
            if (ulKind == NK_TODOLIST) e.ulDone = rng() % 2;
            l.entries.push_back(e);
        }
        static const char* const kTitles[] = {"Date", "Name", "Task", "Due", "Word"};
        l.titles[0] = rng() % 2 ? kTitles[rng() % 5] : RandomText(rng);
        l.titles[1] = rng() % 2 ? kTitles[rng() % 5] : RandomText(rng);
        InterNode root;
        root.ulKind = NK_DOCUMENT;
        root.name = "Root";
        InterNode list;
        list.lLevel = 1;
        list.ulKind = ulKind;
        list.name = "List";
        const std::vector<BYTE> blob = EncodeBlob(ulKind, l.entries, l.titles[0], l.titles[1]);
        list.content = std::string(blob.begin(), blob.end());
        list.cEntries = static_cast<ULONG>(l.entries.size());
        l.doc.nodes = {root, list};
        SettleImportedFlags(&l.doc);
        l.doc.Link();
        return l;
    }

    static std::string Written(ExportFormat format, const InterDocument& doc) {
        std::string out;
        OutSink sink(&out);
        ExportOptions options;
        options.now = 1700000000;
        ExportDocument(format, doc, 1, CodePageText(), options, sink);
        return out;
    }

    // An entry as one line of text, its fields apart.
    static std::string Shown(ULONG ulKind, const EntryFields& e) {
        std::string s;
        for (int i = 0; i < EntryTextCount(ulKind); ++i)
            s += "[" + std::string(e.text[i]) + "]";
        for (int i = 0; i < EntryDateCount(ulKind); ++i)
            s += " " + InterDateText(e.date[i]);
        if (ulKind == NK_TODOLIST) s += e.ulDone ? " done" : " open";
        return s + "\n";
    }
    static std::string Shown(ULONG ulKind, const std::vector<EntryFields>& entries) {
        std::string s;
        for (const EntryFields& e : entries)
            s += Shown(ulKind, e);
        return s;
    }
};

TEST_F(EntryRoundTrip, ListsComeBackAsTheyWereWritten) {
    const struct {
        ExportFormat out;
        ImportFormat in;
        ULONG ulKind;
        bool fDatesAlways; // the format writes no date it cannot also leave out
    } cases[] = {
        {ExportFormat::Csv, ImportFormat::Csv, NK_ADDRBOOK, false},
        {ExportFormat::Csv, ImportFormat::Csv, NK_TODOLIST, false},
        {ExportFormat::Csv, ImportFormat::Csv, NK_LIST, false},
        {ExportFormat::VCard, ImportFormat::VCard, NK_ADDRBOOK, true},
        {ExportFormat::Ics, ImportFormat::Ics, NK_TODOLIST, false},
    };
    ImportOptions options;
    options.rootName = "Back";
    options.now = 1700000000;
    for (const auto& c : cases)
        for (uint32_t seed = 1; seed <= 120; ++seed) {
            const RandomList l = MakeList(seed, c.ulKind, c.fDatesAlways);
            const std::string text = Written(c.out, l.doc);
            InterDocument back;
            const ImportResult r = ImportDocument(c.in, text, options, &back);
            ASSERT_TRUE(r.fOk) << "seed " << seed << ": " << r.where.line << ":" << r.where.column
                               << ": " << r.error << "\n"
                               << text;
            ASSERT_EQ(back.nodes.size(), 2u) << text;
            const InterNode& n = back.nodes[1];
            ASSERT_EQ(n.ulKind, c.ulKind) << "seed " << seed << "\n" << text;
            const BlobContents got =
                DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()),
                           n.content.size(), n.content.empty() ? 0 : n.cEntries);
            ASSERT_EQ(Shown(c.ulKind, got.entries), Shown(c.ulKind, l.entries))
                << "seed " << seed << "\n"
                << text;
            if (c.ulKind == NK_LIST) {
                EXPECT_EQ(got.titles[0], l.titles[0]) << text;
                EXPECT_EQ(got.titles[1], l.titles[1]) << text;
            }
        }
}

// To-do lists of other programs as CSV: what maps to the list's fields is taken, a
// completion or status says done, and every other column stays in the task's text.
TEST_F(EntryRoundTrip, CsvToDoColumnsAreTakenOrKeptInTheTask) {
    const struct {
        const char* pszCsv;
        const char* pszEntries; // as Shown gives them, the entry date being the import's day
    } cases[] = {
        {"Task,Due Date,Completed\nPay rent,2024-06-01,2024-06-02\nCall Bob,,\n",
         "[Pay rent] 2023-11-14 2024-06-02 2024-06-01 done\n"
         "[Call Bob] 2023-11-14   open\n"},
        {"TASK,Status,Folder,Context,Tags,Note\n"
         "Fix bike,Completed,Home,@garage,\"bike,repair\",rear wheel\n"
         "Buy paint,Cancelled,,,,\n"
         "Read,needs-action,,,,\n",
         "[Fix bike\nFolder: Home\nContext: @garage\nTags: bike,repair\nNote: rear wheel] "
         "2023-11-14   done\n"
         "[Buy paint\nStatus: Cancelled] 2023-11-14   done\n"
         "[Read] 2023-11-14   open\n"},
        {"Task,Done,Completed,Start Date\nWrite,no,yes,2024-01-01\n",
         "[Write\nStart Date: 2024-01-01] 2023-11-14   done\n"},
        // Toodledo's column names, which run the words together.
        {"TASK,FOLDER,DUEDATE,STARTDATE,PRIORITY,COMPLETED,NOTE\n"
         "Plant,Garden,2024-04-01,2024-03-20,2,2024-04-02,tulips\n",
         "[Plant\nFOLDER: Garden\nSTARTDATE: 2024-03-20\nPRIORITY: 2\nNOTE: tulips] "
         "2023-11-14 2024-04-02 2024-04-01 done\n"},
        // Todoist's typed rows: the task is the content, a row of another type says so.
        {"TYPE,CONTENT,DESCRIPTION,PRIORITY,INDENT,DATE\n"
         "section,Errands,,,,\n"
         "task,Post the letter,stamps in drawer,4,1,every monday\n",
         "[Errands\nTYPE: section] 2023-11-14   open\n"
         "[Post the letter\nDESCRIPTION: stamps in drawer\nPRIORITY: 4\nINDENT: 1\n"
         "DATE: every monday] 2023-11-14   open\n"},
        // Outlook's task export names the task its subject.
        {"Subject,Due Date,Date Completed,Notes\nFile taxes,2024-04-15,2024-04-10,online\n",
         "[File taxes\nNotes: online] 2023-11-14 2024-04-10 2024-04-15 done\n"},
    };
    ImportOptions options;
    options.rootName = "Tasks";
    options.now = 1700000000; // 2023-11-14
    for (const auto& c : cases) {
        InterDocument doc;
        const ImportResult r = ImportDocument(ImportFormat::Csv, c.pszCsv, options, &doc);
        ASSERT_TRUE(r.fOk) << c.pszCsv << r.error;
        ASSERT_EQ(doc.nodes.size(), 2u);
        const InterNode& n = doc.nodes[1];
        ASSERT_EQ(n.ulKind, static_cast<ULONG>(NK_TODOLIST)) << c.pszCsv;
        const BlobContents got =
            DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()), n.content.size(),
                       n.cEntries);
        EXPECT_EQ(Shown(NK_TODOLIST, got.entries), c.pszEntries) << c.pszCsv;
    }
}

} // namespace
