// Writes the command line it was started with (its arguments joined by
// blanks) to "started_with.txt" beside its own program file.
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <string>

int main(int argc, char** argv) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  std::string path(self, static_cast<size_t>(n));
  path = path.substr(0, path.rfind('/') + 1) + "started_with.txt";
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  std::ofstream(path, std::ios::app) << line << '\n';
  return 0;
}
