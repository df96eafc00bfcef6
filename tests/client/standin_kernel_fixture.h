// Test helper: a fixture that runs the stand-in and logs in as demo/demo, for
// tests that speak to its kernel port with raw requests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "client/standin_fixture.h"
#include "client/wire_request.h"

namespace standin_test {

class TKernelTest : public ::testing::Test {
protected:
  void SetUp() override {
    FServer.Start();
    FKey = Kernel(1001, {std::string("demo"), std::string("demo")}).text;
    ASSERT_EQ(FKey.size(), 33u);
  }

  void TearDown() override {
    FServer.Stop();
    EXPECT_TRUE(FServer.CleanExit()) << "stand-in exit status " << FServer.ExitStatus();
  }

  // One request to the kernel with the session key.
  TCallResult Kernel(int32_t code, std::vector<TArgValue> args = {}, int timeoutMs = 20000) {
    return Call("127.0.0.1", FServer.Port(), code, std::move(args), FKey, timeoutMs);
  }
  // The address of simulated host h (0-based).
  std::string HostAddress(int h) const { return FServer.HostNet() + "." + std::to_string(h + 1); }

  TStandin FServer;
  std::string FKey;
};

}  // namespace standin_test
