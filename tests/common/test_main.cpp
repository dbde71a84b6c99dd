// main() of every test binary: one process per test (ctest runs them one by one), the layer
// set up once, the desktop scripted so that a modal thing nobody expected fails the test.
#include "platform/pm.h"
#include "resources/resources.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class ScriptListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        PmScriptClear();
        PmResetAlarmCount();
    }
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Recovery copies of the program under test go to a state folder of this run, never the
    // user's own (where a real program would offer them at its next start).
    char szState[] = "/tmp/tavelin-state-XXXXXX";
    const bool fState = mkdtemp(szState) != nullptr;
    if (fState) {
        // The settings and the desktop's list of recently used files too.
        setenv("XDG_STATE_HOME", szState, 1);
        setenv("XDG_CONFIG_HOME", (std::string(szState) + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (std::string(szState) + "/data").c_str(), 1);
    }
    testing::InitGoogleTest(&argc, argv);
    // One application object for the whole run, so that tests run one after another in one
    // process each start the layer anew on it (Qt cannot make a second one safely).
    QApplication app(argc, argv);
    PmSetDesktopMode(PmDesktopMode::Scripted);
    PmScriptSetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    PmSetResources(&ProgramResources());
    testing::UnitTest::GetInstance()->listeners().Append(new ScriptListener);
    const int rc = RUN_ALL_TESTS();
    if (fState) {
        std::error_code ec;
        std::filesystem::remove_all(szState, ec);
    }
    return rc;
}
