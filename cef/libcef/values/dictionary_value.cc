/*
 * A string-keyed map of payloads that keeps container ownership in step with its entries. Each
 * setter first passes dictionaries and lists through Adopt, which makes this map their owner or
 * substitutes a copy. Each overwrite, removal or clear calls Disown on the outgoing payload. Reads
 * return fresh CefValue views through MakeView rather than references into the map, and Copy and
 * IsEqual recurse through DeepCopy and DeepEqual.
 */
#include "libcef/values/values_internal.h"

namespace cef_values_internal {

// Clear releases ownership of every child container before the map goes away.
DictionaryValueImpl::~DictionaryValueImpl() { Clear(); }

void DictionaryValueImpl::Put(std::string key, Payload payload) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::move(key), std::move(payload));
    return;
  }
  // An existing key keeps its slot. The old payload is disowned before it is overwritten, so a
  // replaced child no longer names this map as its owner.
  Disown(this, it->second);
  it->second = std::move(payload);
}

const Payload* DictionaryValueImpl::Find(const CefString& key) const {
  auto it = values_.find(key.ToString());
  return it == values_.end() ? nullptr : &it->second;
}

bool DictionaryValueImpl::Store(const CefString& key, Payload payload) {
  Put(key.ToString(), std::move(payload));
  return true;
}

bool DictionaryValueImpl::IsEqual(CefRefPtr<CefDictionaryValue> that) {
  if (!that) return false;
  if (that.get() == this) return true;
  // The cast treats every CefDictionaryValue as a DictionaryValueImpl. Both maps are walked in
  // step, so equal sizes plus a matching key and a deep-equal payload at every position mean the
  // maps are equal.
  const auto& other = static_cast<DictionaryValueImpl*>(that.get())->values_;
  if (other.size() != values_.size()) return false;
  auto b = other.begin();
  for (auto a = values_.begin(); a != values_.end(); ++a, ++b) {
    if (a->first != b->first || !DeepEqual(a->second, b->second)) return false;
  }
  return true;
}

CefRefPtr<CefDictionaryValue> DictionaryValueImpl::Copy(bool exclude_empty_children) {
  CefRefPtr<DictionaryValueImpl> copy = new DictionaryValueImpl();
  for (const auto& [key, payload] : values_) {
    Payload child = DeepCopy(payload, exclude_empty_children);
    // With exclude_empty_children, a child dictionary or list that is empty after its own filtered
    // copy is dropped; e.g. {a:{b:{}}} copies to {}.
    if (exclude_empty_children && IsEmptyContainer(child)) continue;
    copy->values_.emplace(key, AdoptPayload(copy.get(), child));
  }
  return copy.get();
}

bool DictionaryValueImpl::Clear() {
  for (const auto& entry : values_) Disown(this, entry.second);
  values_.clear();
  return true;
}

bool DictionaryValueImpl::GetKeys(KeyList& keys) {
  keys.clear();
  keys.reserve(values_.size());
  for (const auto& entry : values_) keys.emplace_back(entry.first);
  return true;
}

bool DictionaryValueImpl::Remove(const CefString& key) {
  auto it = values_.find(key.ToString());
  if (it == values_.end()) return false;
  Disown(this, it->second);
  values_.erase(it);
  return true;
}

cef_value_type_t DictionaryValueImpl::GetType(const CefString& key) {
  const Payload* payload = Find(key);
  return payload ? TypeOf(*payload) : VTYPE_INVALID;
}

CefRefPtr<CefValue> DictionaryValueImpl::GetValue(const CefString& key) {
  const Payload* payload = Find(key);
  return payload ? MakeView(*payload) : nullptr;
}

bool DictionaryValueImpl::SetValue(const CefString& key, CefRefPtr<CefValue> value) {
  if (!value) return false;
  return Store(key, AdoptValue(this, value));
}

bool DictionaryValueImpl::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  return Store(key, value);
}

bool DictionaryValueImpl::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) {
  if (!value) return false;
  return Store(key, Adopt(this, value));
}

bool DictionaryValueImpl::SetList(const CefString& key, CefRefPtr<CefListValue> value) {
  if (!value) return false;
  return Store(key, Adopt(this, value));
}

}  // namespace cef_values_internal

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return new cef_values_internal::DictionaryValueImpl();
}
