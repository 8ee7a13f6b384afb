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
             void (SessionCookieKeeper::*then)(GList*, bool)) {
  struct Read {
    WeakKeeper keeper;
    void (SessionCookieKeeper::*then)(GList*, bool);
  };
  webkit_cookie_manager_get_all_cookies(
      manager, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Read> read(static_cast<Read*>(data));
        GError* error = nullptr;
        GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source),
                                                                      result, &error);
        if (error) {
          LOG(WARNING) << "session cookies cannot be read: " << error->message;
          g_error_free(error);
        }
        if (std::shared_ptr<SessionCookieKeeper> k = read->keeper.lock()) {
          ((*k).*(read->then))(cookies, error == nullptr);
        }
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
      },
      new Read{keeper, then});
}

}  // namespace

void RunAfterSessionCookiesRestored(std::function<void()> work) {
  CEF_REQUIRE_UI_THREAD();
  if (Gate().restoring > 0) {
    Gate().waiting.push_back(std::move(work));
    return;
  }
  work();
}

std::shared_ptr<SessionCookieKeeper> SessionCookieKeeper::Open(WebKitCookieManager* manager,
                                                               const std::string& file) {
  CEF_REQUIRE_UI_THREAD();
  std::shared_ptr<SessionCookieKeeper> keeper(new SessionCookieKeeper(manager, file));
  // Files a kill left behind may hold cookies deleted since.
  RemoveSessionCookieLeftovers(file);
  keeper->known_ = ReadSessionCookieFile(file);
  keeper->written_ = keeper->known_;
  if (!keeper->known_.empty()) {
    ++Gate().restoring;
    keeper->holds_gate_ = true;
  }
  keeper->changed_handler_ =
      ConnectEngineSignal<&SessionCookieKeeper::OnChanged>(manager, "changed", keeper.get());
  // Also when nothing is saved: the network process to watch is found.
  keeper->Find();
  return keeper;
}

SessionCookieKeeper::SessionCookieKeeper(WebKitCookieManager* manager, const std::string& file)
    : manager_(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))),
      file_(file),
      watch_([this] { ProcessEnded(); }) {}

SessionCookieKeeper::~SessionCookieKeeper() {
  if (changed_handler_) g_signal_handler_disconnect(manager_, changed_handler_);
  for (guint timer : {save_timer_, compare_timer_, find_timer_}) {
    if (timer) g_source_remove(timer);
  }
  g_object_unref(manager_);
  EndGate();
  // Answers on their way find no keeper; those waiting for them are told now.
  for (auto& done : read_.waiting) done();
  for (auto& done : waiting_for_save_) done();
}

void SessionCookieKeeper::EndGate() {
  if (!holds_gate_) return;
  holds_gate_ = false;
  RestoreGate& gate = Gate();
  if (--gate.restoring > 0) return;
  std::vector<std::function<void()>> waiting;
  waiting.swap(gate.waiting);
  for (auto& work : waiting) work();
}

KeeperAction SessionCookieKeeper::On(KeeperEvent event) {
  const KeeperState before = state_;
  const KeeperStep step = DecideKeeperStep(state_, event);
  state_ = step.next;
  switch (step.action) {
    case KeeperAction::kFind:
      Find();
      break;
    case KeeperAction::kPauseThenFind:
      PauseThenFind();
      break;
    case KeeperAction::kRestore:
      Restore();
      break;
    case KeeperAction::kReadJar:
      ReadForSave();
      break;
    case KeeperAction::kDropAnswer:
      // The caller gives back what the answer was for; the new process is
      // looked for at once.
      Find();
      break;
    case KeeperAction::kWriteFile:
    case KeeperAction::kNone:
      break;
  }
  if (before == KeeperState::kRestoring && state_ == KeeperState::kReady) Restored();
  if (state_ == KeeperState::kReady && wanted_ != Wanted::kNothing) On(KeeperEvent::kSaveDue);
  return step.action;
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

void SessionCookieKeeper::OnEngineAnswered() {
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
  find_timer_ = g_timeout_add(find_delay_ms_, &SessionCookieKeeper::OnFindTimer, this);
  find_delay_ms_ = std::min(find_delay_ms_ * 2, kFindMaxMs);
}

gboolean SessionCookieKeeper::OnFindTimer(gpointer self) {
  CEF_REQUIRE_UI_THREAD();
  auto* keeper = static_cast<SessionCookieKeeper*>(self);
  keeper->find_timer_ = 0;
  keeper->On(KeeperEvent::kFindAgain);
  return G_SOURCE_REMOVE;
}

void SessionCookieKeeper::Restore() {
  ReadJar(manager_, weak_from_this(), &SessionCookieKeeper::OnRestoreRead);
}

void SessionCookieKeeper::CheckProcess() {
  if ((state_ == KeeperState::kRestoring || state_ == KeeperState::kSaving) && watch_.Ended()) {
    ProcessEnded();
  }
}

void SessionCookieKeeper::ProcessEnded() {
  LOG(WARNING) << "the engine's network process ended: its session cookies are put back";
  reports_lost_ = true;
  On(KeeperEvent::kProcessEnded);
}

void SessionCookieKeeper::OnRestoreRead(GList* cookies, bool ok) {
  CheckProcess();
  if (state_ == KeeperState::kLost) {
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
  if (missing.empty()) {
    On(KeeperEvent::kRestored);
    return;
  }
  adds_left_ = missing.size();
  for (const SessionCookie& cookie : missing) {
    SoupCookie* soup = ToSoupSessionCookie(cookie);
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
  if (--adds_left_ > 0) return;
  // Added to a jar that is gone: the state machine puts them into the new
  // one.
  CheckProcess();
  On(KeeperEvent::kRestored);
}

void SessionCookieKeeper::Restored() {
  EndGate();
  if (reports_lost_) LOG(INFO) << "session cookies are back in the engine's new network process";
  // The file follows the jar as it is now (a saved cookie that gave way to
  // the engine's newer one leaves it); changes made in the new process are
  // not reported.
  if (!known_.empty() || reports_lost_) wanted_ = std::max(wanted_, Wanted::kCompare);
  compare_delay_ms_ = kCompareFirstMs;
}

void SessionCookieKeeper::OnChanged(WebKitCookieManager*, gpointer self) {
  CEF_REQUIRE_UI_THREAD();
  static_cast<SessionCookieKeeper*>(self)->SaveSoon();
}

void SessionCookieKeeper::CookiesUsed() {
  // Until a network process ends the engine reports each change itself.
  if (reports_lost_) SaveSoon();
}

void SessionCookieKeeper::SaveSoon() {
  if (save_timer_) return;
  save_timer_ = g_timeout_add(kSaveDelayMs, &SessionCookieKeeper::OnSaveTimer, this);
}

gboolean SessionCookieKeeper::OnSaveTimer(gpointer self) {
  CEF_REQUIRE_UI_THREAD();
  auto* keeper = static_cast<SessionCookieKeeper*>(self);
  keeper->save_timer_ = 0;
  keeper->compare_delay_ms_ = kCompareFirstMs;
  keeper->Want(Wanted::kCompare);
  return G_SOURCE_REMOVE;
}

gboolean SessionCookieKeeper::OnCompareTimer(gpointer self) {
  CEF_REQUIRE_UI_THREAD();
  auto* keeper = static_cast<SessionCookieKeeper*>(self);
  keeper->compare_timer_ = 0;
  keeper->Want(Wanted::kCompare);
  return G_SOURCE_REMOVE;
}

void SessionCookieKeeper::Want(Wanted wanted) {
  wanted_ = std::max(wanted_, wanted);
  if (state_ == KeeperState::kReady) On(KeeperEvent::kSaveDue);
}

void SessionCookieKeeper::Save(std::function<void()> done) {
  CEF_REQUIRE_UI_THREAD();
  if (save_timer_) {
    g_source_remove(save_timer_);
    save_timer_ = 0;
  }
  // A read on its way may have left before the change being saved: this
  // save waits for a read of its own.
  if (done) waiting_for_save_.push_back(std::move(done));
  Want(Wanted::kSave);
}

void SessionCookieKeeper::ReadForSave() {
  read_.writes_always = wanted_ == Wanted::kSave;
  read_.sequence = ++sequence_;
  read_.waiting.swap(waiting_for_save_);
  wanted_ = Wanted::kNothing;
  if (compare_timer_) {
    g_source_remove(compare_timer_);
    compare_timer_ = 0;
  }
  ReadJar(manager_, weak_from_this(), &SessionCookieKeeper::OnSaveRead);
}

void SessionCookieKeeper::OnSaveRead(GList* cookies, bool ok) {
  CheckProcess();
  JarRead read = std::move(read_);
  read_ = JarRead();
  if (On(KeeperEvent::kJarRead) == KeeperAction::kWriteFile) {
    WriteFile(std::move(read), cookies, ok);
    return;
  }
  // From a process that ended, or already from a new one that has not had
  // the session cookies back: wanted again once it has.
  if (read.writes_always) wanted_ = Wanted::kSave;
  waiting_for_save_.insert(waiting_for_save_.begin(), std::make_move_iterator(read.waiting.begin()),
                           std::make_move_iterator(read.waiting.end()));
}

void SessionCookieKeeper::WriteFile(JarRead read, GList* cookies, bool ok) {
  bool changed = false;
  // A failed read leaves the last good file in place.
  if (ok) {
    std::vector<SessionCookie> session = SessionCookiesOf(cookies);
    changed = session != written_;
    if (read.writes_always || changed) {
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
  ScheduleCompare();
  for (auto& done : read.waiting) done();
}

void SessionCookieKeeper::ScheduleCompare() {
  if (!reports_lost_ || compare_timer_ || state_ != KeeperState::kReady) return;
  compare_timer_ = g_timeout_add(compare_delay_ms_, &SessionCookieKeeper::OnCompareTimer, this);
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
