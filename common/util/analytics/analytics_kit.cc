/*
 * Builds a kit by validating the distinct id, filling in a wall clock when none was given, and
 * announcing the consumer's settings on standard output. Track then packs each event into a
 * "track" record through BuildRecord, using the kit's fixed super properties, id and clock, and
 * queues it on the consumer.
 */
#include "common/util/analytics/analytics_kit.h"

#include <cstdio>

#include "common/util/analytics/checks.h"

namespace analytics {
namespace {

constexpr char kTrackType[] = "track";

// Merged into every "track" record's properties; an event's own properties override these keys.
Properties InitialSuperProperties() {
  return Properties{{"$lib", std::string("cpp")}, {"$lib_version", std::string("0.1")}};
}

void PrintStartupLine(const std::string& value) {
  std::printf("~~~~~~~~~~~~~~~~~~~~~~~~~~%s\n", value.c_str());
}

}  // namespace

std::unique_ptr<AnalyticsKit> AnalyticsKit::Create(AnalyticsKitSettings settings) {
  if (!CheckId(kDistinctIdName, settings.distinct_id)) return nullptr;
  // An empty std::function would throw bad_function_call when BuildRecord reads the time, so the
  // default is restored here.
  if (!settings.clock) settings.clock = SystemEpochMs;
  std::unique_ptr<AnalyticsKit> kit(new AnalyticsKit(std::move(settings)));
  std::printf("DefaultConsumer\n");
  PrintStartupLine(kit->consumer_.collector_url());
  PrintStartupLine(kit->consumer_.staging_file_path());
  PrintStartupLine(kit->distinct_id_);
  std::fflush(stdout);
  return kit;
}

AnalyticsKit::AnalyticsKit(AnalyticsKitSettings settings)
    : super_properties_(InitialSuperProperties()),
      distinct_id_(std::move(settings.distinct_id)),
      is_login_id_(settings.is_login_id),
      clock_(std::move(settings.clock)),
      consumer_(std::move(settings.collector_url), std::move(settings.staging_file_path),
                settings.max_staged_records, settings.send_timeout) {}

bool AnalyticsKit::Track(const std::string& event_name, const Properties& properties) {
  RecordContext context;
  context.super_properties = &super_properties_;
  context.distinct_id = distinct_id_;
  context.is_login_id = is_login_id_;
  context.clock = clock_;
  // The original id is left empty; BuildRecord checks it only for "track_signup".
  auto record = BuildRecord(context, kTrackType, event_name, std::string(), properties);
  if (!record) return false;
  consumer_.Send(std::move(*record));
  return true;
}

}  // namespace analytics
