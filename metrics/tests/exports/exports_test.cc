#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The names of every symbol the library defines in its dynamic symbol table.
std::set<std::string> definedDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return names;
}

// A host sees the entry points and nothing else: no second constructor or
// destructor variant, no type information, nothing of the libraries linked in.
TEST(MetrionExportsTest, ExactlyTheEntryPoints) {
  const std::set<std::string> expected = {
      "createMetrion",
      "createMetrionEntrance",
      "_ZN7Metrion4initEPK9QoEConfig",
      "_ZN7Metrion6setLogESt8weak_ptrIN3qoe10MetrionLogEE",
      "_ZN7Metrion5startEv",
      "_ZN7Metrion4stopEv",
      "_ZN7Metrion6uninitEv",
      "_ZN7Metrion8enterIntEPKci",
      "_ZN7Metrion10enterInt64EPKcl",
      "_ZN7Metrion10enterFloatEPKcf",
      "_ZN7Metrion11enterDoubleEPKcd",
      "_ZN7Metrion11enterStringEPKcS1_",
      "_ZN7Metrion10enterEventEPKciS1_S1_",
      "_ZN7MetrionaSERKS_",
      "_ZN7MetrionaSEOS_",
      "_ZN3qoe15MetrionEntrance29createMetrionEntranceInstanceEPK9QoEConfig",
      "_ZN3qoe15MetrionEntrance13shareInstanceEv",
      "_ZN3qoe15MetrionEntranceC1Ev",
      "_ZN3qoe15MetrionEntranceC1ERKS0_",
      "_ZN3qoe15MetrionEntranceD1Ev",
      "_ZN3qoe15MetrionEntranceaSERKS0_",
      "_ZTVN3qoe15MetrionEntranceE",
  };
  ASSERT_EQ(expected.size(), 22u);
  EXPECT_EQ(definedDynamicSymbols(METRION_LIBRARY_PATH), expected);
}

}  // namespace
