// Preloaded into the program under test: its libcurl connections for one
// host name go to a loopback server of the test, whose self-made certificate
// they trust. The program itself is unchanged; this is what a hosts entry
// and an installed certificate would do, for one process.
//   ZUMOVA_TEST_CURL_CONNECT_TO  "host:port:127.0.0.1:port" (CURLOPT_CONNECT_TO)
//   ZUMOVA_TEST_CURL_CA_FILE     the certificate to trust (CURLOPT_CAINFO)

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdlib>

extern "C" CURL* curl_easy_init(void) {
  using Init = CURL* (*)();
  static const Init real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "curl_easy_init"));
  CURL* easy = real ? real() : nullptr;
  if (!easy) return easy;
  // Made once and kept: libcurl reads the list for as long as the handle lives.
  static curl_slist* const route = [] {
    const char* to = std::getenv("ZUMOVA_TEST_CURL_CONNECT_TO");
    return to ? curl_slist_append(nullptr, to) : nullptr;
  }();
  if (route) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, route);
  if (const char* ca = std::getenv("ZUMOVA_TEST_CURL_CA_FILE")) {
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
  }
  return easy;
}
