#ifndef CEF_LIBCEF_V8_V8_EXCEPTION_IMPL_H_
#define CEF_LIBCEF_V8_V8_EXCEPTION_IMPL_H_

#include <jsc/jsc.h>

#include <string_view>

#include "include/cef_v8.h"

// A copy of what a script exception says; holds nothing of the script.
class CefV8ExceptionImpl : public CefV8Exception {
 public:
  // |source| and |first_line| describe the evaluated code when known, to
  // find the text of the line that threw.
  CefV8ExceptionImpl(JSCException* exception, std::string_view source, int first_line);

  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return source_line_; }
  CefString GetScriptResourceName() override { return resource_; }
  int GetLineNumber() override { return line_; }
  // The script names one character: its zero-based column, and the column
  // after it.
  int GetStartColumn() override { return column_; }
  int GetEndColumn() override { return column_ + 1; }

 private:
  CefString message_;
  CefString source_line_;
  CefString resource_;
  int line_;
  int column_;

  IMPLEMENT_REFCOUNTING(CefV8ExceptionImpl);
};

class CefV8StackTraceImpl : public CefV8StackTrace {
 public:
  explicit CefV8StackTraceImpl(JSCException* exception);

  bool IsValid() override { return true; }
  int GetFrameCount() override { return frames_; }

 private:
  int frames_ = 0;

  IMPLEMENT_REFCOUNTING(CefV8StackTraceImpl);
};

#endif  // CEF_LIBCEF_V8_V8_EXCEPTION_IMPL_H_
