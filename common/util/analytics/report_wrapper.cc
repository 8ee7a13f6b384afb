#include "common/util/analytics/report_wrapper.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/util/analytics/analytics_kit.h"
#include "common/util/analytics/checks.h"
#include "common/util/analytics/report_inbox.h"
#include "common/util/analytics/report_session.h"
#include "common/util/event_loop.h"

namespace {

constexpr char kLoopName[] = "sc_loop";
constexpr int kSerialMode = 2;
// Events waiting for the loop at most: the kit keeps no more records than
// this (the facade's limit) either, dropping the oldest as well.
constexpr size_t kMaxWaitingEvents = 100;
constexpr char kEventSuffix[] = "_onlineclassroom";
constexpr char kPageTriggerEvent[] = "page_trigger_onlineclassroom";

// Touched only by tasks on the loop's one worker, so it needs no lock. Never
// destroyed: the worker may still run when static objects are torn down at
// exit, and the kit must not write its queue to the staging file.
struct ReportState {
  ReportSession session;
  analytics::AnalyticsKit* kit = nullptr;
};

ReportState& State() {
  static ReportState* const state = new ReportState;
  return *state;
}

// Never destroyed, for the same reason as the state.
analytics::ReportInbox& Inbox() {
  static analytics::ReportInbox* const inbox = new analytics::ReportInbox(kMaxWaitingEvents);
  return *inbox;
}

std::mutex g_loop_creation_mutex;
std::atomic<comm::EventLoop*> g_loop{nullptr};

comm::EventLoop* ExistingLoop() { return g_loop.load(std::memory_order_acquire); }

// Null only when the worker thread cannot be started; the call is dropped then
// and a later one tries again.
comm::EventLoop* LoopCreatingIfAbsent() {
  if (comm::EventLoop* loop = ExistingLoop()) return loop;
  std::lock_guard<std::mutex> lock(g_loop_creation_mutex);
  comm::EventLoop* loop = g_loop.load(std::memory_order_relaxed);
  if (loop) return loop;
  try {
    loop = new comm::EventLoop(kLoopName, 1);
  } catch (const std::system_error&) {
    return nullptr;
  }
  g_loop.store(loop, std::memory_order_release);
  return loop;
}

// Tasks taking waiting calls that are queued on the loop, and the most there
// ever were at once.
std::atomic<size_t> g_queued_tasks{0};
std::atomic<size_t> g_peak_queued_tasks{0};

// Runs on the loop: every call that waits, in call order, then one send of
// all that is queued when an event was among them. Calls made during the send
// wait for the next task, which the first of them posted.
void RunWaitingCalls() {
  g_queued_tasks.fetch_sub(1);
  bool events = false;
  for (analytics::ReportInbox::Call& call : Inbox().TakeAll(&events)) call();
  if (events && State().kit) State().kit->Flush();
}

// One task at a time takes the waiting calls. It is posted in mode 2, queued
// behind whatever runs: on this one-worker loop every task runs in the order
// posted, so nothing overtakes a call made earlier.
void Add(comm::EventLoop* loop, analytics::ReportInbox::Kind kind, comm::Task call) {
  if (!loop) return;
  if (!Inbox().Add(kind, std::move(call))) return;
  const size_t queued = g_queued_tasks.fetch_add(1) + 1;
  size_t peak = g_peak_queued_tasks.load();
  while (queued > peak && !g_peak_queued_tasks.compare_exchange_weak(peak, queued)) {
  }
  loop->post(&RunWaitingCalls, kSerialMode);
}

void AddSetting(analytics::ReportInbox::Kind kind, comm::Task call) {
  Add(LoopCreatingIfAbsent(), kind, std::move(call));
}

void AddEvent(comm::Task call) {
  Add(ExistingLoop(), analytics::ReportInbox::Kind::kEvent, std::move(call));
}

// Runs on the loop. Does nothing while the kit is absent; the send follows
// once the waiting calls have all run.
void Track(const std::string& event, const analytics::Properties& properties) {
  if (analytics::AnalyticsKit* kit = State().kit) kit->Track(event, properties);
}

}  // namespace

void ReportInit(ReportInitSettings settings) {
  AddSetting(analytics::ReportInbox::Kind::kInit, [settings = std::move(settings)] {
    ReportState& state = State();
    state.session.device_id = settings.distinct_id;
    state.session.app_build_version = settings.app_build_version;
    state.session.os_name = settings.os_name;
    state.session.os_version = settings.os_version;
    if (!analytics::CheckId(analytics::kDistinctIdName, settings.distinct_id)) return;
    if (state.kit) return;
    analytics::AnalyticsKitSettings kit_settings;
    kit_settings.collector_url = settings.collector_url;
    kit_settings.staging_file_path = settings.staging_file_path;
    kit_settings.max_staged_records = static_cast<size_t>(std::max(settings.max_staged_records, 0));
    kit_settings.distinct_id = settings.distinct_id;
    kit_settings.is_login_id = settings.is_login_id;
    state.kit = analytics::AnalyticsKit::Create(std::move(kit_settings)).release();
  });
}

void ReportSetStudentId(const std::string& id) {
  AddSetting(analytics::ReportInbox::Kind::kStudentId, [id] { State().session.student_id = id; });
}

void ReportSetClassId(const std::string& id) {
  AddSetting(analytics::ReportInbox::Kind::kClassId, [id] { State().session.class_id = id; });
}

void ReportSetRoomId(const std::string& id) {
  AddSetting(analytics::ReportInbox::Kind::kRoomId, [id] { State().session.room_id = id; });
}

void ReportPageTrigger(const std::string& event_id, const std::string& sender) {
  AddEvent([event_id, sender] {
    analytics::Properties properties{{"event_id", event_id}, {"sender", sender}};
    AddCommonProperties(State().session, &properties);
    Track(kPageTriggerEvent, properties);
  });
}

void ReportEvent(const std::string& name, const std::string& sender) {
  AddEvent([name, sender] {
    analytics::Properties properties{{"sender", sender}};
    AddCommonProperties(State().session, &properties);
    Track(name + kEventSuffix, properties);
  });
}

void ReportEventWithProperties(const std::string& name,
                               const std::map<std::string, std::string>& properties) {
  AddEvent([name, properties] {
    analytics::Properties all;
    AddCommonProperties(State().session, &all);
    for (const auto& [key, value] : properties) all[key] = value;
    Track(name + kEventSuffix, all);
  });
}

size_t WaitingReportCallsForTesting() { return Inbox().size(); }

size_t PeakQueuedReportTasksForTesting() { return g_peak_queued_tasks.load(); }

void WaitForReportTasksForTesting() {
  comm::EventLoop* loop = ExistingLoop();
  if (!loop) return;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  loop->post([done] { done->set_value(); }, kSerialMode);
  finished.wait();
}

bool WaitForReportTasks(int max_wait_ms) {
  comm::EventLoop* loop = ExistingLoop();
  if (!loop) return true;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  loop->post([done] { done->set_value(); }, kSerialMode);
  return finished.wait_for(std::chrono::milliseconds(max_wait_ms)) == std::future_status::ready;
}
