#include "sync/batch_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// Jobs run one at a time, each seen done by wait(); a failure reaches wait() once and the
// worker goes on with the next job.
TEST(PrepareAhead, RunsEachJobAndHandsItsFailureToWait) {
  PrepareAhead ahead;
  std::vector<int> done;
  for (int i = 0; i < 3; ++i) {
    ahead.start([&done, i] { done.push_back(i); });
    ahead.wait();
  }
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
  ahead.start([] { throw std::runtime_error("voucher spool: cannot be read back"); });
  EXPECT_THROW(ahead.wait(), std::runtime_error);
  ahead.start([&done] { done.push_back(3); });
  EXPECT_NO_THROW(ahead.wait());
  EXPECT_EQ(done.back(), 3);
}

// A phase that ends early (a Stop, a failed upload that throws) must not free the buffers the
// worker still writes: the destructor waits for the job.
TEST(PrepareAhead, EndingWaitsForTheRunningJob) {
  std::atomic<bool> finished{false};
  {
    PrepareAhead ahead;
    ahead.start([&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace orvane
