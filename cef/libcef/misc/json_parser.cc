/*
 * Parses JSON text into a CefValue tree with rapidjson's event reader: TreeBuilder turns each
 * event into a value at once and keeps a stack of the containers still open, enforcing the depth
 * limit and converting numbers itself. CefParseJSONAndReturnError skips a leading UTF-8 byte-order
 * mark, runs the reader iteratively with encoding checks and numbers handed over as text, then
 * maps rapidjson's error code and offset to a cef_json_parser_error_t and a "Line: n, column: m"
 * message. The root is handed out only when the reader consumed the whole text.
 */
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "include/cef_parser.h"
#include "libcef/values/values_internal.h"

namespace {

using cef_values_internal::DictionaryValueImpl;
using cef_values_internal::ListValueImpl;
using cef_values_internal::Payload;

// Up to 200 containers may be open at once; the 201st fails with JSON_TOO_MUCH_NESTING.
constexpr size_t kMaxDepth = 200;
// The UTF-8 byte-order mark, skipped if the text starts with it.
constexpr char kBom[] = "\xEF\xBB\xBF";

// Builds the value tree straight from the reader's events.
// Whether the number (JSON grammar) is 1 or more in magnitude: tells a
// conversion that overflowed from one that underflowed.
bool MagnitudeAtLeastOne(const char* s, const char* end) {
  // The value's magnitude is at least 1 when the place of its first nonzero digit plus the
  // exponent is 1 or more: "1e400" gives 1 + 400, so true; "0.001e-400" gives -2 - 400, so false.
  if (*s == '-') ++s;
  const char* exponent_at = std::find_if(s, end, [](char c) { return c == 'e' || c == 'E'; });
  const char* point = std::find(s, exponent_at, '.');
  // Place of the first digit that is not zero: 1 for units, 0 for tenths.
  int64_t place = 0;
  const char* digit = s;
  for (; digit < exponent_at; ++digit) {
    if (digit == point || *digit == '0') continue;
    // For example "120.5" gives place 3, "5" gives 1, "0.1" gives 0 and "0.01" gives -1.
    place = digit < point ? point - digit : -(digit - point - 1);
    break;
  }
  // Only zero digits were found, and zero is never too big.
  if (digit == exponent_at) return false;  // zero
  int64_t exponent = 0;
  bool negative = false;
  const char* p = exponent_at == end ? end : exponent_at + 1;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  // Beyond any place a text can hold; the sum's sign is all that counts.
  constexpr int64_t kCap = int64_t{1} << 40;
  // Accumulation stops once the cap is passed, so an exponent with thousands of digits cannot
  // overflow int64_t.
  for (; p < end && exponent < kCap; ++p) exponent = exponent * 10 + (*p - '0');
  return place + (negative ? -exponent : exponent) >= 1;
}

class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  bool Null() { return Add(std::monostate()); }
  bool Bool(bool b) { return Add(b); }
  // Numbers arrive as their text, which the reader has checked against the
  // grammar: its own conversion of a fraction misreads some (a zero
  // significand with an exponent) and reads out of bounds on others (many
  // digits and a large negative exponent).
  bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
    const char* end = s + length;
    // Text with no point and no exponent becomes an int when it fits: "42" does, while
    // "3000000000" falls through to a double.
    if (std::none_of(s, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; })) {
      int i = 0;
      const std::from_chars_result read = std::from_chars(s, end, i);
      if (read.ec == std::errc() && read.ptr == end) return Add(i);
    }
    double d = 0;
    const std::from_chars_result read = std::from_chars(s, end, d);
    // Out of range with a magnitude of 1 or more ("1e400") stops the parse with number_too_big_;
    // anything smaller ("1e-400") becomes a zero with the sign of the text.
    if (read.ec == std::errc::result_out_of_range) {
      if (MagnitudeAtLeastOne(s, end)) {
        number_too_big_ = true;
        return false;
      }
      d = *s == '-' ? -0.0 : 0.0;
    } else if (read.ec != std::errc() || read.ptr != end) {
      // Returning false ends the parse; with neither flag set, the error maps to JSON_SYNTAX_ERROR
      // through the default case.
      return false;
    }
    return Add(d);
  }
  bool String(const char* s, rapidjson::SizeType length, bool) {
    // The reader's text is only valid during the call, so the string is copied.
    return Add(CefString(std::string(s, length)));
  }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    // Kept until the next value arrives, which Add stores under this key in the innermost open
    // dictionary.
    key_.assign(s, length);
    return true;
  }
  bool StartObject() {
    CefRefPtr<DictionaryValueImpl> dict = new DictionaryValueImpl();
    // Open attaches the new dictionary to its parent before pushing it, so the raw pointer on the
    // stack is owned by the tree.
    return Open(CefRefPtr<CefDictionaryValue>(dict.get()), {nullptr, dict.get()});
  }
  bool EndObject(rapidjson::SizeType) {
    // The reader pairs each end with its start, so there is always an entry to pop.
    open_.pop_back();
    return true;
  }
  bool StartArray() {
    CefRefPtr<ListValueImpl> list = new ListValueImpl();
    return Open(CefRefPtr<CefListValue>(list.get()), {list.get(), nullptr});
  }
  bool EndArray(rapidjson::SizeType) {
    open_.pop_back();
    return true;
  }

  bool too_deep() const { return too_deep_; }
  bool number_too_big() const { return number_too_big_; }
  CefRefPtr<CefValue> TakeRoot() {
    CefRefPtr<cef_values_internal::ValueImpl> value = new cef_values_internal::ValueImpl();
    // Moves root_ out into a fresh value, so it is meant to be called once, after a successful
    // parse.
    value->Take(root_);
    return value.get();
  }

 private:
  struct Open_ {
    ListValueImpl* list;
    DictionaryValueImpl* dict;
  };

  bool Open(Payload container, Open_ frame) {
    // The depth is checked before anything is attached, so a container that is too deep never
    // enters the tree.
    if (open_.size() >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    Add(std::move(container));
    open_.push_back(frame);
    return true;
  }

  bool Add(Payload payload) {
    // With nothing open the value is the root; inside a list it is appended, inside a dictionary
    // it goes under the last key read.
    if (open_.empty()) {
      root_ = std::move(payload);
    } else if (ListValueImpl* list = open_.back().list) {
      list->Append(cef_values_internal::AdoptPayload(list, payload));
    } else {
      DictionaryValueImpl* dict = open_.back().dict;
      dict->Put(key_, cef_values_internal::AdoptPayload(dict, payload));
    }
    return true;
  }

  Payload root_;
  std::vector<Open_> open_;  // raw: each is held by its parent or by root_
  std::string key_;
  bool too_deep_ = false;
  bool number_too_big_ = false;
};

cef_json_parser_error_t ErrorCodeFor(rapidjson::ParseErrorCode code, const std::string& text,
                                     size_t offset, bool too_deep, bool allow_trailing) {
  // Depth comes first: the reader reports a refusal by the builder in the same way whatever its
  // cause, and only the builder's flag tells depth apart.
  if (too_deep) return JSON_TOO_MUCH_NESTING;
  switch (code) {
    case rapidjson::kParseErrorDocumentRootNotSingular:
      return JSON_UNEXPECTED_DATA_AFTER_ROOT;
    case rapidjson::kParseErrorStringEscapeInvalid:
    case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
    case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
      return JSON_INVALID_ESCAPE;
    case rapidjson::kParseErrorStringInvalidEncoding:
      return JSON_UNSUPPORTED_ENCODING;
    case rapidjson::kParseErrorObjectMissName:
    case rapidjson::kParseErrorValueInvalid: {
      // A closing bracket right after a comma: a trailing comma.
      if (!allow_trailing && offset < text.size() && (text[offset] == '}' || text[offset] == ']')) {
        // For example "[1, ]" fails at "]"; backing up over the space finds "," and gives
        // JSON_TRAILING_COMMA.
        size_t i = offset;
        while (i > 0 && std::isspace(static_cast<unsigned char>(text[i - 1]))) --i;
        if (i > 0 && text[i - 1] == ',') return JSON_TRAILING_COMMA;
      }
      return code == rapidjson::kParseErrorObjectMissName ? JSON_UNQUOTED_DICTIONARY_KEY
                                                          : JSON_SYNTAX_ERROR;
    }
    default:
      return JSON_SYNTAX_ERROR;
  }
}

std::string Describe(const std::string& text, size_t offset, const char* what) {
  int line = 1, column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "Line: " + std::to_string(line) + ", column: " + std::to_string(column) + ", " + what;
}

template <unsigned kFlags>
rapidjson::ParseResult Run(const std::string& text, size_t begin, TreeBuilder& builder,
                           size_t* end) {
  rapidjson::Reader reader;
  // The reader sees the text from after the byte-order mark, so its offsets are relative and begin
  // is added back.
  rapidjson::MemoryStream in(text.data() + begin, text.size() - begin);
  rapidjson::ParseResult result = reader.Parse<kFlags>(in, builder);
  *end = begin + in.Tell();
  return result;
}

}  // namespace

CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string,
                                               cef_json_parser_options_t options,
                                               cef_json_parser_error_t& error_code_out,
                                               CefString& error_msg_out) {
  const std::string text = json_string.ToString();
  // A byte-order mark is skipped here, but only at the very start of the text.
  const size_t begin = text.compare(0, 3, kBom) == 0 ? 3 : 0;
  const bool allow_trailing = (options & JSON_PARSER_ALLOW_TRAILING_COMMAS) != 0;

  // Iterative parsing does not recurse on nested input, and numbers as strings send every number
  // to RawNumber as text.
  constexpr unsigned kRfc = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag |
                            rapidjson::kParseNumbersAsStringsFlag;
  TreeBuilder builder;
  size_t end = begin;
  rapidjson::ParseResult result =
      allow_trailing ? Run<kRfc | rapidjson::kParseTrailingCommasFlag>(text, begin, builder, &end)
                     : Run<kRfc>(text, begin, builder, &end);

  if (result && end != text.size()) {
    // The reader stops at a NUL byte as if the text ended there.
    error_code_out = JSON_UNEXPECTED_DATA_AFTER_ROOT;
    error_msg_out = Describe(text, end, "Unexpected data after root element.");
    return nullptr;
  }
  if (!result) {
    size_t offset = begin + result.Offset();
    // Number overflow replaces the reader's code, so the message says the number is too big; the
    // error code itself falls to JSON_SYNTAX_ERROR.
    const rapidjson::ParseErrorCode code =
        builder.number_too_big() ? rapidjson::kParseErrorNumberTooBig : result.Code();
    error_code_out = ErrorCodeFor(code, text, offset, builder.too_deep(), allow_trailing);
    error_msg_out = Describe(
        text, offset, builder.too_deep() ? "Nesting too deep." : rapidjson::GetParseError_En(code));
    return nullptr;
  }
  error_code_out = JSON_NO_ERROR;
  error_msg_out.clear();
  return builder.TakeRoot();
}

CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options) {
  // The error code and message are dropped; failure shows only as a null result.
  cef_json_parser_error_t code;
  CefString message;
  return CefParseJSONAndReturnError(json_string, options, code, message);
}
