#ifndef CEF_INCLUDE_CEF_AUTH_CALLBACK_H_
#define CEF_INCLUDE_CEF_AUTH_CALLBACK_H_

#include "include/cef_base.h"

// Answers an authentication challenge later, from any thread.
class CefAuthCallback : public virtual CefBaseRefCounted {
 public:
  // Repeats the request with these credentials.
  virtual void Continue(const CefString& username, const CefString& password) = 0;
  // Gives up: the challenging answer is delivered as the response.
  virtual void Cancel() = 0;
};

#endif  // CEF_INCLUDE_CEF_AUTH_CALLBACK_H_
