/*
 * Formats integers and doubles as text through std::to_chars, which does not depend on the locale;
 * NaN and infinity are written by hand. The format functions return a new string built by the
 * matching append function.
 */
#include "metrics/qoe_record.h"

#include <charconv>
#include <cmath>

namespace qoe {

void appendInt64(std::string& out, int64_t value) {
  char buffer[24];
  // 24 bytes hold the widest int64 text, the 20 characters of -9223372036854775808, so to_chars
  // never runs out of room.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  out.append(buffer, result.ptr);
}

void appendDouble(std::string& out, double value) {
  if (std::isnan(value)) {
    // The sign of a NaN is kept, so a negative NaN prints "-nan".
    out += std::signbit(value) ? "-nan" : "nan";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return;
  }
  // 1e308 in fixed notation with six decimals needs 316 characters.
  char buffer[330];
  // Six decimals always, so 0.5 becomes "0.500000" and 1e-7 becomes "0.000000".
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
  out.append(buffer, result.ptr);
}

std::string formatInt64(int64_t value) {
  std::string out;
  appendInt64(out, value);
  return out;
}

std::string formatDouble(double value) {
  std::string out;
  appendDouble(out, value);
  return out;
}

}  // namespace qoe
