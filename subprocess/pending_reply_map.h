#ifndef SUBPROCESS_PENDING_REPLY_MAP_H_
#define SUBPROCESS_PENDING_REPLY_MAP_H_

#include <map>
#include <string>
#include <utility>

#include "include/cef_v8.h"

// Page callbacks waiting for the browser's answer to a request, each with the
// script context that was current when the page made the call. Keyed by the
// answer's message name and the request id; ordered by name bytes, then id.
// An entry keeps its context and function alive until it is erased.
// Renderer main thread only (one instance per process: PendingReplies()).
class PendingReplyMap {
 public:
  struct Entry {
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> function;
  };
  using Key = std::pair<std::string, int>;

  // Keeps `entry` under (name, id); a key that is present keeps its entry.
  void Insert(const std::string& name, int id, Entry entry);
  // The entry under (name, id), or null. The pointer is good until the map
  // changes; callers copy what they need before calling into script.
  const Entry* Find(const std::string& name, int id) const;
  // Removes the entry under (name, id), dropping its references.
  void Erase(const std::string& name, int id);
  // Removes every entry kept for `context`.
  void EraseContext(CefRefPtr<CefV8Context> context);

  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  bool Contains(const std::string& name, int id) const { return Find(name, id) != nullptr; }
  void Clear() { entries_.clear(); }

 private:
  std::map<Key, Entry> entries_;
};

// The process's map.
PendingReplyMap& PendingReplies();

#endif  // SUBPROCESS_PENDING_REPLY_MAP_H_
