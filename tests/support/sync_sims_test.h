#pragma once
// What the tests that run the agent against tally-sim and portal-sim (SyncSims) begin with: the
// simulators, the exit statuses, the matchers their log checks use and the names of tally-sim's
// first two companies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/exit_status.h"
#include "support/sync_sims.h"

namespace orvane {
namespace test {

inline constexpr const char* kAcme = "Acme Traders";
inline constexpr const char* kSharma = "Sharma & Sons <Retail>";

}  // namespace test

// Named without qualification throughout these tests.
using test::kAcme;
using test::kSharma;
using test::SyncSims;
using ::testing::HasSubstr;
using ::testing::Not;

}  // namespace orvane
