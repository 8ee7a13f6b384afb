/*
 * Holds a byte blob: equality compares the bytes, Copy duplicates them, and GetData copies a
 * window out from an offset.
 */
#include <algorithm>
#include <cstring>

#include "libcef/values/values_internal.h"

namespace cef_values_internal {

bool BinaryValueImpl::IsEqual(CefRefPtr<CefBinaryValue> that) {
  return that && static_cast<BinaryValueImpl*>(that.get())->data_ == data_;
}

CefRefPtr<CefBinaryValue> BinaryValueImpl::Copy() {
  return new BinaryValueImpl(data_.data(), data_.size());
}

size_t BinaryValueImpl::GetData(void* buffer, size_t buffer_size, size_t data_offset) {
  // A null buffer, or an offset at or past the end, returns 0. Otherwise at most buffer_size bytes
  // are copied; e.g. 10 bytes at offset 4 into a 100-byte buffer copies and returns 6.
  if (!buffer || data_offset >= data_.size()) return 0;
  size_t n = std::min(buffer_size, data_.size() - data_offset);
  std::memcpy(buffer, data_.data() + data_offset, n);
  return n;
}

}  // namespace cef_values_internal

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size) {
  if (!data && data_size > 0) return nullptr;
  // Null data with zero size gives an empty blob, with a non-null dummy source pointer.
  static const char kEmpty = 0;
  return new cef_values_internal::BinaryValueImpl(data ? data : &kEmpty, data ? data_size : 0);
}
