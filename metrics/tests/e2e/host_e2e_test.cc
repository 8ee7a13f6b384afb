#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "metrics/tests/support/loopback_services.h"
#include "metrics/upload/http_helpers.h"
#include "metrics/upload/service_answer.h"

namespace {

using metrion_testing::Answer;
using metrion_testing::LoopbackServices;
using metrion_testing::Received;
using Record = std::map<std::string, std::string>;

std::vector<Record> recordsOn(const std::vector<Received>& requests, const std::string& path) {
  std::vector<Record> records;
  for (const Received& r : requests) {
    if (r.path != path) continue;
    rapidjson::Document body;
    body.Parse(r.body.c_str());
    for (const auto& element : body["records"].GetArray()) {
      Record record;
      for (const auto& member : element["value"].GetObject()) {
        record[member.name.GetString()] = member.value.GetString();
      }
      records.push_back(record);
    }
  }
  return records;
}

// Sanitizer settings of a host (they count only in the sanitizer build). Its
// leak check runs at exit, after the unload has unmapped the library's own
// data: the library's process-wide objects, reachable only from there, would
// look leaked.
constexpr char kHostSanitizerOptions[] = "detect_leaks=0";
// For a host whose memory is measured: freed blocks are given back at once
// rather than held in the sanitizer's quarantine, which would count every
// answer ever freed.
constexpr char kMeasuredHostSanitizerOptions[] = "detect_leaks=0:quarantine_size_mb=0";

// The host program as a child process, with its standard input and output.
// Its output is read as it comes, so that the host never waits on a full pipe.
class HostProcess {
 public:
  explicit HostProcess(const std::string& services,
                       const char* sanitizerOptions = kHostSanitizerOptions) {
    const char* inherited = getenv("ASAN_OPTIONS");
    const std::string asanOptions =
        (inherited && *inherited ? std::string(inherited) + ":" : std::string()) + sanitizerOptions;
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
      setenv("METRION_COLLECTOR_HOST", services.c_str(), 1);
      setenv("METRION_AUTOCONF_HOST_1", services.c_str(), 1);
      execl(METRION_HOST_PATH, METRION_HOST_PATH, METRION_LIBRARY_PATH, nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    input_ = fdopen(toChild[1], "w");
    FILE* output = fdopen(fromChild[0], "r");
    reader_ = std::thread([this, output] { readOutput(output); });
  }
  ~HostProcess() {
    if (input_) fclose(input_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }

  // The next line of the host's output, without its line end; empty at the
  // end (or after a minute without one).
  std::string readLine() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::minutes(1),
                           [this] { return next_ < lines_.size() || ended_; })) {
      return std::string();
    }
    return next_ < lines_.size() ? lines_[next_++] : std::string();
  }
  void writeLine(const std::string& line) {
    fputs((line + "\n").c_str(), input_);
    fflush(input_);
  }
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Every line the host wrote, once it has ended.
  std::vector<std::string> allLines() {
    if (reader_.joinable()) reader_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }

 private:
  void readOutput(FILE* output) {
    char* buffer = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&buffer, &capacity, output)) >= 0) {
      std::string line(buffer, static_cast<size_t>(length));
      if (!line.empty() && line.back() == '\n') line.pop_back();
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(std::move(line));
      arrived_.notify_all();
    }
    free(buffer);
    fclose(output);
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    arrived_.notify_all();
  }

  pid_t pid_ = -1;
  bool waited_ = false;
  FILE* input_ = nullptr;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> lines_;  // guarded by mutex_
  size_t next_ = 0;  // guarded by mutex_
  bool ended_ = false;  // guarded by mutex_
};

TEST(MetrionHostTest, ClassroomSessionReachesTheCollectorAndTheLibraryUnloads) {
  LoopbackServices services;
  // The server clock is five seconds ahead of ours.
  services.setAutoconfDefault(Answer{200, "", 0});
  const auto serverAhead = [] {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count() +
                     5000;
    return "{\"status\":\"OK\",\"tm2\":" + std::to_string(now) + ",\"tm3\":" + std::to_string(now) +
           ",\"win_qoe_upload_type\":2}";
  };
  services.scriptAutoconf({Answer{200, serverAhead(), 0}});

  HostProcess host(services.host());
  EXPECT_EQ(host.readLine(), "log info MetrionEntranceConcrete: start");
  EXPECT_EQ(host.readLine(), "running");

  const auto complete = [](const std::vector<Received>& r) {
    for (const Record& av : recordsOn(r, "/topics/av_data")) {
      if (av.at("vdd") != "0" && av.at("uid") == "student-1") return true;
    }
    return false;
  };
  ASSERT_TRUE(services.waitFor(complete));
  host.writeLine("stop");
  EXPECT_EQ(host.readLine(), "log info MetrionEntranceConcrete: stop");
  EXPECT_EQ(host.readLine(), "unloaded yes");
  const std::string threads = host.readLine();
  EXPECT_EQ(host.wait(), 0);
  ASSERT_EQ(threads.rfind("threads ", 0), 0u) << threads;
  const std::string counts = threads.substr(8);
  const std::string before = counts.substr(0, counts.find(' '));
  EXPECT_EQ(counts, before + " " + before);

  const auto requests = services.received();
  const std::vector<Record> av = recordsOn(requests, "/topics/av_data");
  const std::vector<Record> events = recordsOn(requests, "/topics/qoe_room_event");
  ASSERT_FALSE(av.empty());
  ASSERT_EQ(events.size(), 2u);
  for (size_t i = 0; i < av.size(); ++i) {
    EXPECT_EQ(av[i].size(), 66u);
    EXPECT_EQ(av[i].at("seq"), std::to_string(i + 1));
    EXPECT_EQ(av[i].at("supplier_code"), "9");
    EXPECT_EQ(av[i].at("sty"), "av");
    EXPECT_GT(std::stoll(av[i].at("diff")), 4000);
  }
  const Record& start = events[0];
  const Record& succeed = events[1];
  EXPECT_EQ(start.size(), 24u);
  EXPECT_EQ(start.at("event_id"), "classroom_enterroom_enterroom_start");
  EXPECT_NE(start.at("trace_id"), "0");
  EXPECT_EQ(succeed.at("trace_id"), start.at("trace_id"));
  EXPECT_EQ(succeed.at("event_info"), "entered");
  EXPECT_GT(std::stoll(succeed.at("duration")), 300);
  EXPECT_EQ(av.back().at("trace_id"), start.at("trace_id"));
  for (const Received& r : requests) {
    if (r.method == "POST") {
      EXPECT_EQ(r.contentType, "application/json;charset=UTF-8");
    }
  }
}

// The peak of resident memory a host reported in its last lines, in kB (0
// when it reported none).
long peakKbOf(const std::vector<std::string>& lines) {
  long peakKb = 0;
  for (const std::string& line : lines) {
    if (line.rfind("memory peak ", 0) == 0) peakKb = std::atol(line.c_str() + 12);
  }
  return peakKb;
}

// Hostile services: the autoconf service and the collector answer with
// endless "[", with answers nested a million levels deep and with the widest
// answer the cap lets through. Every such attempt fails (or, for the wide one,
// is accepted) on its own, the log quotes only the start of each bad answer,
// and the host needs little more memory than a host whose services answer
// well.
TEST(MetrionHostTest, HostileAnswersFailWithinBoundedMemory) {
  const std::string nested =
      std::string(qoe::kMaxAnswerBytes / 2, '[') + std::string(qoe::kMaxAnswerBytes / 2, ']');
  std::string wide = "{\"offsets\":[";
  while (wide.size() + 3 < qoe::kMaxAnswerBytes) wide += "0,";
  wide += "0]}";
  const Answer endless{200, "[", 0, true};
  LoopbackServices services;
  services.scriptAutoconf({Answer{200, nested, 0}, endless, Answer{200, nested, 0}});
  const std::vector<Answer> collector = {endless, Answer{200, nested, 0}, endless,
                                         Answer{200, nested, 0}, Answer{200, wide, 0}};
  services.scriptCollector(collector);

  LoopbackServices quietServices;
  HostProcess quiet(quietServices.host(), kMeasuredHostSanitizerOptions);
  HostProcess host(services.host(), kMeasuredHostSanitizerOptions);
  const auto collectorRequests = [](const std::vector<Received>& requests) {
    size_t count = 0;
    for (const Received& r : requests) count += r.method == "POST";
    return count;
  };
  // Past the script: every hostile answer has been met.
  EXPECT_TRUE(services.waitFor(
      [&](const std::vector<Received>& r) { return collectorRequests(r) > collector.size(); }));
  host.writeLine("stop");
  EXPECT_EQ(host.wait(), 0);
  const std::vector<std::string> lines = host.allLines();
  EXPECT_TRUE(quietServices.waitFor(
      [&](const std::vector<Received>& r) { return collectorRequests(r) > 0; }));
  quiet.writeLine("stop");
  EXPECT_EQ(quiet.wait(), 0);

  // Three autoconf attempts: none of the answers was read as a success.
  EXPECT_EQ(services.receivedOn("/grayclass/autoconf").size(), 3u);
  const std::string unreadable = "服务器返回值json解析失败: ";
  size_t hostileFailures = 0;
  for (const std::string& line : lines) {
    const size_t at = line.find(unreadable);
    if (at != std::string::npos) {
      const std::string quoted = line.substr(at + unreadable.size());
      EXPECT_LE(quoted.size(), qoe::kQuotedAnswerBytes);
      hostileFailures += !quoted.empty() && quoted[0] == '[';
    }
  }
  EXPECT_EQ(hostileFailures, 4u);

  // Each transfer that can be under way at once (the autoconf request and
  // the two collector routes) holds at most one answer, of the cap at most;
  // one more cap of room covers the rest. An answer read past the cap, or
  // parsed whole, or grown through a chain of copies that the allocator
  // keeps, goes beyond.
  const long peakKb = peakKbOf(lines);
  const long quietPeakKb = peakKbOf(quiet.allLines());
  ASSERT_GT(peakKb, 0);
  ASSERT_GT(quietPeakKb, 0);
  EXPECT_LT((peakKb - quietPeakKb) * 1024, 4 * static_cast<long>(qoe::kMaxAnswerBytes))
      << "peak " << peakKb << " kB against " << quietPeakKb << " kB with well-behaved services";
}

}  // namespace
