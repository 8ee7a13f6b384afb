/*
 * Writes record JSON by appending to the caller's string. Strings get escapes for quote, backslash
 * and control bytes; property values are written according to their variant alternative; property
 * maps become objects in map order. Numbers are formatted independently of the process locale, and
 * date-times as local wall-clock text with milliseconds.
 */
#include "common/util/analytics/json_writer.h"

#include <glib.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace analytics {
namespace {

// Keys are written without escaping. Only names that passed CheckName reach this function, and
// those hold no byte that needs an escape.
void AppendQuotedKey(std::string& out, const std::string& key) {
  out.push_back('"');
  out.append(key);
  out.push_back('"');
}

void AppendDateTime(std::string& out, const DateTime& value) {
  std::int64_t seconds = value.epoch_ms / 1000;
  std::int64_t millis = value.epoch_ms % 1000;
  // C++ division truncates toward zero. So -1 ms gives 0 seconds and -1 millis, corrected here to
  // -1 s and 999 ms.
  if (millis < 0) {  // floor division for times before 1970
    millis += 1000;
    seconds -= 1;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // Uses the machine's time zone, so the same instant prints differently in other zones.
  // localtime_r avoids the shared buffer that localtime uses.
  localtime_r(&t, &local);
  char buf[64];
  std::snprintf(buf, sizeof(buf), "\"%04d-%02d-%02d %02d:%02d:%02d.%03d\"", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis));
  out.append(buf);
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Reserves only the unescaped size; escapes may still grow the string.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  for (char c : text) {
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0x0f]);
        } else {
          out.push_back(c);
        }
      }
    }
  }
  out.push_back('"');
}

void AppendJsonValue(std::string& out, const PropertyValue& value) {
  if (const auto* number = std::get_if<double>(&value)) {
    // The C library's "%f" follows the process locale (a decimal comma under
    // some of them); the GLib form always writes a point.
    char buf[G_ASCII_DTOSTR_BUF_SIZE + 320];
    out.append(g_ascii_formatd(buf, sizeof(buf), "%f", *number));
  } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%" PRId64, *integer);
    out.append(buf);
  } else if (const auto* text = std::get_if<std::string>(&value)) {
    AppendJsonString(out, *text);
  } else if (const auto* list = std::get_if<std::vector<std::string>>(&value)) {
    out.push_back('[');
    for (size_t i = 0; i < list->size(); ++i) {
      if (i > 0) out.push_back(',');
      AppendJsonString(out, (*list)[i]);
    }
    out.push_back(']');
  } else if (const auto* date = std::get_if<DateTime>(&value)) {
    AppendDateTime(out, *date);
  } else {
    // bool is the only alternative left, so std::get cannot throw here.
    out.append(std::get<bool>(value) ? "true" : "false");
  }
}

void AppendJsonObject(std::string& out, const Properties& properties) {
  out.push_back('{');
  bool first = true;
  for (const auto& [key, value] : properties) {
    if (!first) out.push_back(',');
    first = false;
    AppendQuotedKey(out, key);
    out.push_back(':');
    AppendJsonValue(out, value);
  }
  out.push_back('}');
}

}  // namespace analytics
