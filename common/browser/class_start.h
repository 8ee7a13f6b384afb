#ifndef COMMON_BROWSER_CLASS_START_H_
#define COMMON_BROWSER_CLASS_START_H_

#include <cstddef>
#include <optional>
#include <string>

// Reading of the learning service's answer to a class-event poll.

// Answers larger than this are not read for a class start (they are passed
// to the page as they are); real answers are a few hundred bytes.
constexpr size_t kMaxClassEventBodySize = 4 * 1024 * 1024;

struct ClassStart {
  std::string class_id;  // "classId", empty when missing or not a string
  int supplier_code = 0;  // "classSupplierCode": 0, 8 or 9
};

struct ClassEventAnswer {
  bool json_object = false;  // the body parsed as a JSON object
  std::optional<ClassStart> start;
};

// A class start is an answer with HTTP status 200 whose body is a JSON
// object (trailing commas allowed) whose "classSupplierCode" is 0, 8 or 9;
// an object without that key counts as code 0. Anything else (another
// status or code, a code that is not an integer, a body that is not a JSON
// object or is too large) is not.
ClassEventAnswer ReadClassEventAnswer(int http_status, const std::string& body);

#endif  // COMMON_BROWSER_CLASS_START_H_
