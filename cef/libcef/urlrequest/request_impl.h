#ifndef CEF_LIBCEF_URLREQUEST_REQUEST_IMPL_H_
#define CEF_LIBCEF_URLREQUEST_REQUEST_IMPL_H_

#include <mutex>
#include <string>

#include "include/cef_request.h"

// The layer's request object. The engine fills in what only it knows (the
// resource type and its request number) through the setters below.
class CefRequestImpl : public CefRequest {
 public:
  CefRequestImpl() = default;

  CefString GetURL() override;
  void SetURL(const CefString& url) override;
  CefString GetMethod() override;
  void SetMethod(const CefString& method) override;
  CefRefPtr<CefPostData> GetPostData() override;
  void SetPostData(CefRefPtr<CefPostData> postData) override;
  void GetHeaderMap(HeaderMap& headerMap) override;
  void SetHeaderMap(const HeaderMap& headerMap) override;
  void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) override;
  void Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> postData,
           const HeaderMap& headerMap) override;
  int GetFlags() override;
  void SetFlags(int flags) override;
  ResourceType GetResourceType() override;
  uint64_t GetIdentifier() override;

  void SetResourceType(ResourceType type);
  void SetIdentifier(uint64_t identifier);

 private:
  std::mutex mutex_;
  CefString url_;
  CefString method_;  // empty: the default for the body
  CefRefPtr<CefPostData> post_data_;
  HeaderMap headers_;
  int flags_ = UR_FLAG_NONE;
  ResourceType resource_type_ = RT_SUB_RESOURCE;
  uint64_t identifier_ = 0;

  IMPLEMENT_REFCOUNTING(CefRequestImpl);
};

// All bytes of a body, its elements one after the other.
std::string FlattenPostData(CefRefPtr<CefPostData> postData);

#endif  // CEF_LIBCEF_URLREQUEST_REQUEST_IMPL_H_
