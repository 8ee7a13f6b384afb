// The ledger of the program's own window.open calls: a request for a new
// browser is named by an ask only for the same page and URL, while the ask
// lives, once; a withdrawn, expired, pushed-out or oversized ask names
// nothing.

#include "libcef/engine/browser/popup_asks.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace cef_engine {
namespace {

using std::chrono::milliseconds;
using Clock = PopupAskLedger::Clock;

constexpr uint64_t kPage = 7;
// A second page id, so the cases can show that asks match per page.
constexpr uint64_t kOtherPage = 8;
// The value stored with an ask and returned by a matching Take; a "#second" suffix later tells two
// asks apart.
const std::string kSchool = "file:///opt/zumova/render/web/index.html";
const std::string kTarget = "http://127.0.0.1:8000/popup?x=1";

TEST(PopupAskLedgerTest, AnAskNamesOnlyTheRequestItWasMadeForOnceWhileItLives) {
  const Clock::time_point t0 = Clock::now();
  const milliseconds life = PopupAskLedger::kLifetime;
  // Each case runs on a fresh ledger: before sets it up, then one Take at t0 + after returns the
  // stored value or nothing.
  struct Case {
    const char* name;
    // What happened before the engine's request came.
    std::function<void(PopupAskLedger&)> before;
    uint64_t page;
    std::string target;
    milliseconds after;  // since t0
    std::optional<std::string> named;
  };
  const auto asked = [&](PopupAskLedger& l) { l.Ask(kPage, 1, kSchool, kTarget, t0); };
  // The lifetime window is half-open: life - 1 ms still matches, while exactly life does not.
  const Case cases[] = {
      {"the same page and URL", asked, kPage, kTarget, milliseconds(5), kSchool},
      {"just before it expires", asked, kPage, kTarget, life - milliseconds(1), kSchool},
      {"expired", asked, kPage, kTarget, life, std::nullopt},
      {"another page", asked, kOtherPage, kTarget, milliseconds(5), std::nullopt},
      {"another URL", asked, kPage, kTarget + "&y", milliseconds(5), std::nullopt},
      {"nothing asked", [](PopupAskLedger&) {}, kPage, kTarget, milliseconds(5), std::nullopt},
      {"spent by an earlier request",
       [&](PopupAskLedger& l) {
         asked(l);
         l.Take(kPage, kTarget, t0);
       },
       kPage, kTarget, milliseconds(5), std::nullopt},
      {"withdrawn: its call returned",
       [&](PopupAskLedger& l) {
         asked(l);
         // Withdraw is keyed by page and the serial given to Ask, so it removes just the ask of
         // that call.
         l.Withdraw(kPage, 1);
       },
       kPage, kTarget, milliseconds(5), std::nullopt},
      {"another call's return withdraws it not",
       [&](PopupAskLedger& l) {
         asked(l);
         // A wrong serial, or the right serial on the wrong page, leaves the ask in place.
         l.Withdraw(kPage, 2);
         l.Withdraw(kOtherPage, 1);
       },
       kPage, kTarget, milliseconds(5), kSchool},
      {"pushed out by later asks of its page",
       [&](PopupAskLedger& l) {
         asked(l);
         // Serials 2 to kPerPage + 1 add kPerPage asks with other URLs to the same page, so serial
         // 1 can only fail to match because the later asks evicted it.
         for (uint64_t serial = 2; serial <= PopupAskLedger::kPerPage + 1; ++serial)
           l.Ask(kPage, serial, kSchool, kTarget + "&n=" + std::to_string(serial), t0);
       },
       kPage, kTarget, milliseconds(5), std::nullopt},
      {"asks of other pages push out none of its",
       [&](PopupAskLedger& l) {
         asked(l);
         // The same number of asks for the identical URL on another page leaves this page's ask
         // alone, so the limit counts per page.
         for (uint64_t serial = 2; serial <= PopupAskLedger::kPerPage + 1; ++serial)
           l.Ask(kOtherPage, serial, kSchool, kTarget, t0);
       },
       kPage, kTarget, milliseconds(5), kSchool},
      {"a URL too long to keep",
       [&](PopupAskLedger& l) {
         // A target kMaxUrlBytes longer than kTarget is over the limit, so even an exact Take
         // finds nothing.
         l.Ask(kPage, 1, kSchool, kTarget + std::string(PopupAskLedger::kMaxUrlBytes, 'a'), t0);
       },
       kPage, kTarget + std::string(PopupAskLedger::kMaxUrlBytes, 'a'), milliseconds(5),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupAskLedger ledger;
    c.before(ledger);
    EXPECT_EQ(ledger.Take(c.page, c.target, t0 + c.after), c.named);
    // Whatever named a request is gone with it.
    if (c.named) {
      // The same Take again returns nothing, so a match consumes the ask it used.
      EXPECT_EQ(ledger.Take(c.page, c.target, t0 + c.after), std::nullopt);
    }
  }
}

TEST(PopupAskLedgerTest, TwoAsksForOneUrlNameTwoRequestsAndExpiredOnesAreDropped) {
  const Clock::time_point t0 = Clock::now();
  PopupAskLedger ledger;
  ledger.Ask(kPage, 1, kSchool, kTarget, t0);
  ledger.Ask(kPage, 2, kSchool + "#second", kTarget, t0);
  // Two live asks for one page and URL are taken in the order they were made, one per request.
  EXPECT_EQ(ledger.Take(kPage, kTarget, t0), kSchool);
  EXPECT_EQ(ledger.Take(kPage, kTarget, t0), kSchool + "#second");
  // Asks whose requests never came do not pile up.
  for (uint64_t page = 1; page <= 100; ++page) ledger.Ask(page, 1, kSchool, kTarget, t0);
  // An ask at t0 + kLifetime finds all 100 earlier asks expired, and size 1 shows they were
  // dropped, not just skipped.
  ledger.Ask(kPage, 3, kSchool, kTarget, t0 + PopupAskLedger::kLifetime);
  EXPECT_EQ(ledger.size(), 1u);
}

}  // namespace
}  // namespace cef_engine
