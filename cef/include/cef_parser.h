#ifndef CEF_INCLUDE_CEF_PARSER_H_
#define CEF_INCLUDE_CEF_PARSER_H_

#include "include/cef_base.h"
#include "include/cef_values.h"
#include "include/internal/cef_types.h"

// Parses `json_string` into a value tree, or answers null when it is not one
// JSON value (RFC 8259). Numbers without fraction or exponent that fit a
// 32-bit int become VTYPE_INT, every other number VTYPE_DOUBLE. A leading
// UTF-8 byte-order mark is skipped; comments and anything after the value are
// refused; a repeated key keeps its last value; nesting deeper than 200
// arrays and objects is refused. JSON_PARSER_ALLOW_TRAILING_COMMAS accepts
// one comma before a closing bracket or brace.
CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options);

// As CefParseJSON; on failure also says why, with "Line: L, column: C, ..."
// in `error_msg_out`. On success the code is JSON_NO_ERROR and the text empty.
CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string,
                                               cef_json_parser_options_t options,
                                               cef_json_parser_error_t& error_code_out,
                                               CefString& error_msg_out);

// Writes `node` as JSON text: compact unless JSON_WRITER_PRETTY_PRINT
// (three-space indent, line feeds), keys in byte order, integral doubles
// with ".0" unless JSON_WRITER_OMIT_DOUBLE_TYPE_PRESERVATION, non-finite
// doubles as null. A binary value makes the whole write fail (empty text)
// unless JSON_WRITER_OMIT_BINARY_VALUES leaves it out.
CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options);

#endif  // CEF_INCLUDE_CEF_PARSER_H_
