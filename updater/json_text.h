#ifndef UPDATER_JSON_TEXT_H_
#define UPDATER_JSON_TEXT_H_

#include <json/json.h>

#include <string>

namespace helper {

// Parses `text` with the JSON reader's default settings. A parse error is not
// reported: the members read before it stay in `*root`. A root that is not
// an object becomes an empty object, so member lookups never throw.
void ParseJsonObject(const std::string& text, Json::Value* root);

// The member as text; "" when it is missing or not a string.
std::string StringMember(const Json::Value& object, const char* key);
// The member as an integer; 0 when it is missing, not a number or out of range.
// Both return the empty value when `object` is not an object.
int IntMember(const Json::Value& object, const char* key);

// The default styled writer's text: keys in ascending order, one member per
// line, tab indents, " : ", no final line feed.
std::string WriteStyledJson(const Json::Value& value);

}  // namespace helper

#endif  // UPDATER_JSON_TEXT_H_
