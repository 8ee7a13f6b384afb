// The JSON texts of the update library: the initialisation text and the
// message texts it reads members from, read as initMsgEngine and the progress
// message read them (without starting a channel). The progress read must
// survive being written as the updater writes it and read again.
#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "updater/json_text.h"

namespace {

void ReadMembers(const Json::Value& object) {
  for (const char* key :
       {"app", "identity", "path", "logver", "version", "dumpserver", "message"}) {
    helper::StringMember(object, key);
  }
  for (const char* key : {"msgId", "isall", "total", "now", "speed"}) {
    helper::IntMember(object, key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Json::Value root;
  helper::ParseJsonObject(text, &root);
  if (!root.isObject()) std::abort();
  ReadMembers(root);
  static constexpr char kParam[] = "param";
  if (const Json::Value* param = root.find(kParam, kParam + sizeof kParam - 1)) ReadMembers(*param);

  Json::Value progress(Json::objectValue);
  for (const char* key : {"isall", "total", "now", "speed"}) {
    progress[key] = helper::IntMember(root, key);
  }
  Json::Value again;
  helper::ParseJsonObject(helper::WriteStyledJson(progress), &again);
  for (const char* key : {"isall", "total", "now", "speed"}) {
    if (helper::IntMember(again, key) != helper::IntMember(root, key)) std::abort();
  }
  return 0;
}
