#ifndef COMMON_UTIL_ANALYTICS_JSON_WRITER_H_
#define COMMON_UTIL_ANALYTICS_JSON_WRITER_H_

#include <string>
#include <string_view>

#include "common/util/analytics/property_value.h"

namespace analytics {

// Appends `text` double-quoted. Quote, backslash, \b, \f, \n, \r and \t get
// their short escapes; every other byte below 0x20 becomes \u00XX so that a
// record stays valid JSON whatever a page puts into it. All other bytes are
// copied unchanged.
void AppendJsonString(std::string& out, std::string_view text);

// Appends one property value in its JSON form: a number as "%f", an integer
// in decimal, a string quoted, a list as ["a","b"], a date and time as the
// quoted local time "YYYY-MM-DD hh:mm:ss.mmm", a boolean as true/false.
void AppendJsonValue(std::string& out, const PropertyValue& value);

// Appends {"key":value,...} with the members in byte order of their keys.
// Keys are quoted as they are: they have passed the name check.
void AppendJsonObject(std::string& out, const Properties& properties);

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_JSON_WRITER_H_
