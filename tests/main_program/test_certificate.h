#ifndef TESTS_MAIN_PROGRAM_TEST_CERTIFICATE_H_
#define TESTS_MAIN_PROGRAM_TEST_CERTIFICATE_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

// Makes a self-signed certificate for `host` (and the addresses in
// `addresses`, such as "127.0.0.2") in `folder` with the openssl program, its
// files named after `name`; answers the paths of the certificate and its
// key, or nothing when openssl could not make them.
std::optional<std::pair<std::string, std::string>> MakeCertificate(
    const std::string& folder, const std::string& host, const std::string& name,
    const std::vector<std::string>& addresses = {});

#endif  // TESTS_MAIN_PROGRAM_TEST_CERTIFICATE_H_
