// Preloaded into the program under test, and through its environment into
// the engine's processes: one host name resolves to a loopback address of
// the test. The program is unchanged; this is what a hosts entry would do,
// for these processes only.
//   ZUMOVA_TEST_HOST_ROUTE  "name=address", the address a numeric 127.x.y.z
// Any other address is ignored: a test never sends a name outside loopback.

#include <dlfcn.h>
#include <netdb.h>
#include <strings.h>

#include <cstdlib>
#include <string>

namespace {

struct Route {
  std::string name;
  std::string address;
};

const Route& TheRoute() {
  static const Route route = [] {
    Route r;
    const char* text = std::getenv("ZUMOVA_TEST_HOST_ROUTE");
    const std::string value = text ? text : "";
    const size_t equals = value.find('=');
    if (equals == std::string::npos) return r;
    const std::string address = value.substr(equals + 1);
    if (address.rfind("127.", 0) != 0) return r;
    r.name = value.substr(0, equals);
    r.address = address;
    return r;
  }();
  return route;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** result) {
  using Lookup = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const Lookup real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (!real) return EAI_FAIL;
  const Route& route = TheRoute();
  if (node && !route.name.empty() && strcasecmp(node, route.name.c_str()) == 0) {
    struct addrinfo numeric = {};
    if (hints) numeric = *hints;
    numeric.ai_flags |= AI_NUMERICHOST;
    return real(route.address.c_str(), service, &numeric, result);
  }
  return real(node, service, hints, result);
}
