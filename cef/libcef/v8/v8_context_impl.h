#ifndef CEF_LIBCEF_V8_V8_CONTEXT_IMPL_H_
#define CEF_LIBCEF_V8_V8_CONTEXT_IMPL_H_

#include <jsc/jsc.h>

#include <thread>
#include <vector>

#include "include/cef_v8.h"

class CefV8ContextImpl;
class CefV8ValueImpl;

// Browser and frame of a context; defined where their types are complete.
struct ContextOwner;
void DestroyContextOwner(ContextOwner* owner);

// Shared between a context and the native functions made in it. Functions
// are freed by the script's collector at a time of its choosing, so they
// never point at the context directly: the context clears |context| when it
// is released.
class ContextLink : public CefBaseRefCounted {
 public:
  CefV8ContextImpl* context = nullptr;

  IMPLEMENT_REFCOUNTING(ContextLink);
};

class CefV8ContextImpl : public CefV8Context {
 public:
  // Takes a reference to |context| and ownership of |owner| (may be null).
  CefV8ContextImpl(JSCContext* context, ContextOwner* owner);
  CefV8ContextImpl(const CefV8ContextImpl&) = delete;
  CefV8ContextImpl& operator=(const CefV8ContextImpl&) = delete;

  // CefBaseRefCounted. A last release away from the owning thread is
  // finished on the owning thread, where the script objects may be touched.
  void AddRef() const override { ref_count_.AddRef(); }
  bool Release() const override;
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }
  bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); }

  // CefV8Context.
  bool IsValid() override { return js_ != nullptr; }
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefFrame> GetFrame() override;
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override;
  bool Eval(const CefString& code, const CefString& script_url, int start_line,
            CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) override;

  ContextOwner* owner() const { return owner_; }
  // The script context; none once released.
  JSCContext* js() const { return js_; }
  JSCVirtualMachine* vm() const { return vm_; }
  const CefRefPtr<ContextLink>& link() const { return link_; }
  GMainContext* owner_loop() const { return owner_loop_; }
  std::thread::id owner_thread() const { return owner_thread_; }
  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_thread_; }

  // The global object as a value (none once released); the receiver that
  // native functions see.
  const CefRefPtr<CefV8Value>& global() const { return global_; }
  // The context's own Object.keys, taken before any page script ran.
  JSCValue* object_keys() const { return object_keys_; }

  // Keeps |handler| alive while the context lives.
  void KeepHandler(CefV8Handler* handler);

  // Object values of this context, detached from the script on release.
  void Track(CefV8ValueImpl* value);
  void Untrack(CefV8ValueImpl* value);

  // Drops everything this context holds of the script; see ReleaseContext.
  void MarkReleased();
  // Second step of construction: wraps the global object.
  void WrapGlobal();

  // The innermost context entered on this thread, or none.
  static CefV8ContextImpl* Current();
  static void Push(CefV8ContextImpl* context);
  static void Pop();

 private:
  ~CefV8ContextImpl();
  static gboolean DeleteOnOwner(gpointer self);

  CefRefCount ref_count_;
  JSCContext* js_;
  JSCVirtualMachine* vm_;
  ContextOwner* owner_;
  GMainContext* owner_loop_;
  const std::thread::id owner_thread_;
  CefRefPtr<ContextLink> link_;
  CefRefPtr<CefV8Value> global_;
  JSCValue* object_keys_ = nullptr;
  std::vector<CefRefPtr<CefV8Handler>> handlers_;
  CefV8ValueImpl* tracked_ = nullptr;  // head of an intrusive list
};

// Makes the context of |js| (|owner| may be null) and registers it as the
// live context of |js|.
CefRefPtr<CefV8Context> MakeContext(JSCContext* js, ContextOwner* owner);

// Makes |context| current for the lifetime of the scope.
class ContextScope {
 public:
  explicit ContextScope(CefV8ContextImpl* context) { CefV8ContextImpl::Push(context); }
  ~ContextScope() { CefV8ContextImpl::Pop(); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;
};

// Posts |fn|(|data|) to |loop| at |priority|; never runs it on the calling
// thread.
void PostToLoop(GMainContext* loop, GSourceFunc fn, gpointer data,
                int priority = G_PRIORITY_DEFAULT_IDLE);

#endif  // CEF_LIBCEF_V8_V8_CONTEXT_IMPL_H_
