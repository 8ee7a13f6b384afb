#ifndef COMMON_UTIL_MD5_UTIL_H_
#define COMMON_UTIL_MD5_UTIL_H_

#include <string>

// The MD5 digest of the file's bytes as 32 lower-case hex digits. The file is
// read in 8192-byte blocks (constant memory for any size); "" when it cannot
// be opened, is not a regular file, or the bytes read differ from its size.
std::string FileMd5Hex(const std::string& path);

#endif  // COMMON_UTIL_MD5_UTIL_H_
