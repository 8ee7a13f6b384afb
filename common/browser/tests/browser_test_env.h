#ifndef COMMON_BROWSER_TESTS_BROWSER_TEST_ENV_H_
#define COMMON_BROWSER_TESTS_BROWSER_TEST_ENV_H_

#include <fstream>
#include <string>

#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "testing/support/temp_folder.h"

namespace browser_test {

// A program folder of its own holding `config_json` as "config.json", made
// the program's folder (GetExeDir) for the fixture's life and loaded.
class ConfigSandbox {
 public:
  explicit ConfigSandbox(const std::string& config_json) {
    std::ofstream(dir() + "/config.json", std::ios::binary) << config_json;
    OverrideExeDir(dir());
    Config::Reload();
  }
  ~ConfigSandbox() {
    OverrideExeDir(std::string());
    Config::ResetForTesting();
  }
  ConfigSandbox(const ConfigSandbox&) = delete;
  ConfigSandbox& operator=(const ConfigSandbox&) = delete;

  const std::string& dir() const { return dir_.path(); }

 private:
  testing_support::TempFolder dir_;
};

}  // namespace browser_test

#endif  // COMMON_BROWSER_TESTS_BROWSER_TEST_ENV_H_
