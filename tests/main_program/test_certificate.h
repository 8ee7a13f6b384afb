#ifndef TESTS_MAIN_PROGRAM_TEST_CERTIFICATE_H_
#define TESTS_MAIN_PROGRAM_TEST_CERTIFICATE_H_

#include <optional>
#include <string>
#include <utility>

// Makes a self-signed certificate for `host` in `folder` with the openssl
// program, its files named after `name`; answers the paths of the
// certificate and its key, or nothing when openssl could not make them.
std::optional<std::pair<std::string, std::string>> MakeCertificate(const std::string& folder,
                                                                   const std::string& host,
                                                                   const std::string& name);

#endif  // TESTS_MAIN_PROGRAM_TEST_CERTIFICATE_H_
