/*
 * Tests the CEF value types: lists, dictionaries, single values and binary blobs. ListOfEveryType
 * builds a list whose index picks the type under test, and tests read it back with every typed
 * getter. Other tests fix container rules: padding and cutting lists, listing keys in byte order,
 * a stored child being shared with its first holder, copies taken instead of cycles, deep copy and
 * equality, and copies that leave out empty children.
 */
#include "include/cef_values.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One list holding every type, index = type under test.
CefRefPtr<CefListValue> ListOfEveryType() {
  // Indexes 0 to 7 hold null, true, 7, 2.5, "text", three bytes, a dictionary {k: 1} and a list
  // [1]. The tests below hard-code these values.
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetNull(0);
  list->SetBool(1, true);
  list->SetInt(2, 7);
  list->SetDouble(3, 2.5);
  list->SetString(4, "text");
  const char bytes[] = {1, 2, 3};
  list->SetBinary(5, CefBinaryValue::Create(bytes, sizeof(bytes)));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("k", 1);
  list->SetDictionary(6, dict);
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  inner->SetInt(0, 1);
  list->SetList(7, inner);
  return list;
}

}  // namespace

TEST(CefListValue, TypedGettersAnswerDefaultsOnOtherTypesAndPastTheEnd) {
  CefRefPtr<CefListValue> list = ListOfEveryType();
  ASSERT_EQ(list->GetSize(), 8u);
  const cef_value_type_t types[] = {VTYPE_NULL,   VTYPE_BOOL,   VTYPE_INT,        VTYPE_DOUBLE,
                                    VTYPE_STRING, VTYPE_BINARY, VTYPE_DICTIONARY, VTYPE_LIST};
  // Index 8 is one past the end, where GetType answers VTYPE_INVALID and every getter answers its
  // default.
  for (size_t i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    cef_value_type_t type = i < 8 ? types[i] : VTYPE_INVALID;
    EXPECT_EQ(list->GetType(i), type);
    EXPECT_EQ(list->GetBool(i), type == VTYPE_BOOL);
    EXPECT_EQ(list->GetInt(i), type == VTYPE_INT ? 7 : 0);
    // An int reads as a double too.
    double expected_double = type == VTYPE_DOUBLE ? 2.5 : type == VTYPE_INT ? 7.0 : 0.0;
    EXPECT_EQ(list->GetDouble(i), expected_double);
    EXPECT_EQ(list->GetString(i), CefString(type == VTYPE_STRING ? "text" : ""));
    EXPECT_EQ(list->GetBinary(i) != nullptr, type == VTYPE_BINARY);
    EXPECT_EQ(list->GetDictionary(i) != nullptr, type == VTYPE_DICTIONARY);
    EXPECT_EQ(list->GetList(i) != nullptr, type == VTYPE_LIST);
    // GetValue answers for every stored index, the null at 0 included, and gives null only past
    // the end.
    EXPECT_EQ(list->GetValue(i) != nullptr, i < 8);
  }
}

TEST(CefListValue, SettingPastTheEndPadsWithNullsAndSetSizeCuts) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Setting index 2 on an empty list pads indexes 0 and 1 with nulls, so the size becomes 3.
  list->SetString(2, "c");
  EXPECT_EQ(list->GetSize(), 3u);
  EXPECT_EQ(list->GetType(0), VTYPE_NULL);
  EXPECT_EQ(list->GetType(1), VTYPE_NULL);
  list->SetSize(5);
  EXPECT_EQ(list->GetType(4), VTYPE_NULL);
  // Removing index 0 shifts "c" from index 2 to index 1.
  EXPECT_TRUE(list->Remove(0));
  EXPECT_EQ(list->GetString(1), CefString("c"));
  EXPECT_FALSE(list->Remove(10));
  // Shrinking to 1 drops everything after index 0, so index 1 is now past the end.
  list->SetSize(1);
  EXPECT_EQ(list->GetSize(), 1u);
  EXPECT_EQ(list->GetType(1), VTYPE_INVALID);
  list->Clear();
  EXPECT_EQ(list->GetSize(), 0u);
}

TEST(CefDictionaryValue, KeysAreListedInUtf8ByteOrder) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  // U+FF21 sorts before U+1F600 in UTF-8 but after it in UTF-16.
  const char* keys[] = {"b", "\xF0\x9F\x98\x80", "B", "a", "\xEF\xBC\xA1", "10", "9", ""};
  for (const char* key : keys) dict->SetBool(key, true);
  CefDictionaryValue::KeyList listed;
  dict->GetKeys(listed);
  std::vector<std::string> order;
  for (const CefString& key : listed) order.push_back(key.ToString());
  // Keys are compared as raw bytes: the empty key comes first, "10" sorts before "9", uppercase
  // before lowercase, and the multibyte keys come last.
  EXPECT_EQ(order, (std::vector<std::string>{"", "10", "9", "B", "a", "b", "\xEF\xBC\xA1",
                                             "\xF0\x9F\x98\x80"}));
}

TEST(CefDictionaryValue, TypedGettersOnAbsentAndOtherTypes) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("s", "x");
  dict->SetInt("i", -3);
  EXPECT_EQ(dict->GetType("missing"), VTYPE_INVALID);
  EXPECT_EQ(dict->GetValue("missing"), nullptr);
  EXPECT_EQ(dict->GetInt("s"), 0);
  EXPECT_EQ(dict->GetString("i"), CefString(""));
  EXPECT_FALSE(dict->GetBool("i"));
  // As in lists, an int reads through GetDouble, so -3 gives -3.0.
  EXPECT_EQ(dict->GetDouble("i"), -3.0);
  dict->SetString("i", "now text");  // replacing changes the type
  EXPECT_EQ(dict->GetType("i"), VTYPE_STRING);
  EXPECT_TRUE(dict->Remove("i"));
  EXPECT_FALSE(dict->HasKey("i"));
  EXPECT_FALSE(dict->Remove("i"));
}

TEST(CefValues, ChildContainersAreSharedUntilStoredTwice) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  EXPECT_FALSE(dict->IsOwned());
  // The first container to store dict takes that very object, and from then on IsOwned reports
  // true.
  list->SetDictionary(0, dict);
  EXPECT_TRUE(dict->IsOwned());
  dict->SetString("late", "seen");  // the list holds this very object
  EXPECT_EQ(list->GetDictionary(0)->GetString("late"), CefString("seen"));

  // A second holder gets a copy: later changes do not reach it.
  CefRefPtr<CefListValue> other = CefListValue::Create();
  // dict is already owned, so other stores a copy taken at this moment: it has late but not later.
  other->SetDictionary(0, dict);
  dict->SetString("later", "only in the first");
  EXPECT_FALSE(other->GetDictionary(0)->HasKey("later"));
  EXPECT_TRUE(other->GetDictionary(0)->HasKey("late"));

  // Removing frees the child for another holder.
  list->Remove(0);
  EXPECT_FALSE(dict->IsOwned());
}

TEST(CefValues, StoringAContainerInsideItselfStoresACopy) {
  CefRefPtr<CefListValue> outer = CefListValue::Create();
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  outer->SetInt(0, 1);
  outer->SetList(1, inner);
  // Each store would close a loop, so the list stores a copy instead of the object itself.
  inner->SetList(0, outer);  // would be a cycle
  inner->SetList(1, inner);  // so would this
  // Neither child is the list it was built from, though the copy of outer still holds 1 at index
  // 0.
  EXPECT_FALSE(inner->GetList(0)->IsSame(outer));
  EXPECT_EQ(inner->GetList(0)->GetInt(0), 1);
  EXPECT_FALSE(inner->GetList(1)->IsSame(inner));
  // Leak sanitizer reports a cycle here if one was formed.
}

TEST(CefValues, CopyIsDeepAndEqual) {
  CefRefPtr<CefListValue> list = ListOfEveryType();
  CefRefPtr<CefListValue> copy = list->Copy();
  EXPECT_TRUE(copy->IsEqual(list));
  EXPECT_FALSE(copy->IsSame(list));
  // Changing the copy's child leaves the original's child at 1, which shows the copy is deep.
  // After that the two no longer compare equal.
  copy->GetDictionary(6)->SetInt("k", 2);
  EXPECT_EQ(list->GetDictionary(6)->GetInt("k"), 1);
  EXPECT_FALSE(copy->IsEqual(list));

  // An int and a double of the same amount are different values.
  CefRefPtr<CefValue> i = CefValue::Create();
  CefRefPtr<CefValue> d = CefValue::Create();
  i->SetInt(1);
  d->SetDouble(1.0);
  EXPECT_FALSE(i->IsEqual(d));
}

TEST(CefDictionaryValue, CopyCanLeaveOutEmptyChildren) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetDictionary("empty", CefDictionaryValue::Create());
  CefRefPtr<CefListValue> holds_only_empty = CefListValue::Create();
  holds_only_empty->SetList(0, CefListValue::Create());
  dict->SetList("nested", holds_only_empty);
  dict->SetInt("kept", 1);
  // Copy(true) drops empty, and also nested, whose only child is an empty list, leaving only kept.
  // Copy(false) keeps all three keys.
  CefRefPtr<CefDictionaryValue> copy = dict->Copy(true);
  CefDictionaryValue::KeyList keys;
  copy->GetKeys(keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], CefString("kept"));
  EXPECT_EQ(dict->Copy(false)->GetSize(), 3u);
}

TEST(CefValue, HoldsOneValueAndReadsLikeTheContainers) {
  CefRefPtr<CefValue> value = CefValue::Create();
  // A newly created CefValue holds null.
  EXPECT_EQ(value->GetType(), VTYPE_NULL);
  value->SetInt(5);
  EXPECT_EQ(value->GetInt(), 5);
  EXPECT_EQ(value->GetDouble(), 5.0);
  EXPECT_EQ(value->GetString(), CefString(""));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  value->SetDictionary(dict);
  EXPECT_EQ(value->GetType(), VTYPE_DICTIONARY);
  // Once the value holds a dictionary, reading it as an int falls back to 0.
  EXPECT_EQ(value->GetInt(), 0);
  EXPECT_FALSE(value->SetDictionary(nullptr));

  // A value read from a container shares the container's children.
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetDictionary(0, CefDictionaryValue::Create());
  // GetValue gives a view onto the stored dictionary. Writing through it changes the list, and two
  // views of the same index are IsSame.
  CefRefPtr<CefValue> view = list->GetValue(0);
  view->GetDictionary()->SetBool("b", true);
  EXPECT_TRUE(list->GetDictionary(0)->GetBool("b"));
  EXPECT_TRUE(view->IsSame(list->GetValue(0)));

  // Storing a value stores its content.
  CefRefPtr<CefValue> text = CefValue::Create();
  text->SetString("t");
  list->SetValue(1, text);
  EXPECT_EQ(list->GetString(1), CefString("t"));
}

TEST(CefBinaryValue, CopiesItsBytesAndReadsByOffset) {
  char bytes[] = {'a', 'b', 'c', 'd'};
  CefRefPtr<CefBinaryValue> bin = CefBinaryValue::Create(bytes, sizeof(bytes));
  // Create copied the bytes, so this change leaves the blob reading "abcd".
  bytes[0] = 'z';
  char out[8] = {};
  // GetData copies at most the requested size, starting at the offset, and returns how many bytes
  // it copied. That gives 4 for 8 requested, 2 from offset 1, and 0 at offset 4, which is the end.
  EXPECT_EQ(bin->GetData(out, sizeof(out), 0), 4u);
  EXPECT_EQ(std::string(out, 4), "abcd");
  EXPECT_EQ(bin->GetData(out, 2, 1), 2u);
  EXPECT_EQ(std::string(out, 2), "bc");
  EXPECT_EQ(bin->GetData(out, sizeof(out), 4), 0u);
  // Null data with a nonzero size yields no blob.
  EXPECT_EQ(CefBinaryValue::Create(nullptr, 3), nullptr);
  EXPECT_TRUE(bin->Copy()->IsEqual(bin));
}
