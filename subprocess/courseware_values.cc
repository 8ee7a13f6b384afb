#include "subprocess/courseware_values.h"
#include "include/wrapper/cef_helpers.h"

#include <cstddef>
#include <vector>

namespace {

// One conversion: the objects on the path from the root to the member being
// converted (to leave cycles out) and the number of values converted so far.
class Converter {
 public:
  bool Dictionary(CefRefPtr<CefV8Value> object, CefRefPtr<CefDictionaryValue> out) {
    path_.push_back(object);
    std::vector<CefString> keys;
    object->GetKeys(keys);
    bool ok = true;
    for (const CefString& key : keys) {
      if (!(ok = Member(object->GetValue(key), out, key))) break;
    }
    path_.pop_back();
    return ok;
  }

  bool List(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> out) {
    const int length = array->GetArrayLength();
    if (length > kMaxCoursewareValues - count_) return false;
    path_.push_back(array);
    bool ok = true;
    for (int i = 0; ok && i < length; ++i)
      ok = Member(array->GetValue(i), out, static_cast<size_t>(i));
    path_.pop_back();
    return ok;
  }

 private:
  // Converts one member and sets it under `key` of `out`; false when the
  // data is too large.
  template <typename Container, typename Key>
  bool Member(CefRefPtr<CefV8Value> value, const Container& out, const Key& key) {
    if (!value) return true;
    if (++count_ > kMaxCoursewareValues) return false;
    if (value->IsString()) {
      out->SetString(key, value->GetStringValue());
    } else if (value->IsInt()) {
      out->SetInt(key, value->GetIntValue());
    } else if (value->IsBool()) {
      out->SetBool(key, value->GetBoolValue());
    } else if (value->IsDouble()) {
      out->SetDouble(key, value->GetDoubleValue());
    } else if (value->IsUInt()) {
      out->SetInt(key, static_cast<int>(value->GetUIntValue()));
    } else if (value->IsObject()) {
      // Arrays are objects too, so an inner array becomes a dictionary of
      // its indices.
      if (!MayDescendInto(value)) return true;
      CefRefPtr<CefDictionaryValue> child = CefDictionaryValue::Create();
      if (!Dictionary(value, child)) return false;
      out->SetDictionary(key, child);
    } else if (value->IsArray()) {
      if (!MayDescendInto(value)) return true;
      CefRefPtr<CefListValue> child = CefListValue::Create();
      if (!List(value, child)) return false;
      out->SetList(key, child);
    }
    return true;
  }

  // False for an object already on the path (a cycle) and below the depth
  // limit: such members are left out.
  bool MayDescendInto(const CefRefPtr<CefV8Value>& value) {
    if (static_cast<int>(path_.size()) >= kMaxCoursewareValueDepth) return false;
    for (const CefRefPtr<CefV8Value>& outer : path_) {
      if (outer->IsSame(value)) return false;
    }
    return true;
  }

  std::vector<CefRefPtr<CefV8Value>> path_;
  int count_ = 0;
};

}  // namespace

bool V8ValueToCefDictionary(CefRefPtr<CefV8Value> object, CefRefPtr<CefDictionaryValue> out) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!object || !out) return false;
  return Converter().Dictionary(object, out);
}

bool V8ValueToCefList(CefRefPtr<CefV8Value> array, CefRefPtr<CefListValue> out) {
  CEF_REQUIRE_RENDERER_THREAD();
  if (!array || !out) return false;
  return Converter().List(array, out);
}
