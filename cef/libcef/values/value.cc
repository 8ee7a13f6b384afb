/*
 * A standalone value that holds one Payload and acts as a Node, so containers set into it record
 * it as their owner, as dictionaries and lists do.
 */
#include "libcef/values/values_internal.h"

namespace cef_values_internal {

bool ValueImpl::Replace(Payload payload) {
  // The outgoing payload is disowned before it is overwritten. An incoming container has already
  // been adopted by the caller.
  Disown(this, payload_);
  payload_ = std::move(payload);
  return true;
}

bool ValueImpl::IsSame(CefRefPtr<CefValue> that) {
  if (!that) return false;
  if (that.get() == this) return true;
  const Payload& other = static_cast<ValueImpl*>(that.get())->payload_;
  // Two views of the same container are the same value; plain values are
  // copies and never the same.
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&payload_)) return other == Payload(*d);
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&payload_)) return other == Payload(*l);
  if (auto* b = std::get_if<CefRefPtr<CefBinaryValue>>(&payload_)) return other == Payload(*b);
  return false;
}

bool ValueImpl::IsEqual(CefRefPtr<CefValue> that) {
  return that && DeepEqual(payload_, static_cast<ValueImpl*>(that.get())->payload_);
}

CefRefPtr<CefValue> ValueImpl::Copy() {
  CefRefPtr<ValueImpl> copy = new ValueImpl();
  // DeepCopy yields fresh containers, and AdoptPayload then marks them as owned by the copy.
  copy->payload_ = AdoptPayload(copy.get(), DeepCopy(payload_, false));
  return copy.get();
}

bool ValueImpl::SetBinary(CefRefPtr<CefBinaryValue> value) {
  if (!value) return false;
  // Binaries carry no owner link, so they are stored as given.
  return Replace(value);
}

bool ValueImpl::SetDictionary(CefRefPtr<CefDictionaryValue> value) {
  if (!value) return false;
  return Replace(cef_values_internal::Adopt(this, value));
}

bool ValueImpl::SetList(CefRefPtr<CefListValue> value) {
  if (!value) return false;
  return Replace(cef_values_internal::Adopt(this, value));
}

}  // namespace cef_values_internal

CefRefPtr<CefValue> CefValue::Create() { return new cef_values_internal::ValueImpl(); }
