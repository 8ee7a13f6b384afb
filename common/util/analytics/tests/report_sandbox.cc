/*
 * Builds and tears down the sandbox the facade tests run in: the constructor points the program
 * folder at a temporary folder holding a written config.json, sets XDG_DATA_HOME and the collector
 * URL variable, and installs a one-adapter list; the destructor undoes each of these. RecordsSince
 * turns the collector's "/sa" request bodies back into JSON batches and flattens their records
 * into ReceivedRecord values, recording test failures for bodies or records of another shape.
 */
#include "common/util/analytics/tests/report_sandbox.h"

#include <gtest/gtest.h>

#include "common/util/analytics/collector_url.h"
#include "common/util/analytics/tests/strict_json.h"
#include "common/util/app_paths.h"
#include "common/util/config.h"
#include "common/util/machine_id.h"

namespace analytics_test {
namespace {

// Set to data_dir_, so the user data folder, and with it the cache folder and the staging file
// under it, lies in the temporary folder.
constexpr char kDataHomeVariable[] = "XDG_DATA_HOME";

// A malformed record still yields an entry, so the counts the tests compare stay the same.
ReceivedRecord ToRecord(const rapidjson::Value& value) {
  ReceivedRecord record;
  if (!value.IsObject() || !value.HasMember("properties") || !value["properties"].IsObject()) {
    ADD_FAILURE() << "record without properties";
    return record;
  }
  record.event = StringOf(value["event"]);
  record.distinct_id = StringOf(value["distinct_id"]);
  for (const auto& member : value["properties"].GetObject()) {
    const std::string key(member.name.GetString(), member.name.GetStringLength());
    if (!member.value.IsString()) ADD_FAILURE() << "property " << key << " is not a string";
    // A non-string value is stored as "" after the failure, keeping the key visible.
    record.properties[key] = member.value.IsString() ? StringOf(member.value) : "";
  }
  return record;
}

}  // namespace

ReportSandbox::ReportSandbox() {
  OverrideExeDir(exe_dir_.path());
  WriteConfig(kSandboxVersion, false);
  // Both variables are held in optionals so the destructor can restore them at a chosen point
  // rather than at member destruction.
  data_home_.emplace(kDataHomeVariable, data_dir_.path());
  url_.emplace(analytics::kCollectorUrlVariable, collector_.url());
  ResetMachineIdForTesting();
  SetAdapterListSourceForTesting([](std::vector<AdapterInfo>* list) {
    AdapterInfo adapter;
    adapter.mac = kSandboxMac;
    list->push_back(adapter);
    return 0;
  });
}

// The environment variables are restored before Config is reset, not later when the members go.
ReportSandbox::~ReportSandbox() {
  SetAdapterListSourceForTesting(nullptr);
  ResetMachineIdForTesting();
  url_.reset();
  data_home_.reset();
  OverrideExeDir("");
  Config::ResetForTesting();
}

void ReportSandbox::WriteConfig(const std::string& version, bool debug) {
  // The version is pasted between quotes without escaping, so it must not contain a quote or a
  // backslash.
  WriteFile(exe_dir_ / "config.json",
            "{\"version\": \"" + version + "\", \"debug\": " + (debug ? "true" : "false") + "}");
  Config::Reload();
}

std::string ReportSandbox::StagingFilePath() const {
  return data_dir_.path() + "/ZUMOVA/Partitions/zumova/Report.dat";
}

// first_request indexes every request, "/sa" or not, so a test can take request_count() before an
// action and read only what followed.
std::vector<ReceivedRecord> ReportSandbox::RecordsSince(size_t first_request) const {
  std::vector<ReceivedRecord> records;
  const std::vector<ReceivedRequest> requests = collector_.requests();
  for (size_t i = first_request; i < requests.size(); ++i) {
    // Requests to other paths, such as the "/elsewhere" a 302 points at, carry no batch.
    if (requests[i].path != "/sa") continue;
    const rapidjson::Document batch = ParseStrictJson(DecodeRequestBody(requests[i].body));
    if (!batch.IsArray()) {
      ADD_FAILURE() << "batch is not an array";
      continue;
    }
    for (const auto& value : batch.GetArray()) records.push_back(ToRecord(value));
  }
  return records;
}

// Records with no "event_id" never match; input order is kept.
std::vector<ReceivedRecord> WithEventId(const std::vector<ReceivedRecord>& records,
                                        const std::string& event_id) {
  std::vector<ReceivedRecord> matching;
  for (const auto& record : records) {
    auto it = record.properties.find("event_id");
    if (it != record.properties.end() && it->second == event_id) matching.push_back(record);
  }
  return matching;
}

}  // namespace analytics_test
