// What vCard and iCalendar files hold beyond an entry's fields is kept in the entry's text
// (an address's notes, a task's text) or named in a note, never dropped without a word.
#include "tests/common/pmtest.h"

#include "tools/formats/formats.h"

namespace {

class ImportKept : public PmTest {
  protected:
    // Every entry's texts, "|" between them, a line each; and the notes.
    static std::string Entries(ImportFormat format, const std::string& input, std::string* pNotes) {
        ImportOptions options;
        options.rootName = "Back";
        options.now = 1700000000;
        InterDocument doc;
        const ImportResult r = ImportDocument(format, input, options, &doc);
        if (!r.fOk) return "error " + std::to_string(r.where.line) + ":" + r.error;
        pNotes->clear();
        for (const std::string& n : r.notes)
            *pNotes += n + "\n";
        if (doc.nodes.size() != 2) return "no list";
        const InterNode& n = doc.nodes[1];
        const BlobContents blob =
            DecodeBlob(n.ulKind, reinterpret_cast<const BYTE*>(n.content.data()), n.content.size(),
                       n.cEntries);
        std::string s;
        for (const EntryFields& e : blob.entries) {
            for (int i = 0; i < EntryTextCount(n.ulKind); ++i)
                s += std::string(i ? "|" : "") + std::string(e.text[i]);
            if (n.ulKind == NK_TODOLIST) s += e.ulDone ? " (done)" : " (open)";
            s += "\n";
        }
        return s;
    }
};

TEST_F(ImportKept, VCardPartsStayInTheNotes) {
    const struct {
        const char* pszIn;
        const char* pszEntries;
        const char* pszNote; // a part of the notes, or "" for none
    } cases[] = {
        // Parts of N that FN lacks, a second FN, and the properties kept with a label.
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Smith;John;Quincy;Dr.;Jr.\r\nFN:John Smith\r\n"
         "FN:Johnny\r\nLABEL:1 Main St\\nTown\r\nUID:urn:uuid:42\r\nKIND:org\r\n"
         "SOURCE:http://example.org/j.vcf\r\nEND:VCARD\r\n",
         "John Smith|||||Other name: Johnny\nLabel: 1 Main St\nTown\nUID: urn:uuid:42\n"
         "Kind: org\nSource: http://example.org/j.vcf\nName: Dr. John Quincy Smith Jr.\n",
         ""},
        // CR CR LF line ends, as some phones write them.
        {"BEGIN:VCARD\r\r\nVERSION:2.1\r\r\nFN:Ann\r\r\nTEL:555\r\r\nEND:VCARD\r\r\n",
         "Ann||555|||\n", ""},
        // A vCard 2.1 AGENT: the embedded card is an entry of its own after its owner's, whose
        // notes name it.
        {"BEGIN:VCARD\r\nVERSION:2.1\r\nN:Friday;Fred\r\nTEL;WORK;VOICE:+1-213-555-1234\r\n"
         "AGENT:\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nN:Friday;Wilma\r\nTEL:+1-800-555-9876\r\n"
         "END:VCARD\r\nNOTE:after the agent\r\nEND:VCARD\r\n",
         "Fred Friday||+1-213-555-1234|||Phone type: Work\nAgent: Wilma Friday\nafter the agent\n"
         "Wilma Friday||+1-800-555-9876|||\n",
         ""},
        // vCard 3.0 holds the agent's card in the value, escaped and folded; a URI is kept.
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Tom\r\nAGENT:BEGIN:VCARD\\nFN:Susan Thomas\\n"
         "TEL:+1-919-555-\r\n 1234\\nEMAIL\\;INTERNET:sthomas@host.com\\nEND:VCARD\\n\r\n"
         "END:VCARD\r\nBEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann\r\n"
         "AGENT;VALUE=uri:CID:JQPUBLIC.part3@host3.com\r\nEND:VCARD\r\n",
         "Tom|||||Agent: Susan Thomas\n"
         "Susan Thomas||+1-919-555-1234|||Email: sthomas@host.com\n"
         "Ann|||||Agent: CID:JQPUBLIC.part3@host3.com\n",
         ""},
        // The kind of the number in the phone field and of the address in the address field
        // (a fax is no number to call); a plain voice number says nothing.
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Al\r\nTEL;TYPE=fax:555 1\r\nTEL;TYPE=cell:555 2\r\n"
         "ADR;TYPE=work:;;1 Dock Rd;Hull;;;\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Cy\r\nTEL;VOICE:555 3\r\nEND:VCARD\r\n",
         "Al||555 1||1 Dock Rd\nHull|Phone type: Fax\nPhone (Cell): 555 2\nAddress type: Work\n"
         "Cy||555 3|||\n",
         ""},
        // What has no place anywhere is named.
        {"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bo\r\nKIND:individual\r\n"
         "CLIENTPIDMAP:1;urn:uuid:3df403f4\r\nEND:VCARD\r\n",
         "Bo|||||\n", "(such as CLIENTPIDMAP)"},
    };
    for (const auto& c : cases) {
        std::string notes;
        EXPECT_EQ(Entries(ImportFormat::VCard, c.pszIn, &notes), c.pszEntries) << c.pszIn;
        if (*c.pszNote)
            EXPECT_NE(notes.find(c.pszNote), std::string::npos) << notes;
        else
            EXPECT_EQ(notes, "") << c.pszIn;
    }
}

TEST_F(ImportKept, ICalendarTaskPropertiesStayInTheTask) {
    const struct {
        const char* pszTodo; // inside VCALENDAR
        const char* pszEntries;
        const char* pszNote;
    } cases[] = {
        {"BEGIN:VTODO\r\nUID:1\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Water plants\r\n"
         "CREATED:20240101T100000Z\r\nDTSTART;VALUE=DATE:20240105\r\nRRULE:FREQ=WEEKLY\r\n"
         "PRIORITY:1\r\nPERCENT-COMPLETE:40\r\nCATEGORIES:HOME,GARDEN\r\nLOCATION:Balcony\r\n"
         "URL:http://example.org/t\r\nRELATED-TO:parent-1\r\nCLASS:PRIVATE\r\n"
         "ATTENDEE;CN=Ann:mailto:ann@example.org\r\nORGANIZER:mailto:bo@example.org\r\n"
         "COMMENT:use rain water\r\nEND:VTODO\r\n",
         "Water plants\nStart: 2024-01-05\nRepeats: FREQ=WEEKLY\nPriority: 1\n"
         "Percent complete: 40\nCategories: HOME,GARDEN\nLocation: Balcony\n"
         "Web: http://example.org/t\nRelated to: parent-1\nClass: PRIVATE\n"
         "Attendee: Ann <ann@example.org>\nOrganiser: bo@example.org\nComment: use rain water"
         " (open)\n",
         ""},
        // A cancelled task is over, and says so.
        {"BEGIN:VTODO\r\nSUMMARY:Buy paint\r\nSTATUS:CANCELLED\r\nEND:VTODO\r\n",
         "Buy paint\nStatus: cancelled (done)\n", ""},
        {"BEGIN:VTODO\r\nSUMMARY:Read\r\nX-APPLE-SORT-ORDER:3\r\nEND:VTODO\r\n", "Read (open)\n",
         "(such as X-APPLE-SORT-ORDER)"},
        // A reminder keeps its trigger; a second summary and description stay too.
        {"BEGIN:VTODO\r\nSUMMARY:Call\r\nSUMMARY:Ring back\r\nDESCRIPTION:one\r\n"
         "DESCRIPTION:two\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\n"
         "TRIGGER;VALUE=DATE-TIME:20240301T090000Z\r\nEND:VALARM\r\nBEGIN:VALARM\r\n"
         "TRIGGER:-PT15M\r\nEND:VALARM\r\nEND:VTODO\r\n",
         "Call\none\ntwo\nSummary: Ring back\nReminder: 2024-03-01\nReminder: -PT15M (open)\n", ""},
    };
    for (const auto& c : cases) {
        const std::string in =
            std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n") + c.pszTodo + "END:VCALENDAR\r\n";
        std::string notes;
        EXPECT_EQ(Entries(ImportFormat::Ics, in, &notes), c.pszEntries) << in;
        if (*c.pszNote)
            EXPECT_NE(notes.find(c.pszNote), std::string::npos) << notes;
        else
            EXPECT_EQ(notes, "") << in;
    }
}

} // namespace
