// The analytics staging file "Report.dat" as anything that can write the
// cache folder leaves it. The consumer reads it (keeping the newest lines
// that fit its queue) and writes its queue back, one record per line; no
// record is sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/util/analytics/default_consumer.h"
#include "fuzz/input_file.h"

namespace {

constexpr size_t kLimit = 64;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fuzz::InputFile file("Report.dat");
  file.Write(data, size);
  size_t queued = 0;
  {
    // A port nothing listens on: the consumer never sends here anyway.
    analytics::DefaultConsumer consumer("http://127.0.0.1:9/sa", file.path(), kLimit);
    consumer.Dump();
    queued = consumer.queued_count();
    if (queued > kLimit) std::abort();
  }
  // Written back: one line per queued record, none of them holding a line end.
  const std::string written = ReadWhole(file.path());
  size_t lines = 0;
  for (char c : written) lines += c == '\n';
  if (lines != queued || (!written.empty() && written.back() != '\n')) std::abort();
  return 0;
}
