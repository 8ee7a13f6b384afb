// Preloaded into the program under test: its libcurl connections for one
// host name go to a loopback server of the test, whose self-made certificate
// they trust. The program itself is unchanged; this is what a hosts entry
// and an installed certificate would do, for one process.
//   ZUMOVA_TEST_CURL_CONNECT_TO  "host:port:127.0.0.1:port" (CURLOPT_CONNECT_TO)
//   ZUMOVA_TEST_CURL_CA_FILE     the certificate to trust (CURLOPT_CAINFO)
// The engine's processes inherit it: there, the host named by
//   ZUMOVA_TEST_LOOPBACK_HOST
// resolves to 127.0.0.1, where nothing answers its port, so what the engine
// itself sends to that host never leaves the machine and reaches no server.

#include <curl/curl.h>
#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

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

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using Resolve = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const Resolve real = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (!real) return EAI_FAIL;
  const char* loopback_host = std::getenv("ZUMOVA_TEST_LOOPBACK_HOST");
  if (node && loopback_host && ::strcasecmp(node, loopback_host) == 0) node = "127.0.0.1";
  return real(node, service, hints, res);
}
