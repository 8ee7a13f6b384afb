#include "metrics/upload/upload_body.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "metrics/log_reference.h"
#include "metrics/qoe_key_names.h"
#include "metrics/qoe_record.h"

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

bool checkUploadAnswer(const std::string& answer, const std::string& body,
                       const std::string& tag) {
  rapidjson::Document document;
  // Iteratively: an answer nested deeper than the stack must not end the host.
  document.Parse<rapidjson::kParseIterativeFlag>(answer.c_str(), answer.size());
  if (document.HasParseError()) {
    reportError(tag, "请求json数据为: " + body);
    reportError(tag, "服务器返回值json解析失败: " + answer);
    return false;
  }
  if (!document.IsObject()) return true;
  auto offsets = document.FindMember("offsets");
  if (offsets != document.MemberEnd() && offsets->value.IsArray()) return true;
  auto code = document.FindMember("error_code");
  if (code != document.MemberEnd() && code->value.IsInt()) {
    std::string message;
    auto text = document.FindMember("message");
    if (text != document.MemberEnd() && text->value.IsString()) {
      message.assign(text->value.GetString(), text->value.GetStringLength());
    }
    reportError(tag, "请求json数据为: " + body);
    reportError(tag, "服务器返回值json报错: code: " + formatInt64(code->value.GetInt()) +
                         ", msg: " + message);
    return false;
  }
  return true;
}

}  // namespace qoe
