/*
 * Turns an event into one line of JSON. The inputs are checked, and the context's super properties
 * are merged under the event's own. "$time" and "$project" are then lifted out into top-level
 * members, and the members are written by hand in key order with a random track id. The clock and
 * the distinct id come from the caller's context, so the function keeps no state of its own.
 */
#include "common/util/analytics/record_builder.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <random>

#include "common/util/analytics/checks.h"
#include "common/util/analytics/json_writer.h"

namespace analytics {
namespace {

constexpr char kTrackType[] = "track";
constexpr char kTrackSignupType[] = "track_signup";

void AppendMember(std::string& out, const char* key) {
  out.push_back(',');
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

}  // namespace

std::int64_t SystemEpochMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int32_t NextTrackId() {
  std::uint32_t bits = 0;
  ssize_t got;
  do {
    // Flags 0 reads the kernel's urandom pool and blocks only until that pool is initialised; an
    // interrupted call is retried.
    got = getrandom(&bits, sizeof(bits), 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof(bits))) {
    // Kernels without getrandom: the library's device reads the same pool.
    std::random_device device;
    bits = device();
  }
  return static_cast<std::int32_t>(bits);
}

std::optional<std::string> BuildRecord(const RecordContext& context, const std::string& type,
                                       const std::string& event_name,
                                       const std::string& original_id,
                                       const Properties& properties) {
  if (!CheckProperties(properties)) return std::nullopt;
  const bool is_track = type == kTrackType;
  const bool is_signup = type == kTrackSignupType;
  if (is_track && !CheckName(kEventNameName, event_name)) return std::nullopt;
  if (is_signup && !CheckId(kOriginalIdName, original_id)) return std::nullopt;

  Properties merged;
  // Any type containing "track", "track_signup" included, inherits the super properties; other
  // types carry only their own.
  if (type.find(kTrackType) != std::string::npos) merged = *context.super_properties;
  // Later assignment wins, so an event property overrides a super property of the same key.
  for (const auto& [key, value] : properties) merged[key] = value;

  std::int64_t time_ms;
  if (auto it = merged.find("$time"); it != merged.end()) {
    // For event properties, CheckProperties has guaranteed a DateTime. The entry is removed so the
    // instant appears only as the top-level time.
    time_ms = std::get<DateTime>(it->second).epoch_ms;
    merged.erase(it);
  } else {
    time_ms = context.clock();
  }
  std::optional<std::string> project;
  if (auto it = merged.find("$project"); it != merged.end()) {
    project = std::get<std::string>(it->second);
    merged.erase(it);
  }
  // Set after the merge, so it overrides any caller value under that key.
  if (context.is_login_id) merged["$is_login_id"] = true;

  // Members in byte order of their keys.
  std::string out;
  out.reserve(256);
  // The members are written in the byte order of their keys: _track_id, distinct_id, event, lib,
  // original_id, project, properties, time, type.
  out.append("{\"_track_id\":");
  // The int32 is widened, so a negative track id appears as a negative number.
  AppendJsonValue(out, std::int64_t{NextTrackId()});
  AppendMember(out, "distinct_id");
  AppendJsonString(out, context.distinct_id);
  if (is_track || is_signup) {
    AppendMember(out, "event");
    AppendJsonString(out, event_name);
  }
  AppendMember(out, "lib");
  // Fixed text carrying the same "$lib" and "$lib_version" values as the kit's default super
  // properties.
  out.append("{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.1\"}");
  if (is_signup) {
    AppendMember(out, "original_id");
    AppendJsonString(out, original_id);
  }
  if (project) {
    AppendMember(out, "project");
    AppendJsonString(out, *project);
  }
  AppendMember(out, "properties");
  AppendJsonObject(out, merged);
  AppendMember(out, "time");
  AppendJsonValue(out, time_ms);
  AppendMember(out, "type");
  AppendJsonString(out, type);
  out.push_back('}');
  return out;
}

}  // namespace analytics
