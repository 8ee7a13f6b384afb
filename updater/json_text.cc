#include "updater/json_text.h"

#include <limits>

namespace helper {

void ParseJsonObject(const std::string& text, Json::Value* root) {
  *root = Json::Value();
  try {
    // The classic reader keeps what it read before an error, which the
    // protocol relies on; its newer replacement does not promise that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::Reader reader;
#pragma GCC diagnostic pop
    reader.parse(text, *root);
  } catch (const std::exception&) {
    // Treated like any other parse failure.
  }
  if (!root->isObject()) *root = Json::Value(Json::objectValue);
}

std::string StringMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return std::string();
  const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
  return member && member->isString() ? member->asString() : std::string();
}

int IntMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return 0;
  const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
  if (!member) return 0;
  if (member->isInt()) return member->asInt();
  if (member->isDouble()) {
    double d = member->asDouble();
    if (d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()) {
      return static_cast<int>(d);
    }
  }
  return 0;
}

std::string WriteStyledJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  return Json::writeString(builder, value);
}

}  // namespace helper
