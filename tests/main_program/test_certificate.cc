/*
 * Creates a self-signed certificate and key by spawning the openssl command with a fixed argument
 * list and waiting for it. The two file paths are returned only when openssl exits with status 0.
 */
#include "tests/main_program/test_certificate.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

extern char** environ;

std::optional<std::pair<std::string, std::string>> MakeCertificate(
    const std::string& folder, const std::string& host, const std::string& name,
    const std::vector<std::string>& addresses) {
  const std::string cert = folder + "/" + name + "-cert.pem";
  const std::string key = folder + "/" + name + "-key.pem";
  std::string names = "subjectAltName=DNS:" + host;
  for (const std::string& address : addresses) names += ",IP:" + address;
  const std::vector<std::string> args = {
      "openssl", "req",         "-x509",   "-newkey", "rsa:2048", "-nodes", "-days", "2",
      "-subj",   "/CN=" + host, "-addext", names,     "-keyout",  key,      "-out",  cert};
  std::vector<char*> argv;
  // The pointers borrow the buffers of args, so args must outlive the spawn; the trailing nullptr
  // ends the list as posix_spawnp requires.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Its chatter goes nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child's descriptor 2 is redirected to /dev/null.
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // A spawn error, a wait error, a death by signal or a nonzero exit all give nullopt.
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return std::make_pair(cert, key);
}
