#include "common/browser/class_start.h"

#include "include/cef_parser.h"
#include "include/cef_values.h"

ClassEventAnswer ReadClassEventAnswer(int http_status, const std::string& body) {
  ClassEventAnswer answer;
  if (body.empty() || body.size() > kMaxClassEventBodySize) return answer;
  CefRefPtr<CefValue> value = CefParseJSON(body, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  if (!value || value->GetType() != VTYPE_DICTIONARY) return answer;
  answer.json_object = true;
  CefRefPtr<CefDictionaryValue> object = value->GetDictionary();
  if (http_status != 200 || object->GetType("classSupplierCode") != VTYPE_INT) return answer;
  const int code = object->GetInt("classSupplierCode");
  if (code != 0 && code != 8 && code != 9) return answer;
  ClassStart start;
  start.supplier_code = code;
  start.class_id = object->GetString("classId").ToString();
  answer.start = start;
  return answer;
}
