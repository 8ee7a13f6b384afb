/*
 * Tests the capture layer. A FakePlatform with fixed readings feeds the device, app and periodic
 * capture objects, whose results are checked directly or through a QoEDataCollectPool. Two tests
 * read the real Linux machine and its route table instead. CommCaptureTest shrinks a test second
 * to 5 ms so its capture loop ticks quickly. finish() releases any held processor wait before
 * dropping the capture, so the loop can leave its tick and waitForReleasedLoops can succeed.
 */
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "metrics/capture/capture_platform.h"
#include "metrics/capture/qoe_capture_app.h"
#include "metrics/capture/qoe_capture_dev.h"
#include "metrics/capture/qoe_data_comm_capture.h"
#include "metrics/metrion_settings.h"
#include "metrics/qoe_data_collect_pool.h"
#include "metrics/task_loop.h"
#include "platform/network_adapters.h"
#include "platform/os_version.h"

namespace qoe {
namespace {

using qoecap::CpuTimes;
using qoecap::OsNumbers;

// A machine with fixed readings. The pause between processor readings can be
// held, so that a test can stop the capture in the middle of a tick.
class FakePlatform : public qoecap::CapturePlatform {
 public:
  // Read k returns k times {30, 80, 20}, so any two consecutive reads differ by exactly {30, 80,
  // 20}, which the BusyPercent test maps to 70.
  std::optional<CpuTimes> systemTimes() override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t k = ++cpuReads_;
    return CpuTimes{30 * k, 80 * k, 20 * k};  // 70 % busy between two reads
  }
  // The wait is counted and announced before blocking, so awaitWaits can tell that a tick is
  // between its two processor readings while holdWait_ keeps it there.
  void waitBetweenCpuReadings() override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holdWait_; });
  }
  // 300 MiB plus 5 bytes; appUsedMemory is expected to give 300, so the stray bytes drop out.
  std::optional<uint64_t> processResidentBytes() override { return (uint64_t{300} << 20) + 5; }
  // 2048 MiB plus 1048575 bytes is one byte short of 2049 MiB; devFreeMemory is expected to give
  // 2048, so the MiB count is truncated, not rounded.
  std::optional<uint64_t> availablePhysicalBytes() override {
    return uint64_t{2048} * 1048576 + 1048575;
  }
  std::string localIpv4() override { return "10.1.2.3"; }
  std::optional<int> batteryPercent() override { return battery; }
  std::optional<double> outputVolume() override { return std::nullopt; }
  std::optional<OsNumbers> osNumbers() override { return numbers; }
  std::string osGenerationName(const OsNumbers& n) override {
    return qoecap::windowsGenerationName(n.major, n.minor);
  }
  bool os64Bit() override { return true; }
  std::string systemFamily() override { return ""; }
  std::string systemManufacturer() override { return "Maker"; }
  std::string systemProductName() override { return "Model"; }
  // Each read is counted and announced so awaitVersionReads can follow start and ticks; version
  // stays empty until a test sets it.
  std::optional<std::string> executableProductVersion() override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++versionReads_;
    changed_.notify_all();
    return version;
  }
  void debugOutput(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex_);
    debugLines.push_back(text);
  }

  void holdWait(bool hold) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdWait_ = hold;
    changed_.notify_all();
  }
  void awaitWaits(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return waits_ >= count; });
  }
  void awaitVersionReads(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return versionReads_ >= count; });
  }
  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return debugLines;
  }

  // Readings a test changes between calls; an empty battery means the machine gives no battery
  // reading.
  std::optional<int> battery;
  // 10.0 with build 19045, which names the generation Win10.
  std::optional<OsNumbers> numbers = OsNumbers{10, 0, 19045};
  std::optional<std::string> version;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t cpuReads_ = 0;
  int waits_ = 0;
  int versionReads_ = 0;
  bool holdWait_ = false;
  std::vector<std::string> debugLines;
};

TEST(CapturePlatformTest, GenerationNames) {
  struct Case {
    int major;
    int minor;
    const char* name;
  };
  // Majors below 5 and 5.0 share one name, and the unlisted 6.4 is expected to give an empty name.
  const Case cases[] = {{4, 0, "XP_before"}, {5, 0, "XP_before"}, {5, 1, "XP"},   {5, 2, "XP"},
                        {6, 0, "Vista"},     {6, 1, "Win7"},      {6, 2, "Win8"}, {6, 3, "Win8.1"},
                        {6, 4, ""},          {10, 0, "Win10"}};
  for (const Case& c : cases) {
    EXPECT_EQ(qoecap::windowsGenerationName(c.major, c.minor), c.name) << c.major << "." << c.minor;
  }
}

TEST(CapturePlatformTest, BusyPercent) {
  // The step {30, 80, 20} between the two readings gives 70, the same value the fake's consecutive
  // reads produce.
  EXPECT_EQ(qoecap::busyPercent({0, 0, 0}, {30, 80, 20}), 70);
  // Equal readings, where nothing has elapsed, are expected to give 0.
  EXPECT_EQ(qoecap::busyPercent({5, 5, 5}, {5, 5, 5}), 0);
  EXPECT_EQ(qoecap::busyPercent({0, 0, 0}, {100, 100, 0}), 0);
}

// Uses the real Linux platform, so only relations that hold on any machine are checked.
TEST(LinuxCapturePlatformTest, ReadsThisMachine) {
  auto platform = qoecap::linuxCapturePlatform();
  auto times = platform->systemTimes();
  ASSERT_TRUE(times.has_value());
  EXPECT_GE(times->kernel, times->idle);
  EXPECT_GT(platform->processResidentBytes().value_or(0), 0u);
  EXPECT_GT(platform->availablePhysicalBytes().value_or(0), 0u);
  auto kernel = platform::GetKernelVersion();
  auto numbers = platform->osNumbers();
  ASSERT_TRUE(kernel && numbers);
  EXPECT_EQ(numbers->major, kernel->major);
  EXPECT_EQ(numbers->minor, kernel->minor);
  EXPECT_EQ(platform->osGenerationName(*numbers), "Linux");
  EXPECT_FALSE(platform->executableProductVersion().has_value());
  EXPECT_FALSE(platform->outputVolume().has_value());
}

TEST(DefaultRouteTest, InterfaceOfTheLowestMetricDefaultRoute) {
  // Text in the /proc/net/route layout, with addresses, flags and masks in hexadecimal.
  const std::string header =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* routes;
    const char* expected;
  };
  // First case: only the second line has destination 0. Second case: both are default routes, and
  // metric 100 beats 600. Third: flags 0002 lack the up bit, and a mask of FFFFFFFF is a host
  // route. Last: the header alone.
  const Case cases[] = {
      {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
       "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth0"},
      {"wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "eth1\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "eth1"},
      // A route that is down, and a host route of destination 0 but a mask.
      {"eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
       "eth1\t00000000\t010200C0\t0003\t0\t0\t0\tFFFFFFFF\t0\t0\t0\n",
       ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::DefaultRouteInterface(header + c.routes), c.expected) << c.routes;
  }
}

// "uip" is the address of the adapter that carries the default route, not
// what the host name resolves to (often a loopback address).
TEST(LinuxCapturePlatformTest, LocalAddressIsTheDefaultRoutesAdapter) {
  // Compares against whatever adapter carries the real default route, so the test holds on any
  // host.
  const std::string name = platform::DefaultRouteInterface();
  const std::string address = qoecap::linuxCapturePlatform()->localIpv4();
  // With no default route there is no adapter to take the address from, so the expected address is
  // empty.
  if (name.empty()) {
    EXPECT_EQ(address, "");
    return;
  }
  std::vector<platform::NetworkAdapter> adapters;
  ASSERT_EQ(platform::ListAllNetworkAdapters(&adapters, nullptr), platform::AdapterListResult::kOk);
  std::vector<std::string> addresses;
  for (const auto& adapter : adapters) {
    if (adapter.name == name) addresses = adapter.ipv4;
  }
  if (addresses.empty()) {
    EXPECT_EQ(address, "");
  } else {
    EXPECT_EQ(address, addresses.front());
    // rfind at position 0 tests for a prefix, so this checks the address is not a loopback one.
    EXPECT_NE(address.rfind("127.", 0), 0u) << address;
  }
}

TEST(CaptureDevTest, BatteryAndStaticTexts) {
  auto platform = std::make_shared<FakePlatform>();
  auto cache = std::make_shared<qoecap::DeviceTextCache>();
  qoecap::QoECaptureDevConcrete dev(platform, cache);
  // With no battery reading the level is expected to be 1.0.
  EXPECT_DOUBLE_EQ(dev.batteryLevel(), 1.0);
  platform->battery = 57;
  // The percentage is divided as a float and then widened, so the expectation builds the same
  // float value to compare exactly.
  EXPECT_DOUBLE_EQ(dev.batteryLevel(), static_cast<double>(57.0f / 100.0f));
  // The generation name followed by "_64", because the fake reports a 64-bit system.
  EXPECT_EQ(dev.osName(), "Win10_64");
  EXPECT_EQ(dev.osVersion(), "10.0.19045");
  // An empty family, then manufacturer and product, each after a "_".
  EXPECT_EQ(dev.platform(), "_Maker_Model");
  // An empty output volume reads as 0.
  EXPECT_EQ(dev.audioOutputVolume(), 0.0);
  // Kept for every capture object that shares the cache.
  platform->numbers = OsNumbers{6, 2, 9200};
  // The shared cache still holds the Win10 text read earlier, even though the numbers now say 6.2.
  EXPECT_EQ(qoecap::QoECaptureDevConcrete(platform, cache).osName(), "Win10_64");
  // A fresh cache reads the new numbers, 6.2 giving Win8.
  EXPECT_EQ(
      qoecap::QoECaptureDevConcrete(platform, std::make_shared<qoecap::DeviceTextCache>()).osName(),
      "Win8_64");
}

TEST(CaptureAppTest, VersionIsReadUntilThereIsOne) {
  auto platform = std::make_shared<FakePlatform>();
  auto note = std::make_shared<qoecap::VersionFailureNote>();
  qoecap::QoECaptureAppConcrete app(platform, note);
  // With no version to read, each call returns an empty text and tries again next time.
  EXPECT_EQ(app.appVersion(), "");
  EXPECT_EQ(app.appVersion(), "");
  // Every capture tick asks again; the failure is written once per process.
  EXPECT_EQ(qoecap::QoECaptureAppConcrete(platform, note).appVersion(), "");
  // Three failed reads over two objects leave one debug line, because both objects share the same
  // note.
  EXPECT_EQ(platform->lines(), (std::vector<std::string>{"GetFileVersionInfoSize fail\r\n"}));
  platform->version = "1.2.3.4";
  EXPECT_EQ(app.appVersion(), "1.2.3.4");
  platform->version = "9.9.9.9";
  EXPECT_EQ(app.appVersion(), "1.2.3.4");
  // holdWait_ is false here, so the wait between the two processor readings returns at once.
  EXPECT_EQ(app.cpuUsage(), 70.0);
  EXPECT_EQ(app.appUsedMemory(), 300.0);
  EXPECT_EQ(app.devFreeMemory(), 2048.0);
}

class CommCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a 5 ms second and a one-second interval, the loop ticks about every 5 ms.
    setSecondLengthMsForTests(5);
    QoEConfig config;
    config.captureIntervalSec = 1;
    applyConfig(config);
    capture_->setCollectPool(pool_);
  }
  void TearDown() override {
    // The capture must be gone before waiting, or its loop would never be released; the
    // process-wide config and second length are restored afterwards.
    capture_.reset();
    ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
    applyConfig(QoEConfig());
    setSecondLengthMsForTests(1000);
  }
  // Ends the capture and waits until its loop has finished every tick.
  void finish() {
    // Stop first, so the released tick finds the capture stopped, then let go of any held wait so
    // that tick can end.
    capture_->stop();
    platform_->holdWait(false);
    capture_.reset();
    ASSERT_TRUE(waitForReleasedLoops(std::chrono::seconds(30)));
  }

  std::shared_ptr<FakePlatform> platform_ = std::make_shared<FakePlatform>();
  std::shared_ptr<QoEDataCollectPool> pool_ = std::make_shared<QoEDataCollectPool>();
  std::shared_ptr<QoEDataCommCapture> capture_ =
      std::make_shared<QoEDataCommCapture>(platform_, std::make_shared<qoecap::DeviceTextCache>());
};

TEST_F(CommCaptureTest, StartPushesStaticInformationAtOnce) {
  // The held wait keeps every tick from finishing, so whatever the pool holds was pushed by start
  // itself.
  platform_->holdWait(true);
  capture_->start();
  EXPECT_EQ(pool_->lastString("os"), "Win10_64");
  EXPECT_EQ(pool_->lastString("os_version"), "10.0.19045");
  EXPECT_EQ(pool_->lastString("platform"), "_Maker_Model");
  // No processor measurement has been pushed yet, so cpu reads 0.
  EXPECT_EQ(pool_->lastDouble("cpu"), 0.0);
  finish();
}

TEST_F(CommCaptureTest, TickPushesTheMeasuredSamples) {
  platform_->battery = 57;
  capture_->start();
  // The second version read shows the first tick is under way; finish then lets it run to the end.
  platform_->awaitVersionReads(2);  // start, then the first tick
  finish();
  // The pushed samples are aggregated into one record, with doubles written to six decimals.
  QoERecord r = *pool_->handleCollectData();
  const std::pair<const char*, const char*> expected[] = {
      {"cpu", "70.000000"},
      {"appusedmem", "300.000000"},
      {"devfreemem", "2048.000000"},
      {"srr", "0"},
      {"net", ""},
      {"uip", "10.1.2.3"},
      {"ele", "0.570000"},
      {"wifi", ""},
      {"aovolume", "0.000000"},
      {"did", ""},
      {"app_version", ""},
      {"app_build_version", ""},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(r[key], value) << key;
}

TEST_F(CommCaptureTest, StopDuringAMeasurementPushesNothing) {
  platform_->holdWait(true);
  capture_->start();
  // The first tick is now held between its processor readings; finish stops the capture before
  // releasing it, and the test expects that tick to push neither cpu nor uip.
  platform_->awaitWaits(1);
  finish();
  EXPECT_EQ(pool_->lastDouble("cpu"), 0.0);
  EXPECT_EQ(pool_->lastString("uip"), "");
}

}  // namespace
}  // namespace qoe
