#ifndef CEF_LIBCEF_ENGINE_COMMON_INTERCEPT_MATCHER_H_
#define CEF_LIBCEF_ENGINE_COMMON_INTERCEPT_MATCHER_H_

#include <glib.h>

#include <string>
#include <vector>

namespace cef_engine {

// The interception patterns, each matched against a whole URL: the renderer
// decides with them what to redirect, the browser checks again what arrives.
class InterceptMatcher {
 public:
  InterceptMatcher() = default;
  // A pattern that does not compile is logged and left out.
  explicit InterceptMatcher(const std::vector<std::string>& patterns);
  ~InterceptMatcher();
  InterceptMatcher(InterceptMatcher&& other) noexcept;
  InterceptMatcher& operator=(InterceptMatcher&& other) noexcept;
  InterceptMatcher(const InterceptMatcher&) = delete;
  InterceptMatcher& operator=(const InterceptMatcher&) = delete;

  bool empty() const { return regexes_.empty(); }
  bool Matches(const std::string& url) const;

 private:
  std::vector<GRegex*> regexes_;
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_COMMON_INTERCEPT_MATCHER_H_
