#include "libcef/engine/browser/session_cookie_keeper.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

#include "include/base/cef_logging.h"
#include "include/wrapper/cef_helpers.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/task/task_internal.h"

namespace cef_engine {
namespace {

// Restores in progress and the work waiting for them; UI thread only.
struct RestoreGate {
  int restoring = 0;
  std::vector<std::function<void()>> waiting;
};

RestoreGate& Gate() {
  static RestoreGate* const gate = new RestoreGate;
  return *gate;
}

// The open keepers; UI thread only.
std::vector<SessionCookieKeeper*>& OpenKeepers() {
  static std::vector<SessionCookieKeeper*>* const keepers = new std::vector<SessionCookieKeeper*>;
  return *keepers;
}

// The keeper an engine call answers to, while it exists.
using WeakKeeper = std::weak_ptr<SessionCookieKeeper>;

const char* SameSiteText(SoupSameSitePolicy policy) {
  switch (policy) {
    case SOUP_SAME_SITE_POLICY_NONE:
      return "None";
    case SOUP_SAME_SITE_POLICY_STRICT:
      return "Strict";
    case SOUP_SAME_SITE_POLICY_LAX:
      break;
  }
  return "Lax";
}

SoupSameSitePolicy SameSitePolicy(const std::string& text) {
  if (text == "None") return SOUP_SAME_SITE_POLICY_NONE;
  if (text == "Strict") return SOUP_SAME_SITE_POLICY_STRICT;
  return SOUP_SAME_SITE_POLICY_LAX;
}

// Without an expiry: the engine keeps it as a session cookie.
SoupCookie* ToSoupSessionCookie(const SessionCookie& cookie) {
  SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(),
                                     cookie.domain.c_str(), cookie.path.c_str(), -1);
  soup_cookie_set_secure(soup, cookie.secure);
  soup_cookie_set_http_only(soup, cookie.http_only);
  soup_cookie_set_same_site_policy(soup, SameSitePolicy(cookie.same_site));
  return soup;
}

SessionCookie FromSoupSessionCookie(SoupCookie* soup) {
  SessionCookie cookie;
  cookie.name = soup_cookie_get_name(soup);
  cookie.value = soup_cookie_get_value(soup);
  cookie.domain = soup_cookie_get_domain(soup);
  cookie.path = soup_cookie_get_path(soup);
  cookie.secure = soup_cookie_get_secure(soup);
  cookie.http_only = soup_cookie_get_http_only(soup);
  cookie.same_site = SameSiteText(soup_cookie_get_same_site_policy(soup));
  return cookie;
}

std::vector<SessionCookie> SessionCookiesOf(GList* cookies) {
  std::vector<SessionCookie> session;
  for (GList* l = cookies; l; l = l->next) {
    auto* cookie = static_cast<SoupCookie*>(l->data);
    if (!soup_cookie_get_expires(cookie)) session.push_back(FromSoupSessionCookie(cookie));
  }
  return session;
}

// What makes two cookies the same cookie in a jar.
using CookieKey = std::tuple<std::string, std::string, std::string>;

// Reads every cookie of the jar; `then` gets the list (freed after) and
// whether the read worked, while the keeper exists.
void ReadJar(WebKitCookieManager* manager, const WeakKeeper& keeper,
             void (SessionCookieKeeper::*then)(GList*, bool), bool quiet = false) {
  struct Read {
    WeakKeeper keeper;
    void (SessionCookieKeeper::*then)(GList*, bool);
    bool quiet;
  };
  webkit_cookie_manager_get_all_cookies(
      manager, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Read> read(static_cast<Read*>(data));
        GError* error = nullptr;
        GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                      result, &error);
        if (error) {
          if (!read->quiet) LOG(WARNING) << "session cookies cannot be read: " << error->message;
          g_error_free(error);
        }
        if (std::shared_ptr<SessionCookieKeeper> k = read->keeper.lock()) {
          ((*k).*(read->then))(cookies, error == nullptr);
        }
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
      },
      new Read{keeper, then, quiet});
}

}  // namespace

void RunAfterSessionCookiesRestored(std::function<void()> work) {
  CEF_REQUIRE_UI_THREAD();
  // The engine may have seen its network process end before the loop told
  // a keeper: then a restore is due already.
  const std::vector<SessionCookieKeeper*> keepers = OpenKeepers();
  for (SessionCookieKeeper* keeper : keepers) keeper->CheckNetworkProcess();
  if (Gate().restoring > 0) {
    Gate().waiting.push_back(std::move(work));
    return;
  }
  work();
}

void SessionCookiesMayHaveChanged() {
  CEF_REQUIRE_UI_THREAD();
  // A keeper told may close another; each is looked up again.
  const std::vector<SessionCookieKeeper*> keepers = OpenKeepers();
  for (SessionCookieKeeper* keeper : keepers) {
    const std::vector<SessionCookieKeeper*>& open = OpenKeepers();
    if (std::find(open.begin(), open.end(), keeper) != open.end()) keeper->CookiesMayHaveChanged();
  }
}

void SessionCookieKeeper::Timer::Start(unsigned ms, std::function<void()> fire) {
  Stop();
  fire_ = std::move(fire);
  source_ = g_timeout_add(ms, &Timer::OnFire, this);
}

void SessionCookieKeeper::Timer::Stop() {
  if (source_) g_source_remove(source_);
  source_ = 0;
}

gboolean SessionCookieKeeper::Timer::OnFire(gpointer self) {
  CEF_REQUIRE_UI_THREAD();
  auto* timer = static_cast<Timer*>(self);
  timer->source_ = 0;
  // The call may start the timer again.
  std::function<void()> fire = std::move(timer->fire_);
  fire();
  return G_SOURCE_REMOVE;
}

std::shared_ptr<SessionCookieKeeper> SessionCookieKeeper::Open(WebKitCookieManager* manager,
                                                               const std::string& file) {
  CEF_REQUIRE_UI_THREAD();
  std::shared_ptr<SessionCookieKeeper> keeper(new SessionCookieKeeper(manager, file));
  // Files a kill left behind may hold cookies deleted since.
  RemoveSessionCookieLeftovers(file);
  keeper->known_ = ReadSessionCookieFile(file);
  keeper->written_ = keeper->known_;
  keeper->changed_handler_ =
      ConnectEngineSignal<&SessionCookieKeeper::OnChanged>(manager, "changed", keeper.get());
  OpenKeepers().push_back(keeper.get());
  keeper->On(keeper->known_.empty() ? KeeperEvent::kOpenedEmpty : KeeperEvent::kOpenedWithSaved);
  return keeper;
}

SessionCookieKeeper::SessionCookieKeeper(WebKitCookieManager* manager, const std::string& file)
    : manager_(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))),
      file_(file),
      watch_([this] { On(KeeperEvent::kProcessEnded); }) {}

SessionCookieKeeper::~SessionCookieKeeper() {
  CEF_REQUIRE_UI_THREAD();
  std::vector<SessionCookieKeeper*>& open = OpenKeepers();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  if (changed_handler_) g_signal_handler_disconnect(manager_, changed_handler_);
  save_delay_.Stop();
  compare_timer_.Stop();
  find_timer_.Stop();
  g_object_unref(manager_);
  On(KeeperEvent::kClosing);
  // Answers on their way find no keeper; those waiting for them are told now.
  for (auto& done : read_.waiting) done();
  for (auto& done : waiting_for_save_) done();
}

void SessionCookieKeeper::On(KeeperEvent event) {
  const KeeperStep step = DecideKeeperStep(state_, event);
  state_ = step.next;
  const KeeperActions a = step.actions;
  // Work that may call back into the keeper runs once the step is done.
  std::vector<std::function<void()>> then;
  if (Has(a, KeeperAction::kHoldGate)) HoldGate();
  if (Has(a, KeeperAction::kTellProcessEnded)) {
    LOG(WARNING) << "the engine's network process ended: its session cookies are put back";
  }
  if (Has(a, KeeperAction::kStopSaveDelay)) save_delay_.Stop();
  if (Has(a, KeeperAction::kStartSaveDelay)) {
    save_delay_.Start(kSaveDelayMs, [this] {
      compare_delay_ms_ = kCompareFirstMs;
      On(KeeperEvent::kSaveDelayOver);
    });
  }
  if (Has(a, KeeperAction::kFind)) Find();
  if (Has(a, KeeperAction::kSendSavedCookies)) SendSavedCookies();
  if (Has(a, KeeperAction::kPauseThenFind)) PauseThenFind();
  if (Has(a, KeeperAction::kRestore)) Restore();
  if (Has(a, KeeperAction::kDropAnswer)) DropAnswer();
  if (Has(a, KeeperAction::kWriteFile)) WriteFile(true, &then);
  if (Has(a, KeeperAction::kWriteFileIfChanged)) WriteFile(false, &then);
  if (Has(a, KeeperAction::kRestoreEnded)) {
    compare_delay_ms_ = kCompareFirstMs;
    replaced_newer_.clear();
  }
  if (Has(a, KeeperAction::kTellRestoredInNewProcess)) {
    LOG(INFO) << "session cookies are back in the engine's new network process";
  }
  if (Has(a, KeeperAction::kOpenGate)) OpenGate(&then);
  if (Has(a, KeeperAction::kReadJar)) ReadForSave();
  if (Has(a, KeeperAction::kStartCompareTimer)) {
    compare_timer_.Start(compare_delay_ms_, [this] { On(KeeperEvent::kCompareDue); });
  }
  for (auto& work : then) work();
}

void SessionCookieKeeper::HoldGate() { ++Gate().restoring; }

void SessionCookieKeeper::OpenGate(std::vector<std::function<void()>>* then) {
  RestoreGate& gate = Gate();
  if (--gate.restoring > 0) return;
  for (auto& work : gate.waiting) then->push_back(std::move(work));
  gate.waiting.clear();
}

void SessionCookieKeeper::Find() {
  // A read of the jar while no network process runs answers an empty jar
  // without starting one, and the cookie file would load only after the
  // restore's adds. Asking for the accept policy starts the process; right
  // after an end the engine may answer it for the ended one instead.
  webkit_cookie_manager_get_accept_policy(
      manager_, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakKeeper> weak(static_cast<WeakKeeper*>(data));
        GError* error = nullptr;
        webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                       &error);
        if (error) g_error_free(error);
        if (std::shared_ptr<SessionCookieKeeper> keeper = weak->lock()) keeper->OnEngineAnswered();
      },
      new WeakKeeper(weak_from_this()));
}

void SessionCookieKeeper::SendSavedCookies() {
  if (known_.empty()) return;
  // Right after an end the engine may still send these to the process that
  // ended, which drops them; the restore that follows makes sure.
  ReadJar(manager_, weak_from_this(), &SessionCookieKeeper::OnReadBeforeSentCookies, true);
  for (const SessionCookie& cookie : known_) {
    SoupCookie* soup = ToSoupSessionCookie(cookie);
    webkit_cookie_manager_add_cookie(
        manager_, soup, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        },
        nullptr);
    soup_cookie_free(soup);
  }
}

void SessionCookieKeeper::OnReadBeforeSentCookies(GList* cookies, bool ok) {
  CEF_REQUIRE_UI_THREAD();
  if (!ok) return;
  // A new network process holds no session cookie of the one that ended:
  // what it held of the sent ones under the same name, domain and path the
  // engine set since, and is newer than what was saved.
  for (GList* l = cookies; l; l = l->next) {
    auto* engine = static_cast<SoupCookie*>(l->data);
    const CookieKey key(soup_cookie_get_name(engine), soup_cookie_get_domain(engine),
                        soup_cookie_get_path(engine));
    auto saved = std::find_if(known_.begin(), known_.end(), [&key](const SessionCookie& c) {
      return CookieKey(c.name, c.domain, c.path) == key;
    });
    if (saved == known_.end()) continue;
    if (soup_cookie_get_expires(engine)) {
      known_.erase(saved);
    } else {
      *saved = FromSoupSessionCookie(engine);
    }
    replaced_newer_.emplace_back(soup_cookie_copy(engine));
  }
}

void SessionCookieKeeper::OnEngineAnswered() {
  CEF_REQUIRE_UI_THREAD();
  if (watch_.WatchRunning()) {
    LOG(INFO) << "session cookies go back into the engine's network process";
    find_delay_ms_ = kFindFirstMs;
    On(KeeperEvent::kProcessFound);
  } else {
    On(KeeperEvent::kNoneFound);
  }
}

void SessionCookieKeeper::PauseThenFind() {
  if (find_delay_ms_ < kFindMaxMs && find_delay_ms_ * 2 >= kFindMaxMs) {
    LOG(WARNING) << "the engine's network process is not found yet: session cookies are not "
                    "saved until it is";
  }
  find_timer_.Start(find_delay_ms_, [this] { On(KeeperEvent::kFindAgain); });
  find_delay_ms_ = std::min(find_delay_ms_ * 2, kFindMaxMs);
}

void SessionCookieKeeper::Restore() {
  ReadJar(manager_, weak_from_this(), &SessionCookieKeeper::OnRestoreRead);
}

void SessionCookieKeeper::CheckProcess() {
  if (watch_.Ended()) On(KeeperEvent::kProcessEnded);
}

void SessionCookieKeeper::CheckNetworkProcess() {
  CEF_REQUIRE_UI_THREAD();
  CheckProcess();
}

void SessionCookieKeeper::OnRestoreRead(GList* cookies, bool ok) {
  CEF_REQUIRE_UI_THREAD();
  if (watch_.Ended()) {
    // Read from a jar that is gone: the state machine looks for the next.
    On(KeeperEvent::kProcessEnded);
    On(KeeperEvent::kRestored);
    return;
  }
  // Without a read the jar's cookies are not known: none is put back over
  // a newer one, and nothing is saved until a read works.
  if (!ok) {
    On(KeeperEvent::kRestoreFailed);
    return;
  }
  std::set<CookieKey> held;
  for (GList* l = cookies; l; l = l->next) {
    auto* c = static_cast<SoupCookie*>(l->data);
    held.emplace(soup_cookie_get_name(c), soup_cookie_get_domain(c), soup_cookie_get_path(c));
  }
  std::vector<SessionCookie> missing;
  for (const SessionCookie& c : known_) {
    if (!held.count(CookieKey(c.name, c.domain, c.path))) missing.push_back(c);
  }
  // Newer cookies of the engine that saved ones sent along replaced go back
  // too, whatever the jar holds under their names now.
  std::vector<SoupCookie*> adds;
  for (const SessionCookie& cookie : missing) adds.push_back(ToSoupSessionCookie(cookie));
  for (const auto& newer : replaced_newer_) adds.push_back(soup_cookie_copy(newer.get()));
  if (adds.empty()) {
    On(KeeperEvent::kRestored);
    return;
  }
  adds_left_ = adds.size();
  for (SoupCookie* soup : adds) {
    webkit_cookie_manager_add_cookie(
        manager_, soup, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<WeakKeeper> weak(static_cast<WeakKeeper*>(data));
          GError* error = nullptr;
          if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                       &error)) {
            LOG(WARNING) << "a session cookie cannot be put back"
                         << (error ? std::string(": ") + error->message : std::string());
          }
          if (error) g_error_free(error);
          if (std::shared_ptr<SessionCookieKeeper> keeper = weak->lock()) keeper->OnRestoreAdded();
        },
        new WeakKeeper(weak_from_this()));
    soup_cookie_free(soup);
  }
}

void SessionCookieKeeper::OnRestoreAdded() {
  CEF_REQUIRE_UI_THREAD();
  if (--adds_left_ > 0) return;
  // Added to a jar that is gone: the state machine puts them into the new
  // one.
  CheckProcess();
  On(KeeperEvent::kRestored);
}

void SessionCookieKeeper::OnChanged(WebKitCookieManager*, gpointer self) {
  CEF_REQUIRE_UI_THREAD();
  static_cast<SessionCookieKeeper*>(self)->On(KeeperEvent::kChangeReported);
}

void SessionCookieKeeper::CookiesMayHaveChanged() {
  CEF_REQUIRE_UI_THREAD();
  On(KeeperEvent::kMaybeChanged);
}

void SessionCookieKeeper::Save(std::function<void()> done) {
  CEF_REQUIRE_UI_THREAD();
  // A read on its way may have left before the change being saved: this
  // save waits for a read of its own.
  if (done) waiting_for_save_.push_back(std::move(done));
  On(KeeperEvent::kSaveAsked);
}

void SessionCookieKeeper::ReadForSave() {
  compare_timer_.Stop();
  read_.sequence = ++sequence_;
  read_.waiting.swap(waiting_for_save_);
  ReadJar(manager_, weak_from_this(), &SessionCookieKeeper::OnSaveRead);
}

void SessionCookieKeeper::OnSaveRead(GList* cookies, bool ok) {
  CEF_REQUIRE_UI_THREAD();
  CheckProcess();
  const JarAnswer answer{cookies, ok};
  answer_ = &answer;
  On(KeeperEvent::kJarRead);
  answer_ = nullptr;
}

void SessionCookieKeeper::DropAnswer() {
  // From a process that ended, or already from a new one that has not had
  // the session cookies back: those waiting wait for the next read.
  JarRead read = std::move(read_);
  read_ = JarRead();
  waiting_for_save_.insert(waiting_for_save_.begin(), std::make_move_iterator(read.waiting.begin()),
                           std::make_move_iterator(read.waiting.end()));
}

void SessionCookieKeeper::WriteFile(bool always, std::vector<std::function<void()>>* then) {
  JarRead read = std::move(read_);
  read_ = JarRead();
  bool changed = false;
  // A failed read leaves the last good file in place.
  if (answer_ && answer_->ok) {
    std::vector<SessionCookie> session = SessionCookiesOf(answer_->cookies);
    changed = session != written_;
    if (always || changed) {
      if (WriteSessionCookieFile(file_, session)) written_ = session;
    }
    // Deletions asked for after the read left are not in it; those before
    // are.
    std::vector<Forgotten> later;
    for (Forgotten& f : forgotten_) {
      if (f.sequence < read.sequence) continue;
      RemoveSelected(f.selected, &session);
      later.push_back(std::move(f));
    }
    forgotten_.swap(later);
    known_ = std::move(session);
  }
  // Without change reports: compared again soon after a change, ever later
  // while nothing changes.
  compare_delay_ms_ = changed ? kCompareFirstMs : std::min(compare_delay_ms_ * 2, kCompareMaxMs);
  for (auto& done : read.waiting) then->push_back(std::move(done));
}

void SessionCookieKeeper::Forget(std::function<bool(const SessionCookie&)> selected) {
  CEF_REQUIRE_UI_THREAD();
  RemoveSelected(selected, &known_);
  // A read on its way may have left before the deletion.
  forgotten_.push_back({++sequence_, std::move(selected)});
}

void SessionCookieKeeper::RemoveSelected(const std::function<bool(const SessionCookie&)>& selected,
                                         std::vector<SessionCookie>* cookies) {
  std::vector<SessionCookie> kept;
  for (SessionCookie& cookie : *cookies) {
    if (!selected(cookie)) kept.push_back(std::move(cookie));
  }
  cookies->swap(kept);
}

bool SessionCookieKeeper::SaveAndWait(int64_t max_wait_ms) {
  CEF_REQUIRE_UI_THREAD();
  auto written = std::make_shared<bool>(false);
  Save([written] { *written = true; });
  return cef_task_internal::RunUiUntil([written] { return *written; }, max_wait_ms);
}

}  // namespace cef_engine
