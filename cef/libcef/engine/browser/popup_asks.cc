/*
 * Keeps the asks in a deque, oldest first. Ask and Take first prune entries older than kLifetime,
 * Ask evicts a page's oldest entry once that page holds kPerPage, Withdraw removes by page and
 * serial, and Take removes and returns the first match by page and URL.
 */
#include "libcef/engine/browser/popup_asks.h"

#include <algorithm>
#include <utility>

namespace cef_engine {

void PopupAskLedger::DropExpired(Clock::time_point now) {
  asks_.erase(std::remove_if(asks_.begin(), asks_.end(),
                             [now](const Entry& e) { return now - e.at >= kLifetime; }),
              asks_.end());
}

void PopupAskLedger::Ask(uint64_t page_id, uint64_t serial, std::string asker, std::string target,
                         Clock::time_point now) {
  DropExpired(now);
  // Over-long strings are not stored, so their later request finds no match and goes unnamed.
  if (target.size() > kMaxUrlBytes || asker.size() > kMaxUrlBytes) return;
  const auto same_page = [page_id](const Entry& e) { return e.page_id == page_id; };
  if (static_cast<size_t>(std::count_if(asks_.begin(), asks_.end(), same_page)) >= kPerPage) {
    // Because entries are oldest first, find_if hits that page's oldest ask; for example, a fifth
    // ask for one page evicts its first.
    asks_.erase(std::find_if(asks_.begin(), asks_.end(), same_page));
  }
  asks_.push_back({page_id, serial, std::move(asker), std::move(target), now});
}

void PopupAskLedger::Withdraw(uint64_t page_id, uint64_t serial) {
  asks_.erase(
      std::remove_if(asks_.begin(), asks_.end(),
                     [&](const Entry& e) { return e.page_id == page_id && e.serial == serial; }),
      asks_.end());
}

std::optional<std::string> PopupAskLedger::Take(uint64_t page_id, const std::string& target,
                                                Clock::time_point now) {
  DropExpired(now);
  const auto found = std::find_if(asks_.begin(), asks_.end(), [&](const Entry& e) {
    return e.page_id == page_id && e.target == target;
  });
  if (found == asks_.end()) return std::nullopt;
  std::string asker = std::move(found->asker);
  asks_.erase(found);
  return asker;
}

}  // namespace cef_engine
