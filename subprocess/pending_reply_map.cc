/*
 * Stores page callbacks under (message name, request id) in a std::map; the single instance is
 * created on first use and never freed.
 */
#include "subprocess/pending_reply_map.h"
#include "include/wrapper/cef_helpers.h"

void PendingReplyMap::Insert(const std::string& name, int id, Entry entry) {
  // emplace leaves an existing entry in place, so a second insert under the same key is dropped.
  entries_.emplace(Key(name, id), std::move(entry));
}

const PendingReplyMap::Entry* PendingReplyMap::Find(const std::string& name, int id) const {
  auto it = entries_.find(Key(name, id));
  return it == entries_.end() ? nullptr : &it->second;
}

void PendingReplyMap::Erase(const std::string& name, int id) { entries_.erase(Key(name, id)); }

void PendingReplyMap::EraseContext(CefRefPtr<CefV8Context> context) {
  if (!context) return;
  // erase returns the next iterator, so entries can be removed while walking the map; entries
  // without a context are kept.
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.context && it->second.context->IsSame(context))
      it = entries_.erase(it);
    else
      ++it;
  }
}

PendingReplyMap& PendingReplies() {
  CEF_REQUIRE_RENDERER_THREAD();
  static PendingReplyMap* map = new PendingReplyMap();
  return *map;
}
