/*
 * Serializes a CefValue tree to JSON text with rapidjson. CefWriteJSON picks a compact or a pretty
 * writer from the options, and WriteTree walks the value's payload variant through TreeWriter,
 * which recurses into dictionaries and lists. A binary value either fails the whole write or, with
 * JSON_WRITER_OMIT_BINARY_VALUES, is skipped by its container or at the root. Any failure makes
 * CefWriteJSON return an empty string rather than partial text.
 */
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <string>

#include "include/cef_parser.h"
#include "libcef/values/values_internal.h"

namespace {

using cef_values_internal::DictionaryValueImpl;
using cef_values_internal::ListValueImpl;
using cef_values_internal::Payload;

// Integral doubles within this bound are exact as 64-bit integers.
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53

template <class Writer>
class TreeWriter {
 public:
  TreeWriter(Writer& writer, int options) : writer_(writer), options_(options) {}

  // False when a binary value cannot be written.
  bool Write(const Payload& payload) {
    // Dispatches on the variant's alternative index, in this order: null, bool, int, double,
    // string, binary, dictionary, list.
    switch (payload.index()) {
      case 0:
        return writer_.Null();
      case 1:
        return writer_.Bool(std::get<bool>(payload));
      case 2:
        return writer_.Int(std::get<int>(payload));
      case 3:
        return WriteDouble(std::get<double>(payload));
      case 4: {
        std::string s = std::get<CefString>(payload).ToString();
        return writer_.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
      }
      // A binary that reaches this point was not omitted, so the whole write fails.
      case 5:
        return false;  // binaries are left out by the containers when asked
      case 6:
        return WriteDictionary(
            static_cast<DictionaryValueImpl&>(*std::get<CefRefPtr<CefDictionaryValue>>(payload)));
      case 7:
        return WriteList(static_cast<ListValueImpl&>(*std::get<CefRefPtr<CefListValue>>(payload)));
    }
    return false;
  }

  bool Omitted(const Payload& payload) const {
    return payload.index() == 5 && (options_ & JSON_WRITER_OMIT_BINARY_VALUES);
  }

 private:
  bool WriteDouble(double d) {
    // NaN and the infinities have no JSON form, so they are written as null.
    if (!std::isfinite(d)) return writer_.Null();
    // With this option, 3.0 is written as 3. A value of 2.5, or an integral 1e300 that lies beyond
    // 2^53, stays a double.
    if ((options_ & JSON_WRITER_OMIT_DOUBLE_TYPE_PRESERVATION) && std::floor(d) == d &&
        std::fabs(d) <= kMaxExactInteger)
      return writer_.Int64(static_cast<int64_t>(d));
    return writer_.Double(d);
  }

  bool WriteDictionary(const DictionaryValueImpl& dict) {
    writer_.StartObject();
    for (const auto& [key, payload] : dict.entries()) {
      if (Omitted(payload)) continue;
      writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
      // A failure here leaves the object open, and CefWriteJSON then discards the buffer.
      if (!Write(payload)) return false;
    }
    return writer_.EndObject();
  }

  bool WriteList(const ListValueImpl& list) {
    writer_.StartArray();
    for (const Payload& payload : list.items()) {
      if (Omitted(payload)) continue;
      if (!Write(payload)) return false;
    }
    return writer_.EndArray();
  }

  Writer& writer_;
  const int options_;
};

template <class Writer>
bool WriteTree(Writer& writer, const Payload& root, int options) {
  TreeWriter<Writer> tree(writer, options);
  // An omitted binary root writes nothing and counts as success, which gives an empty string.
  if (tree.Omitted(root)) return true;
  return tree.Write(root);
}

}  // namespace

CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options) {
  if (!node) return CefString();
  const Payload& root = static_cast<cef_values_internal::ValueImpl*>(node.get())->payload();
  rapidjson::StringBuffer out;
  bool ok;
  if (options & JSON_WRITER_PRETTY_PRINT) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 3);
    ok = WriteTree(writer, root, options);
    // Pretty output ends with a newline unless nothing was written.
    if (ok && out.GetSize() > 0) out.Put('\n');
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    ok = WriteTree(writer, root, options);
  }
  if (!ok) return CefString();
  return CefString(std::string(out.GetString(), out.GetSize()));
}
