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
  if (http_status != 200) return answer;
  // The service leaves the code out for a class of the default supplier; a
  // code of another type is not one we know and starts nothing.
  const cef_value_type_t code_type = object->GetType("classSupplierCode");
  if (code_type != VTYPE_INT && code_type != VTYPE_INVALID) return answer;
  const int code = code_type == VTYPE_INT ? object->GetInt("classSupplierCode") : 0;
  if (code != 0 && code != 8 && code != 9) return answer;
  ClassStart start;
  start.supplier_code = code;
  start.class_id = object->GetString("classId").ToString();
  answer.start = start;
  return answer;
}
