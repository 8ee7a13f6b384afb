#include "libcef/engine/browser/session_cookie_keeper.h"

#include <libsoup/soup.h>

#include <set>
#include <tuple>
#include <utility>

#include "include/base/cef_logging.h"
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
        GList* cookies = webkit_cookie_manager_get_all_cookies_finish(
            WEBKIT_COOKIE_MANAGER(source), result, &error);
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
  if (Gate().restoring > 0) {
    Gate().waiting.push_back(std::move(work));
    return;
  }
  work();
}

std::shared_ptr<SessionCookieKeeper> SessionCookieKeeper::Open(WebKitCookieManager* manager,
                                                               const std::string& file) {
  std::shared_ptr<SessionCookieKeeper> keeper(new SessionCookieKeeper(manager, file));
  // Files a kill left behind may hold cookies deleted since.
  RemoveSessionCookieLeftovers(file);
  keeper->known_ = ReadSessionCookieFile(file);
  keeper->written_ = keeper->known_;
  if (!keeper->known_.empty()) {
    ++Gate().restoring;
    keeper->holds_gate_ = true;
  }
  // Also when nothing is saved: the restore finds the network process to
  // watch.
  keeper->restore_wanted_ = true;
  keeper->changed_handler_ =
      ConnectEngineSignal<&SessionCookieKeeper::OnChanged>(manager, "changed", keeper.get());
  keeper->Next();
  return keeper;
}

SessionCookieKeeper::SessionCookieKeeper(WebKitCookieManager* manager, const std::string& file)
    : manager_(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))),
      file_(file),
      watch_([this] { OnNetworkProcessEnded(); }) {}

SessionCookieKeeper::~SessionCookieKeeper() {
  if (changed_handler_) g_signal_handler_disconnect(manager_, changed_handler_);
  if (save_timer_) g_source_remove(save_timer_);
  if (recheck_timer_) g_source_remove(recheck_timer_);
  g_object_unref(manager_);
  EndGate();
  // Answers on their way find no keeper; those waiting for them are told now.
  for (auto& done : waiting_for_read_) done();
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

void SessionCookieKeeper::Next() {
  if (step_ != Step::kIdle) return;
  if (restore_wanted_) {
    StartRestore();
  } else if (save_wanted_ || recheck_wanted_) {
    StartSave();
  }
}

void SessionCookieKeeper::StartRestore() {
  step_ = Step::kRestoring;
  restore_wanted_ = false;
  // A read of the jar while no network process runs answers an empty jar
  // without starting one, and the cookie file would load only after the
  // restore's adds. Asking for the accept policy starts the process.
  webkit_cookie_manager_get_accept_policy(
      manager_, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<WeakKeeper> weak(static_cast<WeakKeeper*>(data));
        GError* error = nullptr;
        webkit_cookie_manager_get_accept_policy_finish(WEBKIT_COOKIE_MANAGER(source), result,
                                                       &error);
        if (error) g_error_free(error);
        if (std::shared_ptr<SessionCookieKeeper> keeper = weak->lock()) keeper->OnEngineRunning();
      },
      new WeakKeeper(weak_from_this()));
}

void SessionCookieKeeper::OnEngineRunning() {
  if (!watch_.WatchRunning()) {
    LOG(WARNING) << "the engine's network process is not found: session cookies lost with it "
                    "cannot be put back";
  }
  ReadJar(manager_, weak_from_this(), &SessionCookieKeeper::OnRestoreRead);
}

void SessionCookieKeeper::OnRestoreRead(GList* cookies, bool ok) {
  if (JarLost()) {
    step_ = Step::kIdle;
    Next();
    return;
  }
  std::set<CookieKey> held;
  for (GList* l = cookies; l; l = l->next) {
    auto* c = static_cast<SoupCookie*>(l->data);
    held.emplace(soup_cookie_get_name(c), soup_cookie_get_domain(c), soup_cookie_get_path(c));
  }
  // Without a read the jar's cookies are not known: put back none rather
  // than replace newer ones.
  std::vector<SessionCookie> missing;
  if (ok) {
    for (const SessionCookie& c : known_) {
      if (!held.count(CookieKey(c.name, c.domain, c.path))) missing.push_back(c);
    }
  }
  if (missing.empty()) {
    EndRestore();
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
  // Added to a jar that is gone: again into the new one.
  if (JarLost()) {
    step_ = Step::kIdle;
    Next();
    return;
  }
  EndRestore();
}

void SessionCookieKeeper::EndRestore() {
  step_ = Step::kIdle;
  EndGate();
  // The file follows the jar as it is now (a saved cookie that gave way to
  // the engine's newer one leaves it).
  if (!known_.empty()) save_wanted_ = true;
  Next();
}

void SessionCookieKeeper::OnChanged(WebKitCookieManager*, gpointer self) {
  static_cast<SessionCookieKeeper*>(self)->SaveSoon();
}

void SessionCookieKeeper::SaveSoon() {
  if (save_timer_) return;
  save_timer_ = g_timeout_add(kSaveDelayMs, &SessionCookieKeeper::OnSaveTimer, this);
}

gboolean SessionCookieKeeper::OnSaveTimer(gpointer self) {
  auto* keeper = static_cast<SessionCookieKeeper*>(self);
  keeper->save_timer_ = 0;
  keeper->Save(nullptr);
  return G_SOURCE_REMOVE;
}

gboolean SessionCookieKeeper::OnRecheckTimer(gpointer self) {
  auto* keeper = static_cast<SessionCookieKeeper*>(self);
  keeper->recheck_wanted_ = true;
  keeper->Next();
  return G_SOURCE_CONTINUE;
}

void SessionCookieKeeper::Save(std::function<void()> done) {
  if (save_timer_) {
    g_source_remove(save_timer_);
    save_timer_ = 0;
  }
  // A read on its way may have left before the change being saved: this
  // save waits for a read of its own.
  if (done) waiting_for_save_.push_back(std::move(done));
  save_wanted_ = true;
  Next();
}

void SessionCookieKeeper::StartSave() {
  step_ = Step::kSaving;
  // A save asked for always writes; a recheck alone writes changes only.
  read_is_recheck_ = !save_wanted_;
  save_wanted_ = false;
  recheck_wanted_ = false;
  waiting_for_read_.swap(waiting_for_save_);
  read_sequence_ = ++sequence_;
  ReadJar(manager_, weak_from_this(), &SessionCookieKeeper::OnSaveRead);
}

void SessionCookieKeeper::OnSaveRead(GList* cookies, bool ok) {
  step_ = Step::kIdle;
  if (JarLost()) {
    // The read may have come from the new network process: saved after the
    // restore, by a read of its own.
    if (!read_is_recheck_) save_wanted_ = true;
    waiting_for_save_.insert(waiting_for_save_.begin(),
                             std::make_move_iterator(waiting_for_read_.begin()),
                             std::make_move_iterator(waiting_for_read_.end()));
    waiting_for_read_.clear();
    Next();
    return;
  }
  // A failed read leaves the last good file in place.
  if (ok) {
    std::vector<SessionCookie> session = SessionCookiesOf(cookies);
    if (!read_is_recheck_ || session != written_) {
      if (WriteSessionCookieFile(file_, session)) written_ = session;
    }
    // Deletions asked for after the read left are not in it; those before
    // are.
    std::vector<Forgotten> later;
    for (Forgotten& f : forgotten_) {
      if (f.sequence < read_sequence_) continue;
      RemoveSelected(f.selected, &session);
      later.push_back(std::move(f));
    }
    forgotten_.swap(later);
    known_ = std::move(session);
  }
  std::vector<std::function<void()>> done;
  done.swap(waiting_for_read_);
  Next();
  for (auto& d : done) d();
}

bool SessionCookieKeeper::JarLost() {
  if (!watch_.Ended()) return false;
  WantRestore();
  return true;
}

void SessionCookieKeeper::OnNetworkProcessEnded() {
  WantRestore();
  Next();
}

void SessionCookieKeeper::WantRestore() {
  if (!restore_wanted_) {
    LOG(WARNING) << "the engine's network process ended: its session cookies are put back";
  }
  restore_wanted_ = true;
  // The engine reports no changes made in a network process it started
  // again.
  if (!recheck_timer_) {
    recheck_timer_ = g_timeout_add(kRecheckMs, &SessionCookieKeeper::OnRecheckTimer, this);
  }
}

void SessionCookieKeeper::Forget(std::function<bool(const SessionCookie&)> selected) {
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
  auto written = std::make_shared<bool>(false);
  Save([written] { *written = true; });
  return cef_task_internal::RunUiUntil([written] { return *written; }, max_wait_ms);
}

}  // namespace cef_engine
