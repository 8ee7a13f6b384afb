#ifndef COMMON_UTIL_ANALYTICS_TESTS_STRICT_JSON_H_
#define COMMON_UTIL_ANALYTICS_TESTS_STRICT_JSON_H_

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>

namespace analytics_test {

// Parses `text` as standard JSON, which refuses raw bytes below 0x20 inside
// strings (a lenient reader would let them pass). Records a test failure
// when it is not valid.
inline rapidjson::Document ParseStrictJson(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError()) {
    ADD_FAILURE() << "invalid JSON at offset " << document.GetErrorOffset() << ": "
                  << rapidjson::GetParseError_En(document.GetParseError());
  }
  return document;
}

inline std::string StringOf(const rapidjson::Value& value) {
  if (!value.IsString()) {
    ADD_FAILURE() << "not a string";
    return "";
  }
  return std::string(value.GetString(), value.GetStringLength());
}

}  // namespace analytics_test

#endif  // COMMON_UTIL_ANALYTICS_TESTS_STRICT_JSON_H_
