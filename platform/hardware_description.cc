/*
 * Reads firmware and processor descriptions from kernel text files. Trimmed strips blanks from
 * each value and cuts it to kMaxDescriptionBytes.
 */
#include "platform/hardware_description.h"

#include "platform/text_file.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Trimmed(std::string s) {
  size_t b = 0;
  while (b < s.size() && IsBlank(s[b])) ++b;
  size_t e = s.size();
  while (e > b && IsBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
  if (s.size() > kMaxDescriptionBytes) s.resize(kMaxDescriptionBytes);
  return s;
}

}  // namespace

std::optional<std::string> ReadDmiField(const std::string& field) {
  // A '/' is refused so that the field names one file directly inside the dmi folder.
  if (field.empty() || field.find('/') != std::string::npos) return std::nullopt;
  std::string text;
  if (!ReadTextFile("/sys/class/dmi/id/" + field, &text)) return std::nullopt;
  return Trimmed(text.substr(0, text.find('\n')));
}

std::optional<std::string> CpuModelNameFromCpuInfo(const std::string& cpuinfo) {
  size_t pos = 0;
  while (pos < cpuinfo.size()) {
    size_t end = cpuinfo.find('\n', pos);
    if (end == std::string::npos) end = cpuinfo.size();
    std::string line = cpuinfo.substr(pos, end - pos);
    // For the last line, end is the size, so pos passes it and the loop stops.
    pos = end + 1;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Both sides are trimmed, so "model name\t: Foo CPU" matches and gives "Foo CPU"; the first
    // such line wins.
    if (Trimmed(line.substr(0, colon)) == "model name") return Trimmed(line.substr(colon + 1));
  }
  return std::nullopt;
}

std::optional<std::string> ReadCpuModelName() {
  std::string text;
  if (!ReadTextFile("/proc/cpuinfo", &text)) return std::nullopt;
  return CpuModelNameFromCpuInfo(text);
}

}  // namespace platform
