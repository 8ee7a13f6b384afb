/*
 * Implements script values either as copied primitives or as references to script objects.
 * Undefined, null, booleans, numbers and strings are copied out when wrapped, so they stay usable
 * without a context. Anything else holds a reference to the script value and sits in its context's
 * tracking list, which Detach empties when the context is released. Object operations check the
 * live reference, run inside an ObjectScope, and record any throw in exception_ through
 * TakeException. ToJS turns a value back into a new script value of a target context.
 */
#include "libcef/v8/v8_value_impl.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "libcef/v8/v8_exception_impl.h"
#include "libcef/v8/v8_function.h"

namespace {

// Rejects NaN, infinities, fractions and negative zero: 3.0 passes, but 2.5 and -0.0 do not, so -0
// is neither an int nor a uint.
bool IsIntegral(double v) {
  return std::isfinite(v) && std::trunc(v) == v && !(v == 0 && std::signbit(v));
}

std::string IndexKey(int index) { return std::to_string(index); }

// The engine hands back UTF-8 that must be freed; it is converted to UTF-16 and then freed here,
// and a null result gives an empty string.
CefString StringOf(JSCValue* value) {
  char* text = jsc_value_to_string(value);
  if (!text) return CefString();
  CefString result(cef_string_util::Utf8ToUtf16(text, std::strlen(text)));
  g_free(text);
  return result;
}

// The attributes forbid what the flags grant, so each absent attribute adds a flag: NONE gives
// writable, enumerable and configurable, while READONLY|DONTENUM gives configurable only.
JSCValuePropertyFlags FlagsOf(cef_v8_propertyattribute_t attribute) {
  int flags = 0;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
  if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
  return static_cast<JSCValuePropertyFlags>(flags);
}

// An object operation that may run script (getters, setters, proxies): holds
// the object for its duration and starts with no pending exception.
class ObjectScope {
 public:
  // Clearing any pending exception first means TakeException afterwards sees only what this
  // operation threw; the extra reference keeps the object if script drops the others.
  explicit ObjectScope(JSCValue* object)
      : object_(JSC_VALUE(g_object_ref(object))), js_(jsc_value_get_context(object)) {
    jsc_context_clear_exception(js_);
  }
  ~ObjectScope() { g_object_unref(object_); }
  ObjectScope(const ObjectScope&) = delete;
  ObjectScope& operator=(const ObjectScope&) = delete;

  JSCValue* object() const { return object_; }
  JSCContext* js() const { return js_; }

 private:
  JSCValue* object_;
  JSCContext* js_;
};

// The live context in which new objects are made, or none.
CefV8ContextImpl* CreationContext() {
  // A released context can stay on the entered stack but has no script context, so nothing is
  // created in it.
  CefV8ContextImpl* context = CefV8ContextImpl::Current();
  return context && context->js() ? context : nullptr;
}

}  // namespace

// Takes over the caller's reference to |value|.
CefV8ValueImpl::CefV8ValueImpl(CefV8ContextImpl* context, JSCValue* value)
    : kind_(Kind::kReference), context_(context), js_(value) {
  context->Track(this);
}

CefV8ValueImpl::~CefV8ValueImpl() {
  // A detached value was already unlinked by MarkReleased and holds no script reference.
  if (js_) {
    context_->Untrack(this);
    g_object_unref(js_);
  }
}

bool CefV8ValueImpl::Release() const {
  if (!ref_count_.Release()) return false;
  // A value without a context is deleted wherever its last release happens.
  auto* self = const_cast<CefV8ValueImpl*>(this);
  // References are unlinked and unreferenced where their context lives.
  if (context_ && !context_->OnOwnerThread())
    PostToLoop(context_->owner_loop(), &CefV8ValueImpl::DeleteOnOwner, self);
  else
    delete self;
  return true;
}

gboolean CefV8ValueImpl::DeleteOnOwner(gpointer self) {
  delete static_cast<CefV8ValueImpl*>(self);
  return G_SOURCE_REMOVE;
}

void CefV8ValueImpl::Detach() {
  if (!js_) return;
  g_object_unref(js_);
  js_ = nullptr;
  // The function record is freed with the script function, which may happen once this reference is
  // gone, so it is forgotten too.
  record_ = nullptr;
}

// With |adopt|, the caller's reference to |value| passes to this call: a copied primitive drops it
// and a reference keeps it. Without |adopt|, a reference adds its own and the caller keeps its
// one. Objects with no live context become undefined.
CefRefPtr<CefV8ValueImpl> CefV8ValueImpl::FromJS(CefV8ContextImpl* context, JSCValue* value,
                                                 bool adopt) {
  CefRefPtr<CefV8ValueImpl> result;
  if (jsc_value_is_number(value)) {
    result = new CefV8ValueImpl(jsc_value_to_double(value));
  } else if (jsc_value_is_string(value)) {
    result = new CefV8ValueImpl(StringOf(value));
  } else if (jsc_value_is_boolean(value)) {
    result = new CefV8ValueImpl(static_cast<bool>(jsc_value_to_boolean(value)));
  } else if (jsc_value_is_undefined(value)) {
    result = new CefV8ValueImpl(Kind::kUndefined);
  } else if (jsc_value_is_null(value)) {
    result = new CefV8ValueImpl(Kind::kNull);
  } else if (context && context->js()) {
    if (!adopt) g_object_ref(value);
    return new CefV8ValueImpl(context, value);
  } else {
    result = new CefV8ValueImpl(Kind::kUndefined);
  }
  if (adopt) g_object_unref(value);
  return result;
}

// Always returns a new reference that the caller must drop. Undefined values, detached references
// and objects of another script machine all become undefined in |target|.
JSCValue* CefV8ValueImpl::ToJS(CefV8Value* value, CefV8ContextImpl* target) {
  JSCContext* js = target->js();
  if (!value) return jsc_value_new_undefined(js);
  auto* v = static_cast<CefV8ValueImpl*>(value);
  switch (v->kind_) {
    case Kind::kUndefined:
      break;
    case Kind::kNull:
      return jsc_value_new_null(js);
    case Kind::kBool:
      return jsc_value_new_boolean(js, v->bool_);
    case Kind::kNumber:
      return jsc_value_new_number(js, v->number_);
    case Kind::kString: {
      const std::u16string& text = v->string_.ToString16();
      const std::string utf8 = cef_string_util::Utf16ToUtf8(text.data(), text.size());
      return jsc_value_new_string(js, utf8.c_str());
    }
    case Kind::kReference:
      // Objects of another script machine cannot be used here.
      if (v->js_ && v->context_->vm() == target->vm()) return JSC_VALUE(g_object_ref(v->js_));
      break;
  }
  return jsc_value_new_undefined(js);
}

JSCValue* CefV8ValueImpl::live() const {
  // Script objects may be touched only on their context's thread.
  assert(!js_ || context_->OnOwnerThread());
  return js_;
}

bool CefV8ValueImpl::TakeException(JSCContext* js) {
  JSCException* thrown = jsc_context_get_exception(js);
  if (!thrown) return false;
  // The copy gets no source text, so its source line is empty; clearing leaves no pending
  // exception for the next operation.
  exception_ = new CefV8ExceptionImpl(thrown, {}, 0);
  jsc_context_clear_exception(js);
  return true;
}

bool CefV8ValueImpl::IsValid() { return kind_ != Kind::kReference || js_; }

// 2147483647 is an int, while 2147483648 is not, though IsUInt accepts it.
bool CefV8ValueImpl::IsInt() {
  return kind_ == Kind::kNumber && IsIntegral(number_) &&
         number_ >= std::numeric_limits<int32_t>::min() &&
         number_ <= std::numeric_limits<int32_t>::max();
}

bool CefV8ValueImpl::IsUInt() {
  return kind_ == Kind::kNumber && IsIntegral(number_) && number_ >= 0 &&
         number_ <= std::numeric_limits<uint32_t>::max();
}

bool CefV8ValueImpl::IsDate() {
  JSCValue* js = live();
  if (!js || !jsc_value_is_object(js)) return false;
  ObjectScope scope(js);
  // instanceof may run script, so a throw is cleared and counts as not a date.
  const bool is_date = jsc_value_object_is_instance_of(js, "Date");
  jsc_context_clear_exception(scope.js());
  return is_date;
}

bool CefV8ValueImpl::IsObject() {
  JSCValue* js = live();
  // Dates answer IsDate, not IsObject.
  return js && jsc_value_is_object(js) && !IsDate();
}

bool CefV8ValueImpl::IsArray() {
  JSCValue* js = live();
  return js && jsc_value_is_array(js);
}

bool CefV8ValueImpl::IsArrayBuffer() {
  JSCValue* js = live();
  return js && jsc_value_is_array_buffer(js);
}

bool CefV8ValueImpl::IsFunction() {
  JSCValue* js = live();
  return js && jsc_value_is_function(js);
}

bool CefV8ValueImpl::IsSame(CefRefPtr<CefV8Value> that) {
  if (!that) return false;
  auto* other = static_cast<CefV8ValueImpl*>(that.get());
  if (other == this) return true;
  if (other->kind_ != kind_) return false;
  switch (kind_) {
    case Kind::kUndefined:
    case Kind::kNull:
      return true;
    case Kind::kBool:
      return bool_ == other->bool_;
    case Kind::kNumber:
      // Numbers compare with ==, so NaN is not the same as NaN, while 0 and -0 are the same.
      return number_ == other->number_;
    case Kind::kString:
      return string_ == other->string_;
    case Kind::kReference:
      // References compare by their script value pointer; a detached reference matches only
      // itself.
      return js_ && js_ == other->js_;
  }
  return false;
}

int CefV8ValueImpl::GetIntValue() {
  if (IsInt()) return static_cast<int>(number_);
  // A number above the int range is reinterpreted through 32 bits, so 3000000000 gives
  // -1294967296; any other non-integral or out-of-range number gives 0.
  if (IsUInt()) return static_cast<int>(static_cast<uint32_t>(number_));
  return 0;
}

unsigned int CefV8ValueImpl::GetUIntValue() {
  if (IsUInt()) return static_cast<unsigned int>(number_);
  // A negative int wraps the same way, so -1 gives 4294967295.
  if (IsInt()) return static_cast<unsigned int>(static_cast<int32_t>(number_));
  return 0;
}

double CefV8ValueImpl::GetDoubleValue() { return kind_ == Kind::kNumber ? number_ : 0; }

CefString CefV8ValueImpl::GetStringValue() {
  return kind_ == Kind::kString ? string_ : CefString();
}

bool CefV8ValueImpl::ClearException() {
  exception_ = nullptr;
  return true;
}

JSCValue* CefV8ValueImpl::live_object() const {
  JSCValue* js = live();
  return js && jsc_value_is_object(js) ? js : nullptr;
}

// |result| is adopted, and a null result becomes undefined.
CefRefPtr<CefV8Value> CefV8ValueImpl::Wrap(JSCValue* result) {
  if (!result) return CefV8Value::CreateUndefined();
  return FromJS(context_.get(), result, /*adopt=*/true);
}

bool CefV8ValueImpl::HasValue(const CefString& key) {
  JSCValue* object = live_object();
  if (!object) return false;
  ObjectScope scope(object);
  const bool has = jsc_value_object_has_property(object, key.ToString().c_str());
  // A throw, for example from a proxy trap, makes the answer false and leaves the exception in
  // exception_.
  return !TakeException(scope.js()) && has;
}

bool CefV8ValueImpl::HasValue(int index) {
  // Indexes go through the named call as decimal text, so 7 becomes "7"; a negative index is never
  // present.
  return index >= 0 && HasValue(CefString(IndexKey(index)));
}

bool CefV8ValueImpl::DeleteValue(const CefString& key) {
  JSCValue* object = live_object();
  if (!object) return false;
  ObjectScope scope(object);
  const bool deleted = jsc_value_object_delete_property(object, key.ToString().c_str());
  return !TakeException(scope.js()) && deleted;
}

bool CefV8ValueImpl::DeleteValue(int index) {
  return index >= 0 && DeleteValue(CefString(IndexKey(index)));
}

CefRefPtr<CefV8Value> CefV8ValueImpl::GetValue(const CefString& key) {
  JSCValue* object = live_object();
  if (!object) return nullptr;
  ObjectScope scope(object);
  JSCValue* result = jsc_value_object_get_property(object, key.ToString().c_str());
  // On a throw, any result is dropped and null is returned, with the exception kept for the
  // caller.
  if (TakeException(scope.js())) {
    if (result) g_object_unref(result);
    return nullptr;
  }
  return Wrap(result);
}

CefRefPtr<CefV8Value> CefV8ValueImpl::GetValue(int index) {
  JSCValue* object = live_object();
  if (!object || index < 0) return nullptr;
  ObjectScope scope(object);
  JSCValue* result = jsc_value_object_get_property_at_index(object, static_cast<guint>(index));
  if (TakeException(scope.js())) {
    if (result) g_object_unref(result);
    return nullptr;
  }
  return Wrap(result);
}

bool CefV8ValueImpl::SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                              cef_v8_propertyattribute_t attribute) {
  JSCValue* object = live_object();
  if (!object || !value) return false;
  ObjectScope scope(object);
  // The value is converted into this object's context; a value from another script machine is
  // stored as undefined.
  JSCValue* property = ToJS(value.get(), context_.get());
  // Defines an own data property rather than assigning, so inherited setters are not run; any
  // throw makes the call return false.
  jsc_value_object_define_property_data(object, key.ToString().c_str(), FlagsOf(attribute),
                                        property);
  g_object_unref(property);
  return !TakeException(scope.js());
}

bool CefV8ValueImpl::SetValue(int index, CefRefPtr<CefV8Value> value) {
  JSCValue* object = live_object();
  if (!object || !value || index < 0) return false;
  ObjectScope scope(object);
  JSCValue* property = ToJS(value.get(), context_.get());
  // Unlike the named form, this assigns, so setters run and no attributes apply.
  jsc_value_object_set_property_at_index(object, static_cast<guint>(index), property);
  g_object_unref(property);
  return !TakeException(scope.js());
}

bool CefV8ValueImpl::GetKeys(std::vector<CefString>& keys) {
  keys.clear();
  JSCValue* object = live_object();
  if (!object || !context_->object_keys()) return false;
  ObjectScope scope(object);
  // Calls the Object.keys saved when the context was made, with |object| as its one argument, so
  // it lists own enumerable string keys.
  JSCValue* list = jsc_value_function_callv(context_->object_keys(), 1, &object);
  if (TakeException(scope.js()) || !list || !jsc_value_is_array(list)) {
    if (list) g_object_unref(list);
    return false;
  }
  JSCValue* length = jsc_value_object_get_property(list, "length");
  const gint32 count = jsc_value_to_int32(length);
  g_object_unref(length);
  // A length that is not positive reserves nothing, and the loop does not run.
  keys.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (gint32 i = 0; i < count; ++i) {
    JSCValue* key = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
    keys.push_back(StringOf(key));
    g_object_unref(key);
  }
  g_object_unref(list);
  return true;
}

int CefV8ValueImpl::GetArrayLength() {
  JSCValue* js = live();
  if (!js || !jsc_value_is_array(js)) return 0;
  ObjectScope scope(js);
  JSCValue* length = jsc_value_object_get_property(js, "length");
  const gint32 count = length ? jsc_value_to_int32(length) : 0;
  if (length) g_object_unref(length);
  // A throw while the length is read gives 0.
  return TakeException(scope.js()) ? 0 : count;
}

size_t CefV8ValueImpl::GetArrayBufferByteLength() {
  JSCValue* js = live();
  return js && jsc_value_is_array_buffer(js) ? jsc_value_array_buffer_get_size(js) : 0;
}

void* CefV8ValueImpl::GetArrayBufferData() {
  JSCValue* js = live();
  return js && jsc_value_is_array_buffer(js) ? jsc_value_array_buffer_get_data(js, nullptr)
                                             : nullptr;
}

CefString CefV8ValueImpl::GetFunctionName() {
  JSCValue* js = live();
  if (!js || !jsc_value_is_function(js)) return CefString();
  // Functions made by CreateFunction answer their record's name without running script; others
  // read the name property, which may run a getter, and keep only a string result.
  if (record_) return record_->name;
  ObjectScope scope(js);
  JSCValue* name = jsc_value_object_get_property(js, "name");
  CefString result;
  if (name && jsc_value_is_string(name)) result = StringOf(name);
  if (name) g_object_unref(name);
  TakeException(scope.js());
  return result;
}

CefRefPtr<CefV8Handler> CefV8ValueImpl::GetFunctionHandler() {
  // The record, and the handler the context keeps for it, live as long as
  // the function does; js_ holds the function.
  return live() && record_ ? record_->handler : nullptr;
}

CefRefPtr<CefV8Value> CefV8ValueImpl::ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                      const CefV8ValueList& arguments) {
  CefV8ContextImpl* context = CefV8ContextImpl::Current();
  // Without an entered context, the call runs in the function's own context.
  if (!context) context = context_.get();
  return ExecuteFunctionWithContext(context, object, arguments);
}

CefRefPtr<CefV8Value> CefV8ValueImpl::ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                                 CefRefPtr<CefV8Value> object,
                                                                 const CefV8ValueList& arguments) {
  JSCValue* function = live();
  if (!function || !jsc_value_is_function(function)) return nullptr;
  auto* entered = static_cast<CefV8ContextImpl*>(context.get());
  if (!entered || !entered->js()) return nullptr;
  // Each call starts with no recorded exception, so one left by an earlier call is not reported
  // again.
  exception_ = nullptr;

  // The callee may release contexts or drop this value's last reference.
  CefRefPtr<CefV8ValueImpl> keep(this);
  CefRefPtr<CefV8ContextImpl> home(context_);
  ContextScope scope(entered);
  ObjectScope call(function);

  // Arguments are made in the function's own context; with a receiver the
  // call goes through Function.prototype.call, receiver first.
  const size_t first = object ? 1 : 0;
  const size_t count = first + arguments.size();
  // Up to eight parameters fit on the stack; a receiver plus eight arguments makes nine and moves
  // to the heap.
  JSCValue* inline_params[8];
  std::vector<JSCValue*> heap_params;
  JSCValue** params = inline_params;
  if (count > 8) {
    heap_params.resize(count);
    params = heap_params.data();
  }
  // Each ToJS result is a new reference, and all are dropped after the call.
  if (object) params[0] = ToJS(object.get(), home.get());
  for (size_t i = 0; i < arguments.size(); ++i)
    params[first + i] = ToJS(arguments[i].get(), home.get());

  // function.call(receiver, ...) passes the receiver as this; without one, the function is called
  // with no receiver given.
  JSCValue* result =
      object ? jsc_value_object_invoke_methodv(function, "call", static_cast<guint>(count), params)
             : jsc_value_function_callv(function, static_cast<guint>(count), params);
  for (size_t i = 0; i < count; ++i) g_object_unref(params[i]);
  // A throw returns null, with the exception kept in exception_.
  if (TakeException(call.js())) {
    if (result) g_object_unref(result);
    return nullptr;
  }
  return Wrap(result);
}

// Creation.

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return new CefV8ValueImpl(CefV8ValueImpl::Kind::kUndefined);
}

CefRefPtr<CefV8Value> CefV8Value::CreateNull() {
  return new CefV8ValueImpl(CefV8ValueImpl::Kind::kNull);
}

CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) { return new CefV8ValueImpl(value); }

CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value) {
  // Ints are stored as doubles; every int32 and uint32 is exact in a double, so IsInt or IsUInt
  // later gives the same value back.
  return new CefV8ValueImpl(static_cast<double>(value));
}

CefRefPtr<CefV8Value> CefV8Value::CreateUInt(unsigned int value) {
  return new CefV8ValueImpl(static_cast<double>(value));
}

CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) { return new CefV8ValueImpl(value); }

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return new CefV8ValueImpl(value);
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                               CefRefPtr<CefV8Interceptor> interceptor) {
  CefV8ContextImpl* context = CreationContext();
  // Asking for an accessor or an interceptor returns null.
  if (!context || accessor || interceptor) return nullptr;
  return new CefV8ValueImpl(context, jsc_value_new_object(context->js(), nullptr, nullptr));
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  CefV8ContextImpl* context = CreationContext();
  if (!context) return nullptr;
  JSCValue* array = jsc_value_new_array(context->js(), G_TYPE_NONE);
  // Setting length on a new empty array makes it that long with no elements; zero or a negative
  // length leaves it empty.
  if (length > 0) {
    JSCValue* size = jsc_value_new_number(context->js(), length);
    jsc_value_object_set_property(array, "length", size);
    g_object_unref(size);
  }
  return new CefV8ValueImpl(context, array);
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name,
                                                 CefRefPtr<CefV8Handler> handler) {
  CefV8ContextImpl* context = CreationContext();
  if (!context || !handler) return nullptr;
  FunctionRecord* record = nullptr;
  JSCValue* function = NewNativeFunction(context, name, handler.get(), &record);
  CefRefPtr<CefV8ValueImpl> value = new CefV8ValueImpl(context, function);
  // The record lets GetFunctionName and GetFunctionHandler answer without running script.
  value->set_function_record(record);
  return value;
}

CefRefPtr<CefV8Value> CefV8Value::CreateArrayBufferWithCopy(const void* data, size_t length) {
  CefV8ContextImpl* context = CreationContext();
  if (!context || (!data && length)) return nullptr;
  // The script's collector frees the copy with the buffer. An empty buffer
  // still gets a block: the engine takes a buffer without one as detached.
  gpointer copy = length ? g_memdup2(data, length) : g_malloc(1);
  JSCValue* buffer = jsc_value_new_array_buffer(context->js(), copy, length, g_free, copy);
  if (!buffer) {
    // The script has already freed the copy.
    jsc_context_clear_exception(context->js());
    return nullptr;
  }
  return new CefV8ValueImpl(context, buffer);
}
