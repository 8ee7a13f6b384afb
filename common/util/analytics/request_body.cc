/*
 * Turns queued record JSON into a form request body. BuildBatch joins the records into a JSON
 * array, GzipCompress gzips it, EncodeBase64ForForm makes the bytes fit a form value, and
 * BuildRequestBody chains the last two after the caller's batch.
 */
#include "common/util/analytics/request_body.h"

#include <glib.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

namespace analytics {
namespace {

// Adding 16 to the window bits makes zlib write a gzip header and trailer instead of a zlib one.
constexpr int kGzipWindowBits = 15 + 16;  // 32 KiB window, gzip wrapper
constexpr int kMemLevel = 8;
constexpr size_t kOutputStep = 32768;

struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace

std::string BuildBatch(const std::vector<std::string>& records) {
  // This is the exact final length, so the string allocates once: two brackets, one comma between
  // each pair of records, then the records. For "a" and "bc" that is 2 + 1 + 3 = 6, giving
  // "[a,bc]"; no records give "[]".
  size_t size = 2 + (records.empty() ? 0 : records.size() - 1);
  for (const auto& r : records) size += r.size();
  std::string batch;
  batch.reserve(size);
  batch.push_back('[');
  for (size_t i = 0; i < records.size(); ++i) {
    if (i > 0) batch.push_back(',');
    batch.append(records[i]);
  }
  batch.push_back(']');
  return batch;
}

std::optional<std::string> GzipCompress(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    std::fputs("deflateInit2 failed while compressing.\n", stderr);
    return std::nullopt;
  }
  std::string out;
  const char* next = data.data();
  size_t left = data.size();
  int ret = Z_OK;
  do {
    // deflate has consumed the previous piece, so the next one is handed over.
    if (stream.avail_in == 0 && left > 0) {
      // avail_in is 32-bit; larger inputs go in pieces.
      const size_t piece = std::min<size_t>(left, UINT_MAX);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(next));
      stream.avail_in = static_cast<uInt>(piece);
      next += piece;
      left -= piece;
    }
    // Z_FINISH is passed only once the last piece has been handed over. Empty input finishes at
    // once and gives a gzip stream with no data.
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    const size_t before = out.size();
    // The output grows by 32 KiB each round and is then cut back to what deflate actually wrote.
    out.resize(before + kOutputStep);
    stream.next_out = reinterpret_cast<Bytef*>(&out[before]);
    stream.avail_out = static_cast<uInt>(kOutputStep);
    ret = deflate(&stream, flush);
    out.resize(before + kOutputStep - stream.avail_out);
  } while (ret == Z_OK || (ret == Z_BUF_ERROR && (left > 0 || stream.avail_in > 0)));
  // The message is read before deflateEnd ends the stream.
  const char* message = stream.msg ? stream.msg : "";
  deflateEnd(&stream);
  if (ret != Z_STREAM_END) {
    std::fprintf(stderr, "Exception during zlib compression: (%d) %s\n", ret, message);
    return std::nullopt;
  }
  return out;
}

std::string EncodeBase64ForForm(std::string_view data) {
  GCharPtr base64(g_base64_encode(reinterpret_cast<const guchar*>(data.data()), data.size()));
  // No reserved characters are allowed and UTF-8 is not kept, so the "+", "/" and "=" of the
  // Base64 become %2B, %2F and %3D.
  GCharPtr escaped(g_uri_escape_string(base64.get(), nullptr, FALSE));
  return std::string(escaped.get());
}

std::optional<std::string> BuildRequestBody(std::string_view batch) {
  auto compressed = GzipCompress(batch);
  if (!compressed) return std::nullopt;
  std::string body = "data_list=";
  body.append(EncodeBase64ForForm(*compressed));
  body.append("&gzip=1");
  return body;
}

}  // namespace analytics
