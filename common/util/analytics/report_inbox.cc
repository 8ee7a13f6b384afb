/*
 * Keeps the wrapper's pending calls in one deque under one mutex, with a count of the events among
 * them and a flag telling whether a task to drain them is already posted. Add stores a call,
 * trimming the oldest event and superseded ids, and reports whether the caller must post a task.
 * TakeAll empties everything at once and clears the flag, so the next Add asks for a task again.
 */
#include "common/util/analytics/report_inbox.h"

#include <algorithm>
#include <utility>

namespace analytics {

bool ReportInbox::Add(Kind kind, Call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (kind == Kind::kEvent) {
    // When the inbox is full, the oldest event goes first. Removing it can leave the ids set
    // before it next to those set after it, so those ids are deduplicated.
    if (events_ == max_events_) {
      auto oldest = std::find_if(entries_.begin(), entries_.end(),
                                 [](const Entry& e) { return e.kind == Kind::kEvent; });
      if (oldest != entries_.end()) {
        entries_.erase(oldest);
        --events_;
        DropOverriddenLeadingIds();
      }
    }
    if (events_ < max_events_) {
      entries_.push_back(Entry{kind, std::move(call)});
      ++events_;
    }
  } else {
    if (kind != Kind::kInit) {
      // The same id set since the last event: no event will ever see it.
      for (auto it = entries_.rbegin(); it != entries_.rend() && it->kind != Kind::kEvent; ++it) {
        if (it->kind == kind) {
          entries_.erase(std::next(it).base());
          break;
        }
      }
    }
    entries_.push_back(Entry{kind, std::move(call)});
  }
  if (task_queued_) return false;
  task_queued_ = true;
  return true;
}

void ReportInbox::DropOverriddenLeadingIds() {
  size_t end = 0;
  while (end < entries_.size() && entries_[end].kind != Kind::kEvent) ++end;
  bool seen[3] = {false, false, false};
  // Walking backward keeps the last setting of each id. Erasing at i leaves the indices below it
  // unchanged, so the loop stays valid.
  for (size_t i = end; i-- > 0;) {
    const Kind kind = entries_[i].kind;
    if (kind == Kind::kInit) continue;
    bool& id_seen = seen[static_cast<int>(kind) - static_cast<int>(Kind::kStudentId)];
    if (id_seen) {
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      id_seen = true;
    }
  }
}

std::vector<ReportInbox::Call> ReportInbox::TakeAll(bool* events) {
  std::deque<Entry> taken;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The entries are swapped out under the lock and moved into a vector after it is released, so
    // Adds made while the calls run are not blocked.
    taken.swap(entries_);
    *events = events_ > 0;
    events_ = 0;
    task_queued_ = false;
  }
  std::vector<Call> calls;
  calls.reserve(taken.size());
  for (Entry& entry : taken) calls.push_back(std::move(entry.call));
  return calls;
}

size_t ReportInbox::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace analytics
