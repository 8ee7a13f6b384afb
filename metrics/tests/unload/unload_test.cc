#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "metrics/library_unload.h"
#include "metrics/metrion.h"
#include "metrics/metrion_entrance.h"
#include "metrics/metrion_entrance_concrete.h"
#include "metrics/task_loop.h"
#include "metrics/tests/support/loopback_services.h"
#include "metrics/tests/support/quiet_config.h"
#include "metrics/upload/http_helpers.h"
#include "metrics/upload/upload_type.h"
#include "testing/support/wait_until.h"

namespace qoe {
namespace {

using metrion_testing::LoopbackServices;
using metrion_testing::ServiceHostOverride;

// A host stops the library and unloads it while the collector never answers
// the final upload: once its own share of the limit is over, the unload cuts
// the transfers under way (their sockets are shut down) instead of waiting
// for their time-out and retries. A transfer of the test's own, made the
// library's way and held by the collector beside the final upload, shows
// what ended them: the cut, not its time-out.
TEST(LibraryUnloadTest, UnloadCutsTheTransfersOfACollectorThatNeverAnswers) {
  LoopbackServices services;
  ServiceHostOverride hosts(services.host());
  services.holdCollector();
  const QoEConfig config = metrion_testing::quietConfig();
  Metrion* metrion = createMetrion();
  metrion->init(&config);
  metrion->start();
  // Uploads go out once the autoconf answer has set the upload mode.
  ASSERT_TRUE(
      testing_support::WaitUntil([] { return uploadType() == 2; }, std::chrono::seconds(60)));
  metrion->enterEvent("e", 0, "final", "");
  std::static_pointer_cast<MetrionEntranceConcrete>(MetrionEntrance::shareInstance())
      ->drainForTests();

  metrion->stop();
  ASSERT_TRUE(services.waitForHeld(1));  // the final upload is under way
  int witnessResult = -1;
  std::thread witness([&] {
    std::string answer;
    witnessResult =
        httpPostJson("http://" + services.host() + "/topics/qoe_room_event", "{}", &answer);
  });
  const bool witnessHeld = services.waitForHeld(2);
  if (witnessHeld) unloadLibrary(kUnloadLimit);
  services.releaseCollector();
  witness.join();
  ASSERT_TRUE(witnessHeld);

  EXPECT_TRUE(waitForReleasedLoops(std::chrono::milliseconds(0)));
  EXPECT_NE(witnessResult, CURLE_OK) << "the collector answered before the unload ended";
  EXPECT_NE(witnessResult, CURLE_OPERATION_TIMEDOUT) << "the unload waited for the time-out";
}

}  // namespace
}  // namespace qoe
