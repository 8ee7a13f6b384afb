/*
 * Wraps script contexts as CefV8Context objects and manages their lifetime across threads.
 * MakeContext builds a context, wraps its global object and registers it by script context. The
 * global value holds a reference back to the context, so the pair lives until ReleaseContext calls
 * MarkReleased. MarkReleased detaches every tracked object value, drops handlers, global and
 * owner, and cuts native functions off through the shared link. A thread-local stack of entered
 * contexts, each holding a reference, answers Current, and a last release away from the owning
 * thread is finished on that thread's loop.
 */
#include "libcef/v8/v8_context_impl.h"

#include <algorithm>
#include <cassert>
#include <string>
#include <unordered_map>

#include "libcef/v8/v8_exception_impl.h"
#include "libcef/v8/v8_internal.h"
#include "libcef/v8/v8_value_impl.h"
#include "platform/thread_checker.h"

namespace {

// Live contexts by script context. Touched on the owning thread only.
std::unordered_map<JSCContext*, CefV8ContextImpl*>& Registry() {
  // The checker binds to the first thread that gets here, and every later call must come from that
  // same thread.
  static platform::ThreadChecker owning_thread;
  DCHECK_ON_BOUND_THREAD(owning_thread);
  static auto* registry = new std::unordered_map<JSCContext*, CefV8ContextImpl*>();
  return *registry;
}

// Contexts entered on this thread, innermost last; each entry holds a
// reference.
thread_local std::vector<CefV8ContextImpl*> entered;

}  // namespace

// Attaching gives the loop its own reference to the source, so dropping ours leaves the loop as
// the only owner; a callback returning G_SOURCE_REMOVE runs once.
void PostToLoop(GMainContext* loop, GSourceFunc fn, gpointer data, int priority) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(source, fn, data, nullptr);
  g_source_attach(source, loop);
  g_source_unref(source);
}

// The owner loop is referenced here so that a deletion posted from another thread still has a loop
// to run on; the destructor drops that reference.
CefV8ContextImpl::CefV8ContextImpl(JSCContext* context, ContextOwner* owner)
    : js_(JSC_CONTEXT(g_object_ref(context))),
      vm_(jsc_context_get_virtual_machine(context)),
      owner_(owner),
      owner_loop_(g_main_context_ref_thread_default()),
      owner_thread_(std::this_thread::get_id()),
      link_(new ContextLink()) {
  link_->context = this;
}

CefV8ContextImpl::~CefV8ContextImpl() {
  // A context is deleted only after MarkReleased: its global value holds it
  // until then.
  assert(!js_);
  DestroyContextOwner(owner_);
  g_main_context_unref(owner_loop_);
}

CefRefPtr<CefV8Context> MakeContext(JSCContext* js, ContextOwner* owner) {
  CefRefPtr<CefV8ContextImpl> context = new CefV8ContextImpl(js, owner);
  context->WrapGlobal();
  // A later context of the same |js| overwrites this entry; MarkReleased erases the entry only
  // while it still names the releasing context.
  Registry()[js] = context.get();
  return context;
}

void CefV8ContextImpl::WrapGlobal() {
  global_ = CefV8ValueImpl::FromJS(this, jsc_context_get_global_object(js_),
                                   /*adopt=*/true);
  // Saved before page script runs, so GetKeys is unaffected if Object.keys is later replaced; on a
  // throw or a non-function it stays null and GetKeys fails.
  object_keys_ = jsc_context_evaluate(js_, "Object.keys", -1);
  if (jsc_context_get_exception(js_) || !jsc_value_is_function(object_keys_)) {
    jsc_context_clear_exception(js_);
    g_clear_object(&object_keys_);
  }
}

bool CefV8ContextImpl::Release() const {
  if (!ref_count_.Release()) return false;
  auto* self = const_cast<CefV8ContextImpl*>(this);
  if (OnOwnerThread())
    delete self;
  else
    PostToLoop(owner_loop_, &CefV8ContextImpl::DeleteOnOwner, self);
  return true;
}

gboolean CefV8ContextImpl::DeleteOnOwner(gpointer self) {
  delete static_cast<CefV8ContextImpl*>(self);
  return G_SOURCE_REMOVE;
}

void CefV8ContextImpl::MarkReleased() {
  assert(OnOwnerThread());
  if (!js_) return;
  // Dropping global_ below releases the global value's reference to this context, which may be the
  // last one.
  CefRefPtr<CefV8ContextImpl> keep(this);
  auto& registry = Registry();
  auto it = registry.find(js_);
  if (it != registry.end() && it->second == this) registry.erase(it);
  // Native functions reach the context only through the link, so from here on their calls answer
  // undefined.
  link_->context = nullptr;
  JSCContext* js = js_;
  js_ = nullptr;
  while (tracked_) {
    CefV8ValueImpl* value = tracked_;
    // Unlinked before Detach, so the value's destructor finds js_ cleared and does not unlink it a
    // second time.
    Untrack(value);
    value->Detach();
  }
  // What follows may run code of the system (handler destructors); the
  // context is already consistent.
  std::vector<CefRefPtr<CefV8Handler>> handlers;
  handlers.swap(handlers_);
  CefRefPtr<CefV8Value> global;
  global.swap(global_);
  ContextOwner* owner = owner_;
  owner_ = nullptr;
  g_clear_object(&object_keys_);
  g_object_unref(js);
  handlers.clear();
  global = nullptr;
  DestroyContextOwner(owner);
}

CefRefPtr<CefV8Value> CefV8ContextImpl::GetGlobal() { return global_; }

bool CefV8ContextImpl::Enter() {
  if (!js_) return false;
  Push(this);
  return true;
}

bool CefV8ContextImpl::Exit() {
  if (entered.empty() || entered.back() != this) return false;
  Pop();
  return true;
}

bool CefV8ContextImpl::IsSame(CefRefPtr<CefV8Context> that) {
  if (!that) return false;
  auto* other = static_cast<CefV8ContextImpl*>(that.get());
  // Two wrappers of one live script context count as the same; a released wrapper matches only
  // itself.
  return other == this || (js_ && js_ == other->js_);
}

bool CefV8ContextImpl::Eval(const CefString& code, const CefString& script_url, int start_line,
                            CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) {
  retval = nullptr;
  exception = nullptr;
  if (!js_) return false;
  assert(OnOwnerThread());
  CefRefPtr<CefV8ContextImpl> keep(this);
  ContextScope scope(this);
  // The evaluated code may release this context, which clears js_; this local reference keeps the
  // script context valid until the end.
  JSCContext* js = JSC_CONTEXT(g_object_ref(js_));
  const std::string source = code.ToString();
  const std::string url = script_url.ToString();
  // A start_line of 0 or below becomes 1, and the exception counts lines from it to find the line
  // that threw.
  const int first_line = std::max(start_line, 1);
  jsc_context_clear_exception(js);
  JSCValue* result = jsc_context_evaluate_with_source_uri(
      js, source.data(), static_cast<gssize>(source.size()), url.empty() ? nullptr : url.c_str(),
      static_cast<guint>(first_line));
  bool ok = true;
  if (JSCException* thrown = jsc_context_get_exception(js)) {
    exception = new CefV8ExceptionImpl(thrown, source, first_line);
    jsc_context_clear_exception(js);
    if (result) g_object_unref(result);
    ok = false;
  } else if (result) {
    retval = CefV8ValueImpl::FromJS(this, result, /*adopt=*/true);
  } else {
    retval = CefV8Value::CreateUndefined();
  }
  g_object_unref(js);
  return ok;
}

void CefV8ContextImpl::KeepHandler(CefV8Handler* handler) {
  // The last entry is checked before the full scan; either way each handler is kept once, however
  // many functions it serves.
  if (!handlers_.empty() && handlers_.back().get() == handler) return;
  if (std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end()) return;
  handlers_.push_back(handler);
}

void CefV8ContextImpl::Track(CefV8ValueImpl* value) {
  value->prev_tracked = nullptr;
  value->next_tracked = tracked_;
  if (tracked_) tracked_->prev_tracked = value;
  tracked_ = value;
}

void CefV8ContextImpl::Untrack(CefV8ValueImpl* value) {
  if (value->prev_tracked)
    value->prev_tracked->next_tracked = value->next_tracked;
  else if (tracked_ == value)
    tracked_ = value->next_tracked;
  if (value->next_tracked) value->next_tracked->prev_tracked = value->prev_tracked;
  value->prev_tracked = value->next_tracked = nullptr;
}

CefV8ContextImpl* CefV8ContextImpl::Current() { return entered.empty() ? nullptr : entered.back(); }

// The reference keeps a context alive while it is on the stack, so Current never returns a deleted
// one.
void CefV8ContextImpl::Push(CefV8ContextImpl* context) {
  context->AddRef();
  entered.push_back(context);
}

void CefV8ContextImpl::Pop() {
  CefV8ContextImpl* context = entered.back();
  entered.pop_back();
  context->Release();
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() { return CefV8ContextImpl::Current(); }

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() { return CefV8ContextImpl::Current(); }

bool CefV8Context::InContext() { return CefV8ContextImpl::Current() != nullptr; }

namespace cef_v8_internal {

CefRefPtr<CefV8Context> WrapContext(JSCContext* context) {
  if (!context) return nullptr;
  return MakeContext(context, nullptr);
}

CefRefPtr<CefV8Context> FindContext(JSCContext* context) {
  auto& registry = Registry();
  auto it = registry.find(context);
  return it == registry.end() ? nullptr : it->second;
}

void ReleaseContext(CefRefPtr<CefV8Context> context) {
  if (context) static_cast<CefV8ContextImpl*>(context.get())->MarkReleased();
}

}  // namespace cef_v8_internal
