#include "libcef/engine/browser/session_cookie_keeper.h"

#include <libsoup/soup.h>

#include <utility>

#include "include/base/cef_logging.h"
#include "libcef/engine/browser/engine_signal.h"
#include "libcef/engine/browser/session_cookie_file.h"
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

void EndRestore() {
  RestoreGate& gate = Gate();
  if (--gate.restoring > 0) return;
  std::vector<std::function<void()>> waiting;
  waiting.swap(gate.waiting);
  for (auto& work : waiting) work();
}

// One restore's adds still on their way.
struct RestoreProgress {
  size_t left;
  size_t failed = 0;
};

void OnRestoredOne(GObject* source, GAsyncResult* result, gpointer data) {
  auto* progress = static_cast<RestoreProgress*>(data);
  GError* error = nullptr;
  if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error)) {
    ++progress->failed;
    if (error) LOG(WARNING) << "a session cookie cannot be restored: " << error->message;
  }
  if (error) g_error_free(error);
  if (--progress->left > 0) return;
  if (progress->failed > 0) LOG(WARNING) << progress->failed << " session cookies not restored";
  delete progress;
  EndRestore();
}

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
  keeper->Restore();
  keeper->changed_handler_ =
      ConnectEngineSignal<&SessionCookieKeeper::OnChanged>(manager, "changed", keeper.get());
  return keeper;
}

SessionCookieKeeper::SessionCookieKeeper(WebKitCookieManager* manager, const std::string& file)
    : manager_(WEBKIT_COOKIE_MANAGER(g_object_ref(manager))), file_(file) {}

SessionCookieKeeper::~SessionCookieKeeper() {
  if (changed_handler_) g_signal_handler_disconnect(manager_, changed_handler_);
  if (save_timer_) g_source_remove(save_timer_);
  g_object_unref(manager_);
  // A read on its way finds no keeper; those waiting for it are told now.
  for (auto& done : waiting_for_read_) done();
  for (auto& done : waiting_for_next_read_) done();
}

void SessionCookieKeeper::Restore() {
  std::vector<SessionCookie> cookies = ReadSessionCookieFile(file_);
  if (cookies.empty()) return;
  ++Gate().restoring;
  // The engine handles its calls in order, so every read or write of cookies
  // made after this sees the restored ones; only page loads need the gate.
  auto* progress = new RestoreProgress{cookies.size()};
  for (const SessionCookie& cookie : cookies) {
    SoupCookie* soup = ToSoupSessionCookie(cookie);
    webkit_cookie_manager_add_cookie(manager_, soup, nullptr, &OnRestoredOne, progress);
    soup_cookie_free(soup);
  }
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

void SessionCookieKeeper::Save(std::function<void()> done) {
  if (save_timer_) {
    g_source_remove(save_timer_);
    save_timer_ = 0;
  }
  if (reading_) {
    // The read on its way may have left before the change being saved.
    read_again_ = true;
    if (done) waiting_for_next_read_.push_back(std::move(done));
    return;
  }
  if (done) waiting_for_read_.push_back(std::move(done));
  StartRead();
}

void SessionCookieKeeper::StartRead() {
  reading_ = true;
  webkit_cookie_manager_get_all_cookies(
      manager_, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::weak_ptr<SessionCookieKeeper>> weak(
            static_cast<std::weak_ptr<SessionCookieKeeper>*>(data));
        GError* error = nullptr;
        GList* cookies = webkit_cookie_manager_get_all_cookies_finish(
            WEBKIT_COOKIE_MANAGER(source), result, &error);
        if (error) {
          LOG(WARNING) << "session cookies cannot be read for saving: " << error->message;
          g_error_free(error);
        }
        if (std::shared_ptr<SessionCookieKeeper> keeper = weak->lock()) {
          keeper->OnRead(cookies, error == nullptr);
        }
        g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
      },
      new std::weak_ptr<SessionCookieKeeper>(weak_from_this()));
}

void SessionCookieKeeper::OnRead(GList* cookies, bool ok) {
  reading_ = false;
  // A failed read leaves the last good file in place.
  if (ok) {
    std::vector<SessionCookie> session;
    for (GList* l = cookies; l; l = l->next) {
      auto* cookie = static_cast<SoupCookie*>(l->data);
      if (!soup_cookie_get_expires(cookie)) session.push_back(FromSoupSessionCookie(cookie));
    }
    WriteSessionCookieFile(file_, session);
  }
  std::vector<std::function<void()>> done;
  done.swap(waiting_for_read_);
  if (read_again_) {
    read_again_ = false;
    waiting_for_read_.swap(waiting_for_next_read_);
    StartRead();
  }
  for (auto& d : done) d();
}

bool SessionCookieKeeper::SaveAndWait(int64_t max_wait_ms) {
  auto written = std::make_shared<bool>(false);
  Save([written] { *written = true; });
  return cef_task_internal::RunUiUntil([written] { return *written; }, max_wait_ms);
}

}  // namespace cef_engine
