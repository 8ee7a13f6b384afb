/*
 * Copies what a script exception reports into plain fields. The message gets the error name as a
 * prefix, the column becomes zero-based, and when the evaluated source is known the line that
 * threw is cut out of it; a stack trace keeps only its frame count.
 */
#include "libcef/v8/v8_exception_impl.h"

#include <algorithm>
#include <string>

#include "libcef/v8/v8_internal.h"

namespace {

// Returns the zero-based |index|-th line without its newline or a trailing carriage return: for
// "a\nb\r\nc" and index 1 it gives "b". An index below zero or past the last line gives an empty
// view.
std::string_view NthLine(std::string_view text, int index) {
  if (index < 0) return {};
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return {};
    start = end + 1;
  }
  size_t end = text.find('\n', start);
  std::string_view line =
      text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

CefString FromUtf8(const char* text) { return text ? CefString(text) : CefString(); }

}  // namespace

CefV8ExceptionImpl::CefV8ExceptionImpl(JSCException* exception, std::string_view source,
                                       int first_line) {
  const char* name = jsc_exception_get_name(exception);
  const char* message = jsc_exception_get_message(exception);
  std::string text = message ? message : "";
  if (name && *name) text = std::string(name) + ": " + text;
  message_ = CefString(text);
  resource_ = FromUtf8(jsc_exception_get_source_uri(exception));
  line_ = static_cast<int>(jsc_exception_get_line_number(exception));
  // The engine counts columns from 1, so column 5 becomes 4, and 0 stays 0.
  column_ = std::max(0, static_cast<int>(jsc_exception_get_column_number(exception)) - 1);
  if (!source.empty()) {
    std::string_view line = NthLine(source, line_ - first_line);
    source_line_ = CefString(std::string(line));
  }
}

CefV8StackTraceImpl::CefV8StackTraceImpl(JSCException* exception) {
  const char* trace = jsc_exception_get_backtrace_string(exception);
  if (!trace || !*trace) return;
  std::string_view text(trace);
  // One frame per line: "f\ng\n" has two newlines, giving 3, less one for the trailing newline, so
  // 2.
  frames_ = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (text.back() == '\n') --frames_;
}

namespace cef_v8_internal {

CefRefPtr<CefV8Exception> WrapException(JSCException* exception) {
  if (!exception) return nullptr;
  return new CefV8ExceptionImpl(exception, {}, 0);
}

CefRefPtr<CefV8StackTrace> WrapStackTrace(JSCException* exception) {
  if (!exception) return nullptr;
  return new CefV8StackTraceImpl(exception);
}

}  // namespace cef_v8_internal
