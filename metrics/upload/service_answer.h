#ifndef METRICS_UPLOAD_SERVICE_ANSWER_H_
#define METRICS_UPLOAD_SERVICE_ANSWER_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>

namespace qoe {

// Answers nested deeper than this are malformed.
inline constexpr int kMaxAnswerDepth = 256;

// How much of a bad answer a log line quotes at most.
inline constexpr size_t kQuotedAnswerBytes = 1024;

// One member of an answer object, as far as the library reads it.
struct AnswerMember {
  enum class Type { kOther, kString, kInteger, kArray };
  Type type = Type::kOther;
  std::string text;  // kString
  int64_t integer = 0;  // kInteger: any integer within signed 64 bits

  bool isInt32() const {
    return type == Type::kInteger && integer >= INT32_MIN && integer <= INT32_MAX;
  }
};

// What a service's answer holds for the library: whether it is an object,
// and the first of each wanted member of that object.
struct ServiceAnswer {
  bool isObject = false;
  std::map<std::string, AnswerMember> members;

  const AnswerMember* member(const std::string& name) const {
    auto it = members.find(name);
    return it == members.end() ? nullptr : &it->second;
  }
};

// Reads `answer` as one JSON value and keeps the `wanted` members of the
// object at its top. Nothing else is kept, so memory stays within a small
// multiple of the answer's size (the longest string, the kept texts, a state
// per open level). False, with `out` unspecified, when the answer is not
// JSON or nests deeper than kMaxAnswerDepth.
bool readServiceAnswer(const std::string& answer, std::initializer_list<const char*> wanted,
                       ServiceAnswer* out);

// The start of a bad answer for a log line: at most kQuotedAnswerBytes, and
// no UTF-8 sequence cut in two.
std::string quotedAnswer(const std::string& answer);

}  // namespace qoe

#endif  // METRICS_UPLOAD_SERVICE_ANSWER_H_
