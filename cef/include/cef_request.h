#ifndef CEF_INCLUDE_CEF_REQUEST_H_
#define CEF_INCLUDE_CEF_REQUEST_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "include/cef_base.h"
#include "include/internal/cef_types_net.h"

class CefPostData;
class CefPostDataElement;

// An HTTP request to be loaded: URL, method, headers and an optional body.
// Its methods may be called from any thread.
class CefRequest : public virtual CefBaseRefCounted {
 public:
  typedef std::multimap<CefString, CefString> HeaderMap;
  typedef cef_resource_type_t ResourceType;

  static CefRefPtr<CefRequest> Create();

  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;

  // "POST" when post data is set and no method was, "GET" otherwise.
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;

  virtual CefRefPtr<CefPostData> GetPostData() = 0;
  virtual void SetPostData(CefRefPtr<CefPostData> postData) = 0;

  virtual void GetHeaderMap(HeaderMap& headerMap) = 0;
  virtual void SetHeaderMap(const HeaderMap& headerMap) = 0;
  // Sets the header `name` (compared without regard to case). With
  // `overwrite` every present value of it is replaced; without, a present
  // header is left as it is.
  virtual void SetHeaderByName(const CefString& name, const CefString& value, bool overwrite) = 0;

  virtual void Set(const CefString& url, const CefString& method, CefRefPtr<CefPostData> postData,
                   const HeaderMap& headerMap) = 0;

  // A combination of cef_urlrequest_flags_t values.
  virtual int GetFlags() = 0;
  virtual void SetFlags(int flags) = 0;

  // What the engine loads this request for; RT_SUB_RESOURCE when created here.
  virtual ResourceType GetResourceType() = 0;
  // The engine's number of this request; 0 when created here.
  virtual uint64_t GetIdentifier() = 0;
};

// The body of a request: a list of elements sent one after the other.
class CefPostData : public virtual CefBaseRefCounted {
 public:
  typedef std::vector<CefRefPtr<CefPostDataElement>> ElementVector;

  static CefRefPtr<CefPostData> Create();

  virtual size_t GetElementCount() = 0;
  virtual void GetElements(ElementVector& elements) = 0;
  virtual bool RemoveElement(CefRefPtr<CefPostDataElement> element) = 0;
  virtual bool AddElement(CefRefPtr<CefPostDataElement> element) = 0;
  virtual void RemoveElements() = 0;
};

// One piece of a request body.
class CefPostDataElement : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefPostDataElement> Create();

  virtual void SetToEmpty() = 0;
  // Copies `size` bytes.
  virtual void SetToBytes(size_t size, const void* bytes) = 0;
  virtual cef_postdataelement_type_t GetType() = 0;
  virtual size_t GetBytesCount() = 0;
  // Copies at most `size` bytes into `bytes`; answers the count copied.
  virtual size_t GetBytes(size_t size, void* bytes) = 0;
};

#endif  // CEF_INCLUDE_CEF_REQUEST_H_
