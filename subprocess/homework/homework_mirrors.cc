/*
 * Builds the ordered mirror list from the environment or the build setting, and cuts a page's
 * homework URL down to the path asked of every mirror, both on top of Split, which drops empty
 * pieces.
 */
#include "subprocess/homework/homework_mirrors.h"

#include <cstdlib>

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The `<=` reads the piece after the last separator; a separator at the very end gives an empty
  // piece, which is dropped.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> MirrorList(const std::string& text) {
  std::vector<std::string> bases;
  for (std::string base : Split(text, ',')) {
    const size_t first = base.find_first_not_of(" \t");
    const size_t last = base.find_last_not_of(" \t");
    if (first == std::string::npos) continue;
    base = base.substr(first, last - first + 1);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (!base.empty()) bases.push_back(base);
  }
  return bases;
}

}  // namespace

std::vector<std::string> HomeworkMirrors() {
  if (const char* configured = std::getenv(kHomeworkMirrorsVariable)) {
    std::vector<std::string> bases = MirrorList(configured);
    if (!bases.empty()) return bases;
  }
  return MirrorList(ZUMOVA_HOMEWORK_MIRROR_URLS);
}

std::string HomeworkUrlPath(const std::string& url) {
  const std::vector<std::string> pieces = Split(url, '/');
  std::string path;
  for (size_t i = 2; i < pieces.size(); ++i) {
    if (i > 2) path += '/';
    path += pieces[i];
  }
  return path;
}
