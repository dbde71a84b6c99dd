// main() of every test binary: one process per test (ctest runs them one by one), the layer
// set up once, the desktop scripted so that a modal thing nobody expected fails the test.
#include "platform/pm.h"
#include "resources/resources.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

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
    testing::InitGoogleTest(&argc, argv);
    // One application object for the whole run, so that tests run one after another in one
    // process each start the layer anew on it (Qt cannot make a second one safely).
    QApplication app(argc, argv);
    PmSetDesktopMode(PmDesktopMode::Scripted);
    PmScriptSetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    PmSetResources(&ProgramResources());
    testing::UnitTest::GetInstance()->listeners().Append(new ScriptListener);
    return RUN_ALL_TESTS();
}
