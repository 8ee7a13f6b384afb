/*
 * Validation applied before a record is built. Ids need 1 to 255 bytes, names 1 to 100 bytes in
 * variable-name form, and two reserved property keys must hold a specific kind of value. Each
 * failure writes one message to standard error and returns false.
 */
#include "common/util/analytics/checks.h"

#include <cstdio>

namespace analytics {
namespace {

// Limits count bytes, not characters, so a multi-byte UTF-8 id reaches the limit sooner.
constexpr size_t kMaxIdBytes = 255;
constexpr size_t kMaxNameBytes = 100;

void WriteError(const std::string& message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
}

// Explicit ASCII ranges rather than isalpha, so the locale cannot admit other bytes; every byte
// from 0x80 up is rejected.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool CheckId(const std::string& name, const std::string& value) {
  if (value.empty()) {
    WriteError("The " + name + " is empty.\n");
    return false;
  }
  if (value.size() > kMaxIdBytes) {
    WriteError("The " + name + " is too long, max length is 255.\n");
    return false;
  }
  return true;
}

bool CheckName(const std::string& name, const std::string& value) {
  if (value.empty() || value.size() > kMaxNameBytes) {
    WriteError("The " + name + " is empty or too long, max length is 100");
    return false;
  }
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Digits are allowed only after the first byte: "a1" passes, "1a" fails at index 0, and "a-b"
    // fails at the hyphen.
    const bool ok = IsLetter(c) || c == '$' || c == '_' || (i > 0 && IsDigit(c));
    if (!ok) {
      WriteError("The " + name + " need to be a valid variable name.");
      return false;
    }
  }
  return true;
}

bool CheckProperties(const Properties& properties) {
  for (const auto& [key, value] : properties) {
    if (!CheckName(kPropertyKeyName, key)) return false;
    // BuildRecord relies on these two type checks when it reads "$time" and "$project" with
    // std::get, which would throw on another alternative.
    if (key == "$time" && !std::holds_alternative<DateTime>(value)) {
      WriteError("The property '$time' should be DateTime type.");
      return false;
    }
    if (key == "$project" && !std::holds_alternative<std::string>(value)) {
      WriteError("The property '$project' should be String type.");
      return false;
    }
  }
  return true;
}

}  // namespace analytics
