#ifndef CEF_LIBCEF_V8_V8_VALUE_IMPL_H_
#define CEF_LIBCEF_V8_V8_VALUE_IMPL_H_

#include <jsc/jsc.h>

#include <cstdint>

#include "include/cef_v8.h"
#include "libcef/v8/v8_context_impl.h"

struct FunctionRecord;

// A script value. Primitives are held by value, so they outlive any context
// and can be made before one exists; everything else (objects, arrays,
// functions, symbols...) is a reference into the context it was met in.
class CefV8ValueImpl : public CefV8Value {
 public:
  enum class Kind : uint8_t {
    kUndefined,
    kNull,
    kBool,
    kNumber,
    kString,
    kReference,
  };

  explicit CefV8ValueImpl(Kind kind) : kind_(kind) {}
  explicit CefV8ValueImpl(bool value) : kind_(Kind::kBool), bool_(value) {}
  explicit CefV8ValueImpl(double value) : kind_(Kind::kNumber), number_(value) {}
  explicit CefV8ValueImpl(const CefString& value) : kind_(Kind::kString), string_(value) {}
  // Takes over one reference to |value|, a non-primitive of |context|.
  CefV8ValueImpl(CefV8ContextImpl* context, JSCValue* value);
  CefV8ValueImpl(const CefV8ValueImpl&) = delete;
  CefV8ValueImpl& operator=(const CefV8ValueImpl&) = delete;

  // Wraps |value| met in |context|. With |adopt| the caller's reference is
  // taken over, otherwise a new one is taken when needed.
  static CefRefPtr<CefV8ValueImpl> FromJS(CefV8ContextImpl* context, JSCValue* value, bool adopt);
  // |value| (a CefV8Value of this layer, or none for undefined) as a new
  // reference in |target|. A reference that cannot reach |target| (released,
  // or from another script machine) becomes undefined.
  static JSCValue* ToJS(CefV8Value* value, CefV8ContextImpl* target);

  // Marks a value made by CreateFunction.
  void set_function_record(FunctionRecord* record) { record_ = record; }
  // Called by the context on release: forget the script object.
  void Detach();

  // CefBaseRefCounted; see CefV8ContextImpl::Release.
  void AddRef() const override { ref_count_.AddRef(); }
  bool Release() const override;
  bool HasOneRef() const override { return ref_count_.HasOneRef(); }
  bool HasAtLeastOneRef() const override { return ref_count_.HasAtLeastOneRef(); }

  // CefV8Value.
  bool IsValid() override;
  bool IsUndefined() override { return kind_ == Kind::kUndefined; }
  bool IsNull() override { return kind_ == Kind::kNull; }
  bool IsBool() override { return kind_ == Kind::kBool; }
  bool IsInt() override;
  bool IsUInt() override;
  bool IsDouble() override { return kind_ == Kind::kNumber; }
  bool IsDate() override;
  bool IsString() override { return kind_ == Kind::kString; }
  bool IsObject() override;
  bool IsArray() override;
  bool IsArrayBuffer() override;
  bool IsFunction() override;
  bool IsSame(CefRefPtr<CefV8Value> that) override;
  bool GetBoolValue() override { return kind_ == Kind::kBool && bool_; }
  int GetIntValue() override;
  unsigned int GetUIntValue() override;
  double GetDoubleValue() override;
  CefString GetStringValue() override;
  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override;
  bool HasValue(const CefString& key) override;
  bool HasValue(int index) override;
  bool DeleteValue(const CefString& key) override;
  bool DeleteValue(int index) override;
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override;
  CefRefPtr<CefV8Value> GetValue(int index) override;
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                cef_v8_propertyattribute_t attribute) override;
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override;
  bool GetKeys(std::vector<CefString>& keys) override;
  int GetArrayLength() override;
  size_t GetArrayBufferByteLength() override;
  void* GetArrayBufferData() override;
  CefString GetFunctionName() override;
  CefRefPtr<CefV8Handler> GetFunctionHandler() override;
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override;
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override;

  // Links of the owning context's list of object values.
  CefV8ValueImpl* prev_tracked = nullptr;
  CefV8ValueImpl* next_tracked = nullptr;

 private:
  ~CefV8ValueImpl();
  static gboolean DeleteOnOwner(gpointer self);

  // The script object, when this is a reference of a live context and the
  // calling thread owns it.
  JSCValue* live() const;
  // Moves a pending exception of |js| onto this value.
  bool TakeException(JSCContext* js);
  // The script object when this is a live object (not a primitive, symbol
  // or released reference).
  JSCValue* live_object() const;
  CefRefPtr<CefV8Value> Wrap(JSCValue* result);

  CefRefCount ref_count_;
  const Kind kind_;
  bool bool_ = false;
  double number_ = 0;
  CefString string_;
  CefRefPtr<CefV8ContextImpl> context_;
  JSCValue* js_ = nullptr;
  FunctionRecord* record_ = nullptr;
  CefRefPtr<CefV8Exception> exception_;
};

#endif  // CEF_LIBCEF_V8_V8_VALUE_IMPL_H_
