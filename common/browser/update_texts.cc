/*
 * Reads two update texts: a dotted version string split into three numbers, and a JSON download
 * result whose integer "success" member is returned, with 0 for any other text.
 */
#include "common/browser/update_texts.h"

#include <cstdlib>

#include "include/cef_parser.h"
#include "include/cef_values.h"

namespace {

// strtoll reads an optional sign and leading digits, stops at the first other character and gives
// 0 when there are none, so "7rc" reads as 7.
uint32_t LeadingNumber(const std::string& text) {
  return static_cast<uint32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

}  // namespace

bool ParseVersion(const std::string& version, VersionParts* parts) {
  const size_t first = version.find('.');
  if (first == std::string::npos) return false;
  const std::string rest = version.substr(first + 1);
  const size_t second = rest.find('.');
  if (second == std::string::npos) return false;
  parts->major = LeadingNumber(version.substr(0, first));
  parts->minor = LeadingNumber(rest.substr(0, second));
  parts->build = LeadingNumber(rest.substr(second + 1));
  return true;
}

int ResultSuccess(const std::string& text) {
  CefRefPtr<CefValue> value = CefParseJSON(text, JSON_PARSER_RFC);
  if (!value || value->GetType() != VTYPE_DICTIONARY) return 0;
  CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
  return dictionary->GetType("success") == VTYPE_INT ? dictionary->GetInt("success") : 0;
}
