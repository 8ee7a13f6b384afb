#ifndef COMMON_BROWSER_CRASH_RECOVERY_H_
#define COMMON_BROWSER_CRASH_RECOVERY_H_

#include <string>

// What the window does after its renderer process ended.
enum class CrashRecovery {
  kReopenSameUrl,  // a new browser at the page's own URL
  kRecoveryRoute,  // a new browser at the start page's recovery route
  kNothing,  // too many crashes: the window stays without a page
};

// `previous_terminations` is how many renderer terminations the process had
// before this one. Outside debug mode the first two reopen the page, the
// 3rd to the 19th take the recovery route, later ones reopen nothing; in
// debug mode the recovery route is taken from the first one on.
CrashRecovery ChooseCrashRecovery(int previous_terminations, bool debug);

// `start_url` + "#/crashrecovery?redirect=" + `page_url` encoded for a query
// (EncodeQueryComponent).
std::string BuildRecoveryUrl(const std::string& start_url, const std::string& page_url);

// Letters, digits and "-_.!~*'()" stay; a space becomes "+"; every other
// byte becomes "%XX" (upper-case hex).
std::string EncodeQueryComponent(const std::string& text);

#endif  // COMMON_BROWSER_CRASH_RECOVERY_H_
