#ifndef COMMON_UTIL_ANALYTICS_REQUEST_BODY_H_
#define COMMON_UTIL_ANALYTICS_REQUEST_BODY_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace analytics {

// "[" + the records joined by "," + "]".
std::string BuildBatch(const std::vector<std::string>& records);

// gzip (deflate level 9, gzip wrapper, memory level 8, default strategy).
// Returns nothing, with the reason written to standard error, on a zlib
// failure.
std::optional<std::string> GzipCompress(std::string_view data);

// Base64 (standard alphabet, "=" padding) of `data`, then percent-encoded:
// letters, digits and "-._~" stay, every other byte becomes %XX.
std::string EncodeBase64ForForm(std::string_view data);

// "data_list=" + the encoded gzip of `batch` + "&gzip=1"; nothing when the
// compression fails.
std::optional<std::string> BuildRequestBody(std::string_view batch);

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_REQUEST_BODY_H_
