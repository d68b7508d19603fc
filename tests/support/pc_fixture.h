#pragma once
// A fresh program state on a fresh headless PC for every test.
#include <gtest/gtest.h>

#include "app/state.h"
#include "platform/console/console.h"
#include "testing/headless.h"

namespace testing_support {

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        qv::ResetProgramState();
        dos::StartConsole(pc);
    }
    void TearDown() override { dos::StopConsole(); }

    dos::HeadlessPc pc;
};

}  // namespace testing_support
