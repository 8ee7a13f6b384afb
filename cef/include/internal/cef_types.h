#ifndef CEF_INCLUDE_INTERNAL_CEF_TYPES_H_
#define CEF_INCLUDE_INTERNAL_CEF_TYPES_H_

#include <cstdint>

// Shared enumerations and plain types of the layer. Thread ids live with the
// task runner (cef_task.h) and network error codes in cef_types_net.h.

// The native window a browser is shown in (an X11 window id or a toolkit
// pointer, depending on who created it). Zero means none.
typedef unsigned long CefWindowHandle;
#define kNullWindowHandle 0UL

typedef enum {
  VTYPE_INVALID = 0,
  VTYPE_NULL,
  VTYPE_BOOL,
  VTYPE_INT,
  VTYPE_DOUBLE,
  VTYPE_STRING,
  VTYPE_BINARY,
  VTYPE_DICTIONARY,
  VTYPE_LIST,
} cef_value_type_t;

// The two processes a message can be addressed to.
typedef enum {
  PID_BROWSER,
  PID_RENDERER,
} cef_process_id_t;
typedef cef_process_id_t CefProcessId;

// Options of CefParseJSON; they combine as bit flags.
typedef enum {
  JSON_PARSER_RFC = 0,
  JSON_PARSER_ALLOW_TRAILING_COMMAS = 1 << 0,
} cef_json_parser_options_t;

// Why CefParseJSONAndReturnError refused a text.
typedef enum {
  JSON_NO_ERROR = 0,
  JSON_INVALID_ESCAPE,
  JSON_SYNTAX_ERROR,
  JSON_UNEXPECTED_TOKEN,
  JSON_TRAILING_COMMA,
  JSON_TOO_MUCH_NESTING,
  JSON_UNEXPECTED_DATA_AFTER_ROOT,
  JSON_UNSUPPORTED_ENCODING,
  JSON_UNQUOTED_DICTIONARY_KEY,
  JSON_PARSE_ERROR_COUNT
} cef_json_parser_error_t;

// Options of CefWriteJSON; they combine as bit flags.
typedef enum {
  JSON_WRITER_DEFAULT = 0,
  // Binary values are left out instead of failing the whole write.
  JSON_WRITER_OMIT_BINARY_VALUES = 1 << 0,
  // Integral doubles are written as integers ("1" instead of "1.0").
  JSON_WRITER_OMIT_DOUBLE_TYPE_PRESERVATION = 1 << 1,
  JSON_WRITER_PRETTY_PRINT = 1 << 2,
} cef_json_writer_options_t;

// Minimum severity of the log file as a browser-process setting.
typedef enum {
  LOGSEVERITY_DEFAULT,
  LOGSEVERITY_VERBOSE,
  LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
  LOGSEVERITY_INFO,
  LOGSEVERITY_WARNING,
  LOGSEVERITY_ERROR,
  LOGSEVERITY_DISABLE = 99
} cef_log_severity_t;

inline cef_json_parser_options_t operator|(cef_json_parser_options_t a,
                                           cef_json_parser_options_t b) {
  return static_cast<cef_json_parser_options_t>(static_cast<int>(a) | static_cast<int>(b));
}
inline cef_json_writer_options_t operator|(cef_json_writer_options_t a,
                                           cef_json_writer_options_t b) {
  return static_cast<cef_json_writer_options_t>(static_cast<int>(a) | static_cast<int>(b));
}

#endif  // CEF_INCLUDE_INTERNAL_CEF_TYPES_H_
