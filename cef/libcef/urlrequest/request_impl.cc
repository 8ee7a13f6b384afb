/*
 * Implements the request, post data and post data element objects as containers whose every
 * accessor takes that object's own mutex. FlattenPostData joins the bytes of a post data object's
 * elements into one string.
 */
#include "libcef/urlrequest/request_impl.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "libcef/urlrequest/header_util.h"

namespace {

class CefPostDataImpl : public CefPostData {
 public:
  size_t GetElementCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return elements_.size();
  }
  void GetElements(ElementVector& elements) override {
    std::lock_guard<std::mutex> lock(mutex_);
    elements = elements_;
  }
  // Elements are matched by pointer, not by content.
  bool RemoveElement(CefRefPtr<CefPostDataElement> element) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(elements_.begin(), elements_.end(), element);
    if (it == elements_.end()) return false;
    elements_.erase(it);
    return true;
  }
  // A null element or one already present is refused, so each element appears at most once.
  bool AddElement(CefRefPtr<CefPostDataElement> element) override {
    if (!element) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(elements_.begin(), elements_.end(), element) != elements_.end()) return false;
    elements_.push_back(element);
    return true;
  }
  void RemoveElements() override {
    std::lock_guard<std::mutex> lock(mutex_);
    elements_.clear();
  }

 private:
  std::mutex mutex_;
  ElementVector elements_;
  IMPLEMENT_REFCOUNTING(CefPostDataImpl);
};

class CefPostDataElementImpl : public CefPostDataElement {
 public:
  void SetToEmpty() override {
    std::lock_guard<std::mutex> lock(mutex_);
    type_ = PDE_TYPE_EMPTY;
    bytes_.clear();
  }
  // With a null pointer the element becomes a byte element holding zero bytes.
  void SetToBytes(size_t size, const void* bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    type_ = PDE_TYPE_BYTES;
    bytes_.assign(static_cast<const char*>(bytes), bytes ? size : 0);
  }
  cef_postdataelement_type_t GetType() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return type_;
  }
  size_t GetBytesCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_.size();
  }
  // Copies at most `size` bytes and returns how many, e.g. a 4-byte buffer on 10 stored bytes gets
  // the first 4.
  size_t GetBytes(size_t size, void* bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t count = std::min(size, bytes_.size());
    if (count) std::memcpy(bytes, bytes_.data(), count);
    return count;
  }

 private:
  std::mutex mutex_;
  cef_postdataelement_type_t type_ = PDE_TYPE_EMPTY;
  std::string bytes_;
  IMPLEMENT_REFCOUNTING(CefPostDataElementImpl);
};

}  // namespace

CefRefPtr<CefRequest> CefRequest::Create() { return new CefRequestImpl(); }
CefRefPtr<CefPostData> CefPostData::Create() { return new CefPostDataImpl(); }
CefRefPtr<CefPostDataElement> CefPostDataElement::Create() { return new CefPostDataElementImpl(); }

CefString CefRequestImpl::GetURL() {
  std::lock_guard<std::mutex> lock(mutex_);
  return url_;
}

void CefRequestImpl::SetURL(const CefString& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = url;
}

// With no method set, the method follows the body: post data with at least one element gives
// "POST", and otherwise "GET", even for an empty post data object.
CefString CefRequestImpl::GetMethod() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!method_.empty()) return method_;
  return (post_data_ && post_data_->GetElementCount() > 0) ? "POST" : "GET";
}

void CefRequestImpl::SetMethod(const CefString& method) {
  std::lock_guard<std::mutex> lock(mutex_);
  method_ = method;
}

CefRefPtr<CefPostData> CefRequestImpl::GetPostData() {
  std::lock_guard<std::mutex> lock(mutex_);
  return post_data_;
}

void CefRequestImpl::SetPostData(CefRefPtr<CefPostData> postData) {
  std::lock_guard<std::mutex> lock(mutex_);
  post_data_ = postData;
}

void CefRequestImpl::GetHeaderMap(HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  headerMap = headers_;
}

void CefRequestImpl::SetHeaderMap(const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  headers_ = headerMap;
}

// Names match without regard to ASCII case. E.g. with "accept: x" present, overwrite=false leaves
// it as is, while overwrite=true removes every case variant and adds the new pair under the given
// spelling; when the name is absent, the pair is added either way.
void CefRequestImpl::SetHeaderByName(const CefString& name, const CefString& value,
                                     bool overwrite) {
  std::lock_guard<std::mutex> lock(mutex_);
  bool present = false;
  for (auto it = headers_.begin(); it != headers_.end();) {
    if (cef_net_internal::HeaderNameEquals(it->first, name)) {
      present = true;
      if (overwrite) {
        it = headers_.erase(it);
        continue;
      }
    }
    ++it;
  }
  if (!present || overwrite) headers_.emplace(name, value);
}

// All four fields are replaced under one lock, so no single getter runs in the middle of the
// update.
void CefRequestImpl::Set(const CefString& url, const CefString& method,
                         CefRefPtr<CefPostData> postData, const HeaderMap& headerMap) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = url;
  method_ = method;
  post_data_ = postData;
  headers_ = headerMap;
}

int CefRequestImpl::GetFlags() {
  std::lock_guard<std::mutex> lock(mutex_);
  return flags_;
}

void CefRequestImpl::SetFlags(int flags) {
  std::lock_guard<std::mutex> lock(mutex_);
  flags_ = flags;
}

CefRequest::ResourceType CefRequestImpl::GetResourceType() {
  std::lock_guard<std::mutex> lock(mutex_);
  return resource_type_;
}

uint64_t CefRequestImpl::GetIdentifier() {
  std::lock_guard<std::mutex> lock(mutex_);
  return identifier_;
}

void CefRequestImpl::SetResourceType(ResourceType type) {
  std::lock_guard<std::mutex> lock(mutex_);
  resource_type_ = type;
}

void CefRequestImpl::SetIdentifier(uint64_t identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  identifier_ = identifier;
}

// Concatenates the bytes of every element in order; a null post data gives an empty body.
std::string FlattenPostData(CefRefPtr<CefPostData> postData) {
  std::string body;
  if (!postData) return body;
  CefPostData::ElementVector elements;
  postData->GetElements(elements);
  for (const auto& element : elements) {
    const size_t count = element->GetBytesCount();
    const size_t start = body.size();
    // The count and the copy are separate calls, so the buffer is sized from the count and then
    // shrunk to what GetBytes copied; e.g. 10 reserved and 6 copied leaves 6.
    body.resize(start + count);
    body.resize(start + element->GetBytes(count, &body[start]));
  }
  return body;
}
