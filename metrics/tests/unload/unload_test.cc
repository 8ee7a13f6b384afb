#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/library_unload.h"
#include "metrics/metrion.h"
#include "metrics/metrion_entrance.h"
#include "metrics/metrion_entrance_concrete.h"
#include "metrics/task_loop.h"
#include "metrics/tests/support/loopback_services.h"
#include "metrics/tests/support/quiet_config.h"
#include "metrics/upload/upload_type.h"

namespace qoe {
namespace {

using metrion_testing::LoopbackServices;
using metrion_testing::Received;
using metrion_testing::ServiceHostOverride;

// A host stops the library and unloads it while the collector never answers
// the final upload: the unload shuts the transfer's socket down instead of
// waiting for its time-out and retries, so stop and unload take the limit at
// most. The transfer is connected and waits for the answer, so only the
// shutdown can end it early.
TEST(LibraryUnloadTest, StopAndUnloadEndWithinTheLimitWhenTheCollectorNeverAnswers) {
  LoopbackServices services;
  ServiceHostOverride hosts(services.host());
  services.holdCollector();
  const QoEConfig config = metrion_testing::quietConfig();
  Metrion* metrion = createMetrion();
  metrion->init(&config);
  metrion->start();
  // Uploads go out once the autoconf answer has set the upload mode.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (uploadType() != 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(uploadType(), 2);
  metrion->enterEvent("e", 0, "final", "");
  std::static_pointer_cast<MetrionEntranceConcrete>(MetrionEntrance::shareInstance())
      ->drainForTests();

  const auto begin = std::chrono::steady_clock::now();
  metrion->stop();
  ASSERT_TRUE(services.waitForHeld(1));  // the final upload is under way
  unloadLibrary(kUnloadLimit);
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - begin);

  EXPECT_TRUE(waitForReleasedLoops(std::chrono::milliseconds(0)));
  // Scheduling slack only: waiting for the transfer's time-out takes twice
  // the limit.
  EXPECT_LT(tookMs.count(), (kUnloadLimit + std::chrono::seconds(2)).count());
}

}  // namespace
}  // namespace qoe
