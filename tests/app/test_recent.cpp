// The settings file, the File menu's recent documents and the desktop's recently-used list.
#include "app/recent.h"
#include "state/settings.h"
#include "tests/common/program_fixture.h"

#include <fstream>
#include <sstream>

namespace {

// Exercises the line-based settings file, the recent documents the File menu takes from it, and
// the desktop's XML list of recently used files. The tests prepare those files as raw text, go
// through the functions or the menu, and compare what is then read back. ForgetSettings comes
// between a change and a check so that the values are read from the file again, and Stop,
// ForgetSettings, Start plays a restart. File dialogs are scripted, so each one is announced
// before the command that opens it.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A missing or empty file inserts nothing, and the result is an empty string.
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const std::string& path, const std::string& text) {
    // The output stream does not create folders, so the parents have to exist before it opens the
    // file.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class Recent : public ProgramTest {
  protected:
    // The File menu's entries after the documents: what the user sees when opening it.
    std::vector<std::string> FileMenuRecent() {
        // Plays the opening of the menu, which brings the entries up to date; without it, the
        // texts could be those of an earlier opening.
        InitMenu(appState.hwndClient, IDM_FILE);
        std::vector<std::string> texts;
        for (USHORT id = IDM_RECENT1; id < IDM_RECENT1 + CRECENTDOCUMENTS; ++id) {
            const std::string text = ItemText(appState.hwndClient, id);
            if (!text.empty()) texts.push_back(text);
        }
        return texts;
    }
    std::string SaveNew(const std::string& name) {
        const std::string path = Path(name);
        TreeCommand(IDM_ADD_PAGE);
        // Announced before the command, because Save As opens the dialog while MainCommand is
        // still running.
        PmScriptExpectFileDialog(path);
        MainCommand(IDM_SAVEAS);
        EXPECT_SCRIPT_DONE();
        return path;
    }
};

TEST_F(Recent, SettingsKeepOtherKeysAndOrderAndSurviveARead) {
    // The sample mixes a comment, another part's key, a repeated key and a line without an equals
    // sign, so the rewrite has to cope with all four.
    WriteText(SettingsPath(), "# by hand\ncodepage=1208\nrecent=/a\nrecent=/b\nbroken line\n");
    ForgetSettings();
    EXPECT_EQ(SettingValues("recent"), (std::vector<std::string>{"/a", "/b"}));
    SetSettingValues("recent", {"/c", "/a"});
    SetSettingFlag("wordwrap", true);
    // A line break in a key or value would split one setting into two lines. Both calls must
    // therefore leave nothing behind, as the checks below confirm.
    SetSettingValue("bad\nkey", "x");
    SetSettingValues("recent2", {"line\nbreak"});
    ForgetSettings();
    EXPECT_EQ(SettingValue("codepage"), "1208") << "another part's key stays";
    EXPECT_EQ(SettingValues("recent"), (std::vector<std::string>{"/c", "/a"}));
    EXPECT_TRUE(SettingFlag("wordwrap", false));
    EXPECT_FALSE(SettingFlag("missing", false));
    EXPECT_TRUE(SettingValues("recent2").empty());
    EXPECT_EQ(ReadText(SettingsPath()).find("bad"), std::string::npos);
}

TEST_F(Recent, OpenAndSaveFillTheFileMenuLatestFirstAfterARestart) {
    Start();
    EXPECT_TRUE(FileMenuRecent().empty());
    const std::string first = SaveNew("first.TVL");
    const std::string second = SaveNew("second.TVL");
    EXPECT_EQ(FileMenuRecent(), (std::vector<std::string>{"~1 " + second, "~2 " + first}));
    Stop();

    // A new run reads the list from the settings; a document that is gone is dropped.
    ForgetSettings();
    Start();
    EXPECT_EQ(FileMenuRecent(), (std::vector<std::string>{"~1 " + second, "~2 " + first}));
    // Removed while the program runs: the next opening of the menu drops the entry, and the
    // settings file is then checked to have lost it too.
    std::filesystem::remove(second);
    EXPECT_EQ(FileMenuRecent(), (std::vector<std::string>{"~1 " + first}));
    ForgetSettings();
    EXPECT_EQ(SettingValues("recent"), (std::vector<std::string>{first}));

    // Choosing an entry opens it as Open does, without the dialog, and puts it first again.
    MainCommand(IDM_RECENT1);
    EXPECT_EQ(docState.szFileName, first);
    // first.TVL was saved after a single page had been added, so one child under the root shows
    // that its content was loaded.
    EXPECT_EQ(ChildNames(docState.pRoot).size(), 1u);
}

TEST_F(Recent, TheListKeepsEightWithoutRepeats) {
    for (int i = 0; i < 10; ++i) {
        const std::string path = Path("d" + std::to_string(i) + ".TVL");
        // Each document gets a real file, since a document that is gone is dropped from the list.
        WriteFile("d" + std::to_string(i) + ".TVL", DocumentBytes({{0, NK_DOCUMENT, 0, "d"}}));
        NoteRecentDocument(path);
    }
    // After the loop the newest eight are d9 down to d2. Noting d5 again moves it to the front
    // instead of adding it, giving d5, d9, d8, d7, d6, d4, d3, d2.
    NoteRecentDocument(Path("d5.TVL"));
    const std::vector<std::string> list = RecentDocuments();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0], Path("d5.TVL"));
    EXPECT_EQ(list[1], Path("d9.TVL"));
    EXPECT_EQ(std::count(list.begin(), list.end(), Path("d5.TVL")), 1);
    EXPECT_EQ(LastDocumentFolder(), dir.string() + "/");
}

TEST_F(Recent, TheDesktopsListGetsEachDocumentOnceAndKeepsOtherPrograms) {
    const std::string other =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n"
        "  <bookmark href=\"file:///home/u/photo.png\" added=\"2026-01-01T00:00:00Z\" "
        "modified=\"2026-01-01T00:00:00Z\" visited=\"2026-01-01T00:00:00Z\">\n"
        "    <info/>\n  </bookmark>\n</xbel>\n";
    WriteText(RecentlyUsedPath(), other);
    // The space and the ampersand have to be escaped in the URI, as %20 and %26.
    const std::string path = dir.string() + "/my notes & more.TVL";
    WriteText(path, "VOVUD");
    ASSERT_TRUE(AddToRecentlyUsed(path, "application/x-pmtavelin"));
    // The second call for the same path must update its bookmark; the count of 2 below is the
    // photo plus this one document.
    ASSERT_TRUE(AddToRecentlyUsed(path, "application/x-pmtavelin"));
    const std::string xml = ReadText(RecentlyUsedPath());
    EXPECT_NE(xml.find("href=\"file:///home/u/photo.png\" added=\"2026-01-01T00:00:00Z\""),
              std::string::npos);
    EXPECT_EQ(Count(xml, "<bookmark href="), 2u);
    const std::string uri = FileUri(path);
    EXPECT_NE(uri.find("my%20notes%20%26%20more.TVL"), std::string::npos) << uri;
    EXPECT_EQ(Count(xml, "href=\"" + uri + "\""), 1u);
    EXPECT_NE(xml.find("type=\"application/x-pmtavelin\""), std::string::npos);
    // The closing tag and its newline are 8 characters; finding them at the very end shows that
    // the new bookmark went inside the root element.
    EXPECT_EQ(xml.substr(xml.size() - 8), "</xbel>\n");

    // A list that does not read as one is left as it is.
    WriteText(RecentlyUsedPath(), "garbage");
    EXPECT_FALSE(AddToRecentlyUsed(path, "application/x-pmtavelin"));
    EXPECT_EQ(ReadText(RecentlyUsedPath()), "garbage");
}

TEST_F(Recent, OpenStartsInTheFolderUsedLastInAnEarlierRun) {
    Start();
    std::filesystem::create_directories(dir / "docs");
    SaveNew("docs/kept.TVL");
    Stop();
    ForgetSettings();
    Start();
    // The dialog is cancelled, as only the path it starts with matters here.
    PmScriptStep step{PmModalKind::FileDialog, DID_CANCEL};
    const std::string expected = dir.string() + "/docs/*.TVL";
    step.action = [expected](void* pModal) {
        EXPECT_EQ(std::string(static_cast<FILEDLG*>(pModal)->szFullFile), expected);
    };
    PmScriptExpect(step);
    MainCommand(IDM_OPEN);
    // Also proves that the dialog appeared; otherwise the check inside the action would be skipped
    // unnoticed.
    EXPECT_SCRIPT_DONE();
}

} // namespace
