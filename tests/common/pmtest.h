// Small helpers shared by the tests.
#pragma once

#include "platform/pm.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The source tree: TAVELIN_SOURCE_DIR when it is set (ctest sets it), else the tree this
// test binary was built from.
inline std::string SourceDir() {
    const char* env = std::getenv("TAVELIN_SOURCE_DIR");
    return env && *env ? std::string(env) : std::string(TAVELIN_TEST_SOURCE_DIR);
}

// Every expected modal interaction of the test was used.
#define EXPECT_SCRIPT_DONE()                                                                       \
    EXPECT_EQ(PmScriptPending(), 0u) << "expected modal interactions left over"

// WinInitialize and a message queue for the test; torn down at the end of the test.
class PmTest : public testing::Test {
  protected:
    void SetUp() override {
        hab = WinInitialize(0);
        hmq = WinCreateMsgQueue(hab, 0);
    }
    void TearDown() override {
        EXPECT_SCRIPT_DONE();
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
    HAB hab = 0;
    HMQ hmq = 0;
};
