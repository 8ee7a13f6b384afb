#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "metrics/tests/support/loopback_services.h"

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

// The host program as a child process, with its standard input and output.
class HostProcess {
 public:
  explicit HostProcess(const std::string& services) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toChild[0], 0);
      dup2(fromChild[1], 1);
      close(toChild[1]);
      close(fromChild[0]);
      setenv("METRION_COLLECTOR_HOST", services.c_str(), 1);
      setenv("METRION_AUTOCONF_HOST_1", services.c_str(), 1);
      execl(METRION_HOST_PATH, METRION_HOST_PATH, METRION_LIBRARY_PATH, nullptr);
      _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    input_ = fdopen(toChild[1], "w");
    output_ = fdopen(fromChild[0], "r");
  }
  ~HostProcess() {
    if (input_) fclose(input_);
    if (output_) fclose(output_);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The next line of the host's output, without its line end; empty at the end.
  std::string readLine() {
    char buffer[4096];
    if (!output_ || !fgets(buffer, sizeof(buffer), output_)) return std::string();
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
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

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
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
    return "{\"status\":\"OK\",\"tm2\":" + std::to_string(now) +
           ",\"tm3\":" + std::to_string(now) + ",\"win_qoe_upload_type\":2}";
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

}  // namespace
