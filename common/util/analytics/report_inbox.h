#ifndef COMMON_UTIL_ANALYTICS_REPORT_INBOX_H_
#define COMMON_UTIL_ANALYTICS_REPORT_INBOX_H_

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace analytics {

// The wrapper's calls on their way to the analytics loop, in call order.
//
// A send to a slow or silent collector holds the loop for up to its time-out;
// calls made meanwhile wait here rather than as one loop task each, and the
// next task takes them all, so the loop's queue never holds more than one
// such task and one send follows a whole backlog. What waits here is bounded
// too: past `max_events` events the oldest is dropped (the kit itself keeps
// no more records than that), and an id set twice with no event in between
// keeps only its later value.
class ReportInbox {
 public:
  enum class Kind { kInit, kStudentId, kClassId, kRoomId, kEvent };
  using Call = std::function<void()>;

  explicit ReportInbox(size_t max_events) : max_events_(max_events) {}

  ReportInbox(const ReportInbox&) = delete;
  ReportInbox& operator=(const ReportInbox&) = delete;

  // Adds a call. True when no task is queued to take it: the caller posts
  // one, which calls TakeAll.
  bool Add(Kind kind, Call call);

  // Every waiting call, oldest first; `*events` tells whether one of them is
  // an event. Afterwards the next Add asks for a new task.
  std::vector<Call> TakeAll(bool* events);

  size_t size() const;

 private:
  struct Entry {
    Kind kind;
    Call call;
  };

  // After the oldest event is dropped, the ids set before it and those set
  // after it wait together with no event between them: keeps only the last
  // of each there. Callers hold mutex_.
  void DropOverriddenLeadingIds();

  mutable std::mutex mutex_;
  const size_t max_events_;
  std::deque<Entry> entries_;  // guarded by mutex_
  size_t events_ = 0;  // guarded by mutex_
  bool task_queued_ = false;  // guarded by mutex_
};

}  // namespace analytics

#endif  // COMMON_UTIL_ANALYTICS_REPORT_INBOX_H_
