#ifndef CEF_LIBCEF_ENGINE_BROWSER_POPUP_ASKS_H_
#define CEF_LIBCEF_ENGINE_BROWSER_POPUP_ASKS_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace cef_engine {

// The window.open calls of the program's own documents that the renderer
// reported and whose request for a new browser has not been matched yet.
// The engine's request names no frame, and a document without a web
// referrer (a local page, a page whose referrer policy sends none) is not
// named by it at all; such a request is the program's own when it asks for
// exactly the URL that one of the program's documents of the same page
// reported just before. The renderer reports the call on the same
// connection, from the same thread, before the engine sends the request, so
// the report comes first; it withdraws it when the call returns, so an ask
// that led to no request (the call named an existing window, or the engine
// refused it) is left for nobody. What is not withdrawn (its renderer ended
// within the call) expires. UI thread.
class PopupAskLedger {
 public:
  using Clock = std::chrono::steady_clock;
  // How long an ask waits for its request. The call's return withdraws it,
  // so this only bounds what a lost withdrawal leaves behind (its renderer
  // ended within the call). On a loaded machine the request has come more
  // than a second after its ask.
  static constexpr std::chrono::milliseconds kLifetime{5000};
  // Asks kept for one page; the oldest goes first. A call returns before the
  // next starts, so a page has one at a time unless withdrawals were lost.
  static constexpr size_t kPerPage = 4;
  // Longer URLs are not kept: their requests go as unnamed ones.
  static constexpr size_t kMaxUrlBytes = 2 * 1024 * 1024;

  // Document `asker` of page `page_id` calls window.open for `target` (the
  // URL resolved against the document); `serial` names this call.
  void Ask(uint64_t page_id, uint64_t serial, std::string asker, std::string target,
           Clock::time_point now);
  // The call `serial` of page `page_id` returned.
  void Withdraw(uint64_t page_id, uint64_t serial);
  // The engine's request of page `page_id` for `target`: the document that
  // asked for it, once; nothing when no live ask matches.
  std::optional<std::string> Take(uint64_t page_id, const std::string& target,
                                  Clock::time_point now);

  size_t size() const { return asks_.size(); }

 private:
  struct Entry {
    uint64_t page_id;
    uint64_t serial;
    std::string asker;
    std::string target;
    Clock::time_point at;
  };
  void DropExpired(Clock::time_point now);

  std::deque<Entry> asks_;  // oldest first
};

}  // namespace cef_engine

#endif  // CEF_LIBCEF_ENGINE_BROWSER_POPUP_ASKS_H_
