#ifndef CEF_INCLUDE_CEF_V8_H_
#define CEF_INCLUDE_CEF_V8_H_

#include <cstddef>
#include <vector>

#include "include/cef_base.h"

// Script values, contexts and native functions of the renderer. Every
// operation here runs on the thread that owns the script context (the
// renderer's main thread); values may be released on any thread.

class CefBrowser;
class CefFrame;
class CefV8Exception;
class CefV8Handler;
class CefV8Value;

typedef std::vector<CefRefPtr<CefV8Value>> CefV8ValueList;

// Attributes of a property set with CefV8Value::SetValue. Combine with |.
typedef enum {
  V8_PROPERTY_ATTRIBUTE_NONE = 0,
  V8_PROPERTY_ATTRIBUTE_READONLY = 1 << 0,  // not writable
  V8_PROPERTY_ATTRIBUTE_DONTENUM = 1 << 1,  // not enumerable
  V8_PROPERTY_ATTRIBUTE_DONTDELETE = 1 << 2,  // not configurable
} cef_v8_propertyattribute_t;

// One script context (the global scope of a frame). A context stays usable
// until the engine releases it; from then on IsValid() is false and every
// operation on it or on its object values fails safely.
class CefV8Context : public virtual CefBaseRefCounted {
 public:
  // The context whose script is running now: the context of the native
  // function being called, or the last one entered with Enter(). None when
  // no script context is active.
  static CefRefPtr<CefV8Context> GetCurrentContext();
  // The context most recently entered (by Enter() or by a call into a native
  // function); the same as the current one in this implementation.
  static CefRefPtr<CefV8Context> GetEnteredContext();
  static bool InContext();

  virtual bool IsValid() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual CefRefPtr<CefFrame> GetFrame() = 0;
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;

  // Enter makes this the current context until the matching Exit. Enter
  // fails on a released context; Exit fails when this is not the innermost
  // entered context.
  virtual bool Enter() = 0;
  virtual bool Exit() = 0;

  virtual bool IsSame(CefRefPtr<CefV8Context> that) = 0;

  // Runs |code| in this context. On success |retval| holds the completion
  // value; when the script throws, |exception| describes it, the exception
  // is cleared and false is returned.
  virtual bool Eval(const CefString& code, const CefString& script_url, int start_line,
                    CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) = 0;
};

// Native side of functions made with CefV8Value::CreateFunction.
class CefV8Handler : public virtual CefBaseRefCounted {
 public:
  // |name| is the name the function was created with, whatever property the
  // script reached it through. Return true and set |retval| to answer the
  // call; set |exception| to throw an Error with that message into the
  // script. Returning false (or leaving |retval| unset) answers undefined.
  virtual bool Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                       const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                       CefString& exception) = 0;
};

// Property accessors and interceptors of native objects. Objects with either
// are not supported by this implementation: CreateObject refuses them.
class CefV8Accessor : public virtual CefBaseRefCounted {
 public:
  virtual bool Get(const CefString& name, const CefRefPtr<CefV8Value> object,
                   CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
  virtual bool Set(const CefString& name, const CefRefPtr<CefV8Value> object,
                   const CefRefPtr<CefV8Value> value, CefString& exception) = 0;
};

class CefV8Interceptor : public virtual CefBaseRefCounted {
 public:
  virtual bool Get(const CefString& name, const CefRefPtr<CefV8Value> object,
                   CefRefPtr<CefV8Value>& retval, CefString& exception) = 0;
  virtual bool Set(const CefString& name, const CefRefPtr<CefV8Value> object,
                   const CefRefPtr<CefV8Value> value, CefString& exception) = 0;
};

// A script exception, as caught by Eval or a native call into script.
class CefV8Exception : public virtual CefBaseRefCounted {
 public:
  // "Name: message" for thrown errors, the thrown value's text otherwise.
  virtual CefString GetMessage() = 0;
  // The text of the line that threw, when the source is known (Eval).
  virtual CefString GetSourceLine() = 0;
  virtual CefString GetScriptResourceName() = 0;
  virtual int GetLineNumber() = 0;
  virtual int GetStartColumn() = 0;
  virtual int GetEndColumn() = 0;
};

// The call stack of an uncaught exception.
class CefV8StackTrace : public virtual CefBaseRefCounted {
 public:
  virtual bool IsValid() = 0;
  virtual int GetFrameCount() = 0;
};

// Gives back the block of an ArrayBuffer made by CefV8Value::CreateArrayBuffer
// once the script can no longer reach it.
class CefV8ArrayBufferReleaseCallback : public virtual CefBaseRefCounted {
 public:
  // Called exactly once per buffer, with the block as it was handed over,
  // on the thread that owns the buffer's context (the script's collector may
  // free the buffer on a thread of its own; the call is then posted). It may
  // come after the context was released, or never when the owning thread
  // stops running its loop first.
  virtual void ReleaseBuffer(void* buffer) = 0;
};

// A script value. Primitives (undefined, null, booleans, numbers, strings)
// are held by value and can be made and read without a context; objects,
// arrays, functions and ArrayBuffers belong to the context they were made or
// received in and stop working when that context is released.
class CefV8Value : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefV8Value> CreateUndefined();
  static CefRefPtr<CefV8Value> CreateNull();
  static CefRefPtr<CefV8Value> CreateBool(bool value);
  static CefRefPtr<CefV8Value> CreateInt(int value);
  static CefRefPtr<CefV8Value> CreateUInt(unsigned int value);
  static CefRefPtr<CefV8Value> CreateDouble(double value);
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  // The following need a current context and answer none without one.
  // Objects with an accessor or an interceptor are refused (none).
  static CefRefPtr<CefV8Value> CreateObject(CefRefPtr<CefV8Accessor> accessor,
                                            CefRefPtr<CefV8Interceptor> interceptor);
  static CefRefPtr<CefV8Value> CreateArray(int length);
  static CefRefPtr<CefV8Value> CreateFunction(const CefString& name,
                                              CefRefPtr<CefV8Handler> handler);
  // An ArrayBuffer that owns a copy of |length| bytes at |data|; later
  // changes to |data| do not reach the script, and the copy is freed when
  // the script no longer uses the buffer.
  static CefRefPtr<CefV8Value> CreateArrayBufferWithCopy(const void* data, size_t length);
  // An ArrayBuffer whose storage is the |length| bytes at |buffer|, without
  // a copy: the script sees later changes to them. |buffer| must stay valid
  // until |release_callback| gets it back. Without a current context, without
  // |release_callback| or for a null |buffer| with a length the answer is
  // none and the caller keeps |buffer| (the callback is never called). An
  // empty buffer (|buffer| may then be null) is usable, not detached.
  static CefRefPtr<CefV8Value> CreateArrayBuffer(
      void* buffer, size_t length, CefRefPtr<CefV8ArrayBufferReleaseCallback> release_callback);

  // False for an object value whose context has been released.
  virtual bool IsValid() = 0;
  virtual bool IsUndefined() = 0;
  virtual bool IsNull() = 0;
  virtual bool IsBool() = 0;
  // A number that is integral and within int32 range (-0 is not).
  virtual bool IsInt() = 0;
  // A number that is integral and within uint32 range (-0 is not).
  virtual bool IsUInt() = 0;
  // Any number, NaN and infinities included.
  virtual bool IsDouble() = 0;
  virtual bool IsDate() = 0;
  virtual bool IsString() = 0;
  // Any object except a Date: arrays, functions and ArrayBuffers included.
  virtual bool IsObject() = 0;
  virtual bool IsArray() = 0;
  virtual bool IsArrayBuffer() = 0;
  virtual bool IsFunction() = 0;
  // The same object, or primitives of the same type and value.
  virtual bool IsSame(CefRefPtr<CefV8Value> that) = 0;

  // Reads of the wrong type give false, 0 or empty text. GetIntValue and
  // GetUIntValue read integral numbers only (a uint32 above INT_MAX reads
  // as its int32 bit pattern, a negative int as its uint32 bit pattern).
  virtual bool GetBoolValue() = 0;
  virtual int GetIntValue() = 0;
  virtual unsigned int GetUIntValue() = 0;
  virtual double GetDoubleValue() = 0;
  virtual CefString GetStringValue() = 0;

  // The exception of the last operation on this value that ran script (a
  // property getter, a function call); kept until cleared or replaced.
  virtual bool HasException() = 0;
  virtual CefRefPtr<CefV8Exception> GetException() = 0;
  virtual bool ClearException() = 0;

  // Object properties. All fail (false, none) on non-objects and on values
  // of a released context.
  virtual bool HasValue(const CefString& key) = 0;
  virtual bool HasValue(int index) = 0;
  virtual bool DeleteValue(const CefString& key) = 0;
  virtual bool DeleteValue(int index) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(const CefString& key) = 0;
  virtual CefRefPtr<CefV8Value> GetValue(int index) = 0;
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value,
                        cef_v8_propertyattribute_t attribute) = 0;
  virtual bool SetValue(int index, CefRefPtr<CefV8Value> value) = 0;
  // The object's own enumerable keys, in the script's order.
  virtual bool GetKeys(std::vector<CefString>& keys) = 0;

  virtual int GetArrayLength() = 0;

  // Byte length and bytes of an ArrayBuffer (0 and none for anything else).
  // The pointer stays valid until script runs again.
  virtual size_t GetArrayBufferByteLength() = 0;
  virtual void* GetArrayBufferData() = 0;

  virtual CefString GetFunctionName() = 0;
  // The handler of a function made by CreateFunction, as returned by it.
  virtual CefRefPtr<CefV8Handler> GetFunctionHandler() = 0;

  // Calls the function with |object| as receiver (none: no receiver) in the
  // current context, or in the function's own context when none is current.
  // Answers the call's result, or none when the function threw (the
  // exception is then kept on this value and never reaches the caller's
  // script) or when this is not a callable function of a live context.
  virtual CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                                const CefV8ValueList& arguments) = 0;
  // The same with |context| entered for the duration of the call.
  virtual CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                           CefRefPtr<CefV8Value> object,
                                                           const CefV8ValueList& arguments) = 0;
};

#endif  // CEF_INCLUDE_CEF_V8_H_
