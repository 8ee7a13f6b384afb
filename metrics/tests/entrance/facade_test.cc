/*
 * Drives the Metrion facade in the order a host would call it. Calls made before init are ignored,
 * init creates the shared entrance once and a later init only applies its config, and uninit on a
 * copy stops that same entrance.
 */
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/metrion.h"
#include "metrics/metrion_entrance.h"
#include "metrics/metrion_entrance_concrete.h"
#include "metrics/metrion_settings.h"
#include "metrics/tests/support/recording_log.h"

namespace qoe {
namespace {

// The facade works on process-wide state: the steps run in one test, in the
// order a host would take them.
TEST(FacadeTest, HostCallingOrder) {
  Metrion* facade = createMetrion();
  // createMetrion always returns the same object.
  EXPECT_EQ(createMetrion(), facade);
  EXPECT_EQ(MetrionEntrance::shareInstance(), nullptr);

  auto log = std::make_shared<metrion_testing::RecordingLog>();
  // Before init there is no entrance, so this log, start and entry have no effect.
  facade->setLog(log);  // ignored before init
  facade->start();
  facade->enterInt(nullptr, 1);

  // A null config leaves the defaults checked below.
  facade->init(nullptr);
  const QoEConfig defaults = currentConfig();
  EXPECT_FALSE(defaults.testEnvironment);
  EXPECT_TRUE(defaults.captureEnabled);
  EXPECT_TRUE(defaults.autoconfHostFlag);
  EXPECT_TRUE(defaults.useHttps);
  EXPECT_FALSE(defaults.verboseLog);
  EXPECT_EQ(defaults.uploadIntervalSec, 60);
  EXPECT_EQ(defaults.captureIntervalSec, 2);
  EXPECT_EQ(defaults.handleIntervalSec, 10);
  EXPECT_EQ(defaults.eventUploadIntervalSec, 60);

  auto entrance = MetrionEntrance::shareInstance();
  ASSERT_NE(entrance, nullptr);
  EXPECT_EQ(createMetrionEntrance(nullptr), entrance.get());

  QoEConfig second;
  second.captureEnabled = false;
  second.handleIntervalSec = 3;
  // A second init applies its config but keeps the same entrance.
  facade->init(&second);
  EXPECT_EQ(MetrionEntrance::shareInstance(), entrance);
  EXPECT_EQ(currentConfig().handleIntervalSec, 3);

  facade->setLog(log);
  facade->start();
  // A null key is stored under "" and a null value as "".
  facade->enterInt(nullptr, 42);
  facade->enterString("name", nullptr);
  auto* concrete = static_cast<MetrionEntranceConcrete*>(entrance.get());
  concrete->drainForTests();
  EXPECT_EQ(concrete->collectPoolForTests()->lastInt64(""), 42);
  EXPECT_EQ(concrete->collectPoolForTests()->lastString("name"), "");
  Metrion copy;
  copy = *facade;
  copy.uninit();
  // Only the start after init and the stop from uninit appear, so the earlier calls left no trace.
  EXPECT_EQ(log->lines(), (std::vector<std::string>{"info MetrionEntranceConcrete: start",
                                                    "info MetrionEntranceConcrete: stop"}));
}

}  // namespace
}  // namespace qoe
