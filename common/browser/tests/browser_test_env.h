#ifndef COMMON_BROWSER_TESTS_BROWSER_TEST_ENV_H_
#define COMMON_BROWSER_TESTS_BROWSER_TEST_ENV_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "platform/debug_output.h"

namespace browser_test {

// A program folder of its own holding `config_json` as "config.json", made
// the program's folder (GetExeDir) for the fixture's life and loaded.
class ConfigSandbox {
 public:
  explicit ConfigSandbox(const std::string& config_json) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zumova-browser-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    std::ofstream(dir_ + "/config.json", std::ios::binary) << config_json;
    OverrideExeDir(dir_);
    Config::Reload();
  }
  ~ConfigSandbox() {
    OverrideExeDir(std::string());
    Config::ResetForTesting();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ConfigSandbox(const ConfigSandbox&) = delete;
  ConfigSandbox& operator=(const ConfigSandbox&) = delete;

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// Collects every debug line written while it lives.
class DebugLines {
 public:
  DebugLines() {
    previous_ = platform::SetDebugSink([this](std::string_view text) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.emplace_back(text);
    });
  }
  ~DebugLines() { platform::SetDebugSink(previous_); }
  DebugLines(const DebugLines&) = delete;
  DebugLines& operator=(const DebugLines&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  bool Contains(const std::string& line) const {
    for (const std::string& l : lines())
      if (l == line) return true;
    return false;
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  platform::DebugSink previous_;
};

}  // namespace browser_test

#endif  // COMMON_BROWSER_TESTS_BROWSER_TEST_ENV_H_
