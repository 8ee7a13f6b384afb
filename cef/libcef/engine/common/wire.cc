/*
 * Converts CEF values to GLib variants and back for sending between processes. Bools, int32s,
 * doubles and strings map directly. Dictionaries become a{sv}, lists become av and binaries become
 * bytestrings. Null and any other type become an empty maybe. Decoding follows the same shapes. It
 * refuses other types and nesting past kMaxDepth, and a single bad element fails its whole
 * container. Start data wraps the extra info, interception patterns, secret, log file and crash
 * fields in one fixed tuple.
 */
#include "libcef/engine/common/wire.h"

#include "include/base/cef_logging.h"

namespace cef_engine {
namespace {

// Nesting deeper than this is refused on the way in; the program never
// sends anything close to it.
constexpr int kMaxDepth = 64;

// Declared ahead because dictionaries and values recurse into each other.
GVariant* DictionaryToVariant(CefRefPtr<CefDictionaryValue> dict);

GVariant* ValueToVariant(CefRefPtr<CefValue> value) {
  // A null pointer is handled as VTYPE_NULL.
  switch (value ? value->GetType() : VTYPE_NULL) {
    case VTYPE_BOOL:
      return g_variant_new_boolean(value->GetBool());
    case VTYPE_INT:
      return g_variant_new_int32(value->GetInt());
    case VTYPE_DOUBLE:
      return g_variant_new_double(value->GetDouble());
    case VTYPE_STRING:
      return g_variant_new_string(value->GetString().ToString().c_str());
    case VTYPE_DICTIONARY:
      return DictionaryToVariant(value->GetDictionary());
    case VTYPE_LIST:
      return ListToVariant(value->GetList());
    case VTYPE_BINARY: {
      CefRefPtr<CefBinaryValue> bin = value->GetBinary();
      const size_t size = bin->GetSize();
      // g_malloc(0) gives NULL, so an empty binary still gets a one-byte block for GetData to
      // write into and g_free to release.
      gpointer bytes = g_malloc(size ? size : 1);
      bin->GetData(bytes, size, 0);
      // The variant takes the buffer and frees it with g_free when it is released.
      return g_variant_new_from_data(G_VARIANT_TYPE_BYTESTRING, bytes, size, TRUE, g_free, bytes);
    }
    default:
      // VTYPE_NULL, VTYPE_INVALID and any other type become an empty maybe of variant ("mv"),
      // which the receiving side reads back as null.
      return g_variant_new_maybe(G_VARIANT_TYPE_VARIANT, nullptr);
  }
}

GVariant* DictionaryToVariant(CefRefPtr<CefDictionaryValue> dict) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  CefDictionaryValue::KeyList keys;
  if (dict) dict->GetKeys(keys);
  for (const CefString& key : keys) {
    // The builder takes the floating child variant.
    g_variant_builder_add(&builder, "{sv}", key.ToString().c_str(),
                          ValueToVariant(dict->GetValue(key)));
  }
  return g_variant_builder_end(&builder);
}

bool VariantToValue(GVariant* v, int depth, CefRefPtr<CefValue>* out);

bool VariantToDictionary(GVariant* v, int depth, CefRefPtr<CefDictionaryValue> dict) {
  GVariantIter iter;
  g_variant_iter_init(&iter, v);
  const gchar* key = nullptr;
  GVariant* item = nullptr;
  // "&s" borrows the key from the dictionary; item is a new reference, released below.
  while (g_variant_iter_next(&iter, "{&sv}", &key, &item)) {
    CefRefPtr<CefValue> value;
    const bool ok = VariantToValue(item, depth + 1, &value);
    g_variant_unref(item);
    // One bad entry fails the whole dictionary, and no value is produced for it.
    if (!ok) return false;
    dict->SetValue(key, value);
  }
  return true;
}

bool VariantToListAt(GVariant* v, int depth, CefRefPtr<CefListValue> list) {
  const size_t n = g_variant_n_children(v);
  // Sizing the list first lets SetValue fill each slot by index.
  list->SetSize(n);
  for (size_t i = 0; i < n; ++i) {
    // Each child of an av is a variant box, and the inner value is unboxed before decoding.
    GVariant* boxed = g_variant_get_child_value(v, i);
    GVariant* item = g_variant_get_variant(boxed);
    g_variant_unref(boxed);
    CefRefPtr<CefValue> value;
    const bool ok = VariantToValue(item, depth + 1, &value);
    g_variant_unref(item);
    if (!ok) return false;
    list->SetValue(i, value);
  }
  return true;
}

bool VariantToValue(GVariant* v, int depth, CefRefPtr<CefValue>* out) {
  // Depth grows by one per container: elements of the outer list are at 1. A value inside 65
  // nested containers, the outer list included, is refused.
  if (depth > kMaxDepth) return false;
  CefRefPtr<CefValue> value = CefValue::Create();
  const GVariantType* type = g_variant_get_type(v);
  if (g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)) {
    value->SetBool(g_variant_get_boolean(v));
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE_INT32)) {
    // Only int32 is accepted; a uint32 or int64 falls through to the refusal below.
    value->SetInt(g_variant_get_int32(v));
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE_DOUBLE)) {
    value->SetDouble(g_variant_get_double(v));
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE_STRING)) {
    value->SetString(g_variant_get_string(v, nullptr));
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE("a{sv}"))) {
    CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
    if (!VariantToDictionary(v, depth, dict)) return false;
    value->SetDictionary(dict);
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE("av"))) {
    CefRefPtr<CefListValue> list = CefListValue::Create();
    if (!VariantToListAt(v, depth, list)) return false;
    value->SetList(list);
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE_BYTESTRING)) {
    gsize size = 0;
    // Element size 1: a bytestring is an array of bytes.
    const void* data = g_variant_get_fixed_array(v, &size, 1);
    value->SetBinary(CefBinaryValue::Create(data, size));
  } else if (g_variant_type_equal(type, G_VARIANT_TYPE("mv"))) {
    // An mv stands for null here, and its content is not read.
    value->SetNull();
  } else {
    return false;
  }
  *out = value;
  return true;
}

}  // namespace

GVariant* ListToVariant(CefRefPtr<CefListValue> list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  const size_t n = list ? list->GetSize() : 0;
  for (size_t i = 0; i < n; ++i) {
    g_variant_builder_add(&builder, "v", ValueToVariant(list->GetValue(i)));
  }
  return g_variant_builder_end(&builder);
}

bool VariantToList(GVariant* variant, CefRefPtr<CefListValue> out) {
  // The outer variant must itself be an av, or nothing is decoded.
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("av"))) return false;
  return VariantToListAt(variant, 0, out);
}

GVariant* StartDataToVariant(const StartData& data) {
  GVariantBuilder patterns;
  g_variant_builder_init(&patterns, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& p : data.intercept_patterns) {
    g_variant_builder_add(&patterns, "s", p.c_str());
  }
  // "@av" and "@as" take ready-made variants; the secret, the log file and the crash triple follow
  // as plain strings.
  return g_variant_new("(@av@asss(sss))", ListToVariant(data.extra_info),
                       g_variant_builder_end(&patterns), data.intercept_secret.c_str(),
                       data.log_file.c_str(), data.crash_dump_folder.c_str(),
                       data.crash_product.c_str(), data.crash_version.c_str());
}

bool VariantToStartData(GVariant* variant, StartData* out) {
  // The exact tuple type is checked first, so every child read below exists with the expected
  // type.
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE("(avasss(sss))"))) return false;
  GVariant* list = g_variant_get_child_value(variant, 0);
  out->extra_info = CefListValue::Create();
  // The list's outcome is kept and returned at the end; the other fields are read even when the
  // list fails.
  const bool ok = VariantToList(list, out->extra_info);
  g_variant_unref(list);
  GVariant* patterns = g_variant_get_child_value(variant, 1);
  gsize n = 0;
  // g_variant_get_strv borrows the strings, so only the array itself is freed.
  const gchar** strv = g_variant_get_strv(patterns, &n);
  for (gsize i = 0; i < n; ++i) out->intercept_patterns.emplace_back(strv[i]);
  g_free(strv);
  g_variant_unref(patterns);
  const gchar* secret = nullptr;
  g_variant_get_child(variant, 2, "&s", &secret);
  out->intercept_secret = secret;
  const gchar* log = nullptr;
  g_variant_get_child(variant, 3, "&s", &log);
  out->log_file = log ? log : "";
  const gchar* folder = nullptr;
  const gchar* product = nullptr;
  const gchar* version = nullptr;
  g_variant_get_child(variant, 4, "(&s&s&s)", &folder, &product, &version);
  out->crash_dump_folder = folder;
  out->crash_product = product;
  out->crash_version = version;
  return ok;
}

}  // namespace cef_engine
