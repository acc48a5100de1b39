// One real server for every test of a suite, started before the suite's first
// test and stopped after its last: a start costs far more than most tests, and
// each test makes the accounts it needs. Header-only, for the gtest suites:
//
//   class AccountLife : public SharedServerTest<AccountLife> {};  // server_->port()
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "support/server_process.hpp"

namespace quorvex::testing {

// `Suite` is the deriving fixture, so that each suite has a server of its own.
template <typename Suite>
class SharedServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<ServerProcess>(); }
  static void TearDownTestSuite() { server_.reset(); }

  static inline std::unique_ptr<ServerProcess> server_;
};

}  // namespace quorvex::testing

// The server suite names it from its own namespace.
namespace quorvex::server::testing {
using quorvex::testing::SharedServerTest;
}
