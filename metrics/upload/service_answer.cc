#include "metrics/upload/service_answer.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <limits>
#include <utility>

namespace qoe {
namespace {

// Follows the reader's events, keeping the wanted members of the top object
// as they pass; every deeper value is only counted in and out.
class MemberPicker : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MemberPicker> {
 public:
  MemberPicker(std::initializer_list<const char*> wanted, ServiceAnswer* out)
      : wanted_(wanted), out_(out) {}

  bool Default() { return take(AnswerMember{}); }
  bool Int(int i) { return integer(i); }
  bool Uint(unsigned u) { return integer(u); }
  bool Int64(int64_t i) { return integer(i); }
  bool Uint64(uint64_t u) {
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return Default();
    return integer(static_cast<int64_t>(u));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (!pending_) return take(AnswerMember{});
    AnswerMember member;
    member.type = AnswerMember::Type::kString;
    member.text.assign(text, length);
    return take(std::move(member));
  }
  bool Key(const char* name, rapidjson::SizeType length, bool) {
    pending_ = nullptr;
    if (depth_ != 1) return true;
    for (const char* w : wanted_) {
      if (std::strlen(w) != length || std::memcmp(w, name, length) != 0) continue;
      // The first of two members with one name counts.
      auto inserted = out_->members.emplace(w, AnswerMember{});
      if (inserted.second) pending_ = &inserted.first->second;
      break;
    }
    return true;
  }
  bool StartObject() {
    if (depth_ == 0) out_->isObject = true;
    return open(AnswerMember{});
  }
  bool StartArray() {
    AnswerMember member;
    member.type = AnswerMember::Type::kArray;
    return open(std::move(member));
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool EndArray(rapidjson::SizeType) { return close(); }

 private:
  bool integer(int64_t value) {
    AnswerMember member;
    member.type = AnswerMember::Type::kInteger;
    member.integer = value;
    return take(std::move(member));
  }
  // A value: a wanted member's when it is the value of that member's key.
  bool take(AnswerMember value) {
    if (pending_) *pending_ = std::move(value);
    pending_ = nullptr;
    return true;
  }
  bool open(AnswerMember value) {
    take(std::move(value));
    return ++depth_ <= kMaxAnswerDepth;
  }
  bool close() {
    --depth_;
    return true;
  }

  const std::initializer_list<const char*> wanted_;
  ServiceAnswer* const out_;
  AnswerMember* pending_ = nullptr;  // the wanted member whose value comes next
  int depth_ = 0;
};

}  // namespace

bool readServiceAnswer(const std::string& answer, std::initializer_list<const char*> wanted,
                       ServiceAnswer* out) {
  *out = ServiceAnswer();
  MemberPicker picker(wanted, out);
  rapidjson::MemoryStream memory(answer.data(), answer.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
  rapidjson::Reader reader;
  // Iteratively: the depth is the picker's to bound, not the stack's.
  return !reader.Parse<rapidjson::kParseIterativeFlag>(in, picker).IsError();
}

std::string quotedAnswer(const std::string& answer) {
  if (answer.size() <= kQuotedAnswerBytes) return answer;
  const auto byte = [&answer](size_t i) { return static_cast<unsigned char>(answer[i]); };
  size_t end = kQuotedAnswerBytes;
  // A continuation byte right after the cut: end before its character's
  // first byte instead.
  size_t first = end;
  while (first > 0 && end - first < 3 && (byte(first) & 0xC0) == 0x80) --first;
  if (first != end && (byte(first) & 0xC0) == 0xC0) end = first;
  return answer.substr(0, end);
}

}  // namespace qoe
