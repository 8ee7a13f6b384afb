// The update road's texts from outside: the first byte picks the reader
// (even: the version from the configuration file, odd: the updater's
// download result), the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/browser/update_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) {
    ResultSuccess(text);
    return 0;
  }
  VersionParts parts;
  const size_t first = text.find('.');
  const bool two_points =
      first != std::string::npos && text.find('.', first + 1) != std::string::npos;
  if (ParseVersion(text, &parts) != two_points) std::abort();
  return 0;
}
