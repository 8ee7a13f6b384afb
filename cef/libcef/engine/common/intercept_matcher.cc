#include "libcef/engine/common/intercept_matcher.h"

#include <utility>

#include "include/base/cef_logging.h"

namespace cef_engine {

InterceptMatcher::InterceptMatcher(const std::vector<std::string>& patterns) {
  for (const std::string& p : patterns) {
    // A backtracking matcher without limits would recurse once per character
    // of the URL, and any page chooses its request URLs: GLib's matcher
    // bounds its work and fails instead.
    const std::string whole = "\\A(?:" + p + ")\\z";
    GError* error = nullptr;
    GRegex* regex = g_regex_new(whole.c_str(), G_REGEX_OPTIMIZE, G_REGEX_MATCH_DEFAULT, &error);
    if (regex) {
      regexes_.push_back(regex);
    } else {
      LOG(ERROR) << "interception pattern refused: " << p << " (" << error->message << ")";
      g_error_free(error);
    }
  }
}

InterceptMatcher::~InterceptMatcher() {
  for (GRegex* regex : regexes_) g_regex_unref(regex);
}

InterceptMatcher::InterceptMatcher(InterceptMatcher&& other) noexcept
    : regexes_(std::move(other.regexes_)) {
  other.regexes_.clear();
}

InterceptMatcher& InterceptMatcher::operator=(InterceptMatcher&& other) noexcept {
  std::swap(regexes_, other.regexes_);
  return *this;
}

bool InterceptMatcher::Matches(const std::string& url) const {
  // The matcher reads UTF-8 only.
  if (!g_utf8_validate(url.data(), static_cast<gssize>(url.size()), nullptr)) return false;
  for (GRegex* regex : regexes_) {
    if (g_regex_match(regex, url.c_str(), G_REGEX_MATCH_DEFAULT, nullptr)) return true;
  }
  return false;
}

}  // namespace cef_engine
