/*
 * Turns a batch of records into the collector's JSON body and judges the collector's answer,
 * logging the rejects. Only offsets, error_code and message are read. An answer counts as accepted
 * unless it is unreadable, or is an object with a 32-bit error_code and no offsets array.
 */
#include "metrics/upload/upload_body.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "metrics/log_reference.h"
#include "metrics/qoe_key_names.h"
#include "metrics/qoe_record.h"
#include "metrics/upload/service_answer.h"

namespace qoe {

using namespace QoEKeyNames;

std::string buildUploadBody(const RecordList& records) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.StartObject();
  writer.Key(kBodyRecords);
  writer.StartArray();
  for (const QoERecord& record : records) {
    writer.StartObject();
    writer.Key(kBodyValue);
    writer.StartObject();
    for (const auto& entry : record) {
      // Lengths are passed explicitly, so a key or value holding a null byte is written whole. For
      // example, the record {a:"1"} gives {"records":[{"value":{"a":"1"}}]}.
      writer.Key(entry.first.data(), static_cast<rapidjson::SizeType>(entry.first.size()));
      writer.String(entry.second.data(), static_cast<rapidjson::SizeType>(entry.second.size()));
    }
    writer.EndObject();
    writer.EndObject();
  }
  writer.EndArray();
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void reportUnreadableAnswer(const std::string& answer, const std::string& body,
                            const std::string& tag) {
  reportError(tag, "请求json数据为: " + body);
  reportError(tag, "服务器返回值json解析失败: " + quotedAnswer(answer));
}

bool checkUploadAnswer(const std::string& answer, const std::string& body, const std::string& tag) {
  ServiceAnswer read;
  if (!readServiceAnswer(answer, {"offsets", "error_code", "message"}, &read)) {
    reportUnreadableAnswer(answer, body, tag);
    return false;
  }
  // Valid JSON that is not an object, such as [] or 5, counts as accepted.
  if (!read.isObject) return true;
  const AnswerMember* offsets = read.member("offsets");
  // An offsets array wins over an error_code in the same answer.
  if (offsets && offsets->type == AnswerMember::Type::kArray) return true;
  const AnswerMember* code = read.member("error_code");
  // An error_code beyond 32 bits, or a text one, is ignored and the answer accepted. A missing or
  // non-text message is logged as empty.
  if (code && code->isInt32()) {
    const AnswerMember* text = read.member("message");
    const std::string message =
        text && text->type == AnswerMember::Type::kString ? text->text : std::string();
    reportError(tag, "请求json数据为: " + body);
    reportError(tag,
                "服务器返回值json报错: code: " + formatInt64(code->integer) + ", msg: " + message);
    return false;
  }
  return true;
}

}  // namespace qoe
