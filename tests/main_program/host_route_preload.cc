// Preloaded into the program under test, and through its environment into
// the engine's processes: one host name resolves to a loopback address of
// the test, and, when asked, that address's HTTPS port leads to a port of the
// test whose self-made certificate the engine trusts. The program is
// unchanged; this is what a hosts entry and an installed certificate would
// do, for these processes only.
//   ZUMOVA_TEST_HOST_ROUTE  "name=address", the address a numeric 127.x.y.z
//   ZUMOVA_TEST_HTTPS_PORT  the port that connections to that address's 443
//                           reach instead
//   ZUMOVA_TEST_TLS_CA_FILE a certificate the engine's TLS trusts beside the
//                           system's
// Any other address is ignored: a test never sends a name outside loopback.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Route {
  std::string name;
  std::string address;
  in_addr numeric{};
  in_port_t https_port = 0;  // network order; 0: none
};

const Route& TheRoute() {
  static const Route route = [] {
    Route r;
    const char* text = std::getenv("ZUMOVA_TEST_HOST_ROUTE");
    const std::string value = text ? text : "";
    const size_t equals = value.find('=');
    if (equals == std::string::npos) return r;
    const std::string address = value.substr(equals + 1);
    if (address.rfind("127.", 0) != 0 || inet_pton(AF_INET, address.c_str(), &r.numeric) != 1)
      return r;
    r.name = value.substr(0, equals);
    r.address = address;
    if (const char* port = std::getenv("ZUMOVA_TEST_HTTPS_PORT")) {
      const long number = std::strtol(port, nullptr, 10);
      if (number > 0 && number < 65536) r.https_port = htons(static_cast<in_port_t>(number));
    }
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

extern "C" int connect(int fd, const struct sockaddr* address, socklen_t length) {
  using Connect = int (*)(int, const struct sockaddr*, socklen_t);
  static const Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
  const Route& route = TheRoute();
  if (real && route.https_port && address && address->sa_family == AF_INET &&
      length >= sizeof(sockaddr_in)) {
    sockaddr_in to;
    std::memcpy(&to, address, sizeof to);
    if (to.sin_addr.s_addr == route.numeric.s_addr && to.sin_port == htons(443)) {
      to.sin_port = route.https_port;
      return real(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }
  return real ? real(fd, address, length) : -1;
}

// The engine's TLS fills its trust list from the system's certificates here;
// the test's certificate joins them. The TLS library is loaded privately
// with the engine's TLS module, so its functions are looked up in it.
extern "C" int gnutls_x509_trust_list_add_system_trust(void* list, unsigned int tl_flags,
                                                       unsigned int tl_vflags) {
  using AddSystem = int (*)(void*, unsigned int, unsigned int);
  using AddFile = int (*)(void*, const char*, const char*, int, unsigned int, unsigned int);
  void* tls = dlopen("libgnutls.so.30", RTLD_LAZY | RTLD_NOLOAD);
  if (!tls) return 0;
  const auto add_system =
      reinterpret_cast<AddSystem>(dlsym(tls, "gnutls_x509_trust_list_add_system_trust"));
  const auto add_file =
      reinterpret_cast<AddFile>(dlsym(tls, "gnutls_x509_trust_list_add_trust_file"));
  int added = add_system ? add_system(list, tl_flags, tl_vflags) : 0;
  const char* certificate = std::getenv("ZUMOVA_TEST_TLS_CA_FILE");
  if (certificate && add_file) {
    constexpr int kPem = 1;  // GNUTLS_X509_FMT_PEM
    const int more = add_file(list, certificate, nullptr, kPem, tl_flags, tl_vflags);
    if (more > 0) added = (added > 0 ? added : 0) + more;
  }
  dlclose(tls);
  return added;
}
