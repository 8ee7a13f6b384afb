/*
 * An index-addressed list of payloads with the same ownership bookkeeping as the dictionary:
 * setters adopt incoming containers and disown whatever they replace, and reads return new
 * CefValue views.
 */
#include "libcef/values/values_internal.h"

namespace cef_values_internal {

ListValueImpl::~ListValueImpl() { Clear(); }

bool ListValueImpl::Store(size_t index, Payload payload) {
  // Writing past the end pads the list with null entries; e.g. with size 2, index 5 gives size 6
  // with indices 2 to 4 null. Disown on a padded slot does nothing.
  if (index >= values_.size()) values_.resize(index + 1);
  Disown(this, values_[index]);
  values_[index] = std::move(payload);
  return true;
}

bool ListValueImpl::IsEqual(CefRefPtr<CefListValue> that) {
  if (!that) return false;
  if (that.get() == this) return true;
  const auto& other = static_cast<ListValueImpl*>(that.get())->values_;
  if (other.size() != values_.size()) return false;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (!DeepEqual(values_[i], other[i])) return false;
  }
  return true;
}

CefRefPtr<CefListValue> ListValueImpl::Copy() {
  CefRefPtr<ListValueImpl> copy = new ListValueImpl();
  copy->values_.reserve(values_.size());
  for (const Payload& payload : values_)
    copy->values_.push_back(AdoptPayload(copy.get(), DeepCopy(payload, false)));
  return copy.get();
}

bool ListValueImpl::SetSize(size_t size) {
  // Entries beyond the new size are disowned before resize discards them. Growing the list pads it
  // with null entries.
  for (size_t i = size; i < values_.size(); ++i) Disown(this, values_[i]);
  values_.resize(size);
  return true;
}

bool ListValueImpl::Remove(size_t index) {
  if (index >= values_.size()) return false;
  Disown(this, values_[index]);
  // Erasing shifts every later entry down one index.
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

cef_value_type_t ListValueImpl::GetType(size_t index) {
  const Payload* payload = At(index);
  return payload ? TypeOf(*payload) : VTYPE_INVALID;
}

CefRefPtr<CefValue> ListValueImpl::GetValue(size_t index) {
  const Payload* payload = At(index);
  return payload ? MakeView(*payload) : nullptr;
}

bool ListValueImpl::SetValue(size_t index, CefRefPtr<CefValue> value) {
  if (!value) return false;
  return Store(index, AdoptValue(this, value));
}

bool ListValueImpl::SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  return Store(index, value);
}

bool ListValueImpl::SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) {
  if (!value) return false;
  return Store(index, Adopt(this, value));
}

bool ListValueImpl::SetList(size_t index, CefRefPtr<CefListValue> value) {
  if (!value) return false;
  return Store(index, Adopt(this, value));
}

}  // namespace cef_values_internal

CefRefPtr<CefListValue> CefListValue::Create() { return new cef_values_internal::ListValueImpl(); }
