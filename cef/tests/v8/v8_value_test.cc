/*
 * Tests of CefV8Value against the live script context that V8Test enters before each test body.
 * Each test either evaluates script through Run or builds values with the CefV8Value factories,
 * and often mixes the two, since both belong to the same entered context. It then checks type
 * predicates, typed getters, property access and attributes, array buffers and identity. The last
 * test exits the context to show which factories need a current context.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cef/tests/v8/v8_test_fixture.h"

namespace {

using V8ValueTest = V8Test;

// Turns the keys GetKeys reports into std::string so they compare directly against a vector
// literal. A failed GetKeys is recorded as a test failure and then yields an empty vector.
std::vector<std::string> Keys(CefRefPtr<CefV8Value> object) {
  std::vector<CefString> keys;
  EXPECT_TRUE(object->GetKeys(keys));
  std::vector<std::string> out;
  for (const CefString& k : keys) out.push_back(k.ToString());
  return out;
}

TEST_F(V8ValueTest, NumberTypesFollowIntegralRanges) {
  struct Case {
    const char* script;
    bool is_int, is_uint;
    int int_value;
    unsigned uint_value;
  };
  // Each row gives what IsInt and IsUInt answer and what the two integer getters read. Inside
  // [-2^31, 2^32-1] the getters wrap modulo 2^32: 2147483648 reads as INT_MIN through GetIntValue,
  // and -1 reads as 4294967295 through GetUIntValue. Outside that range, and for fractions, -0,
  // NaN and Infinity, both getters read 0.
  const Case cases[] = {
      {"0", true, true, 0, 0u},
      {"2147483647", true, true, 2147483647, 2147483647u},
      {"2147483648", false, true, -2147483647 - 1, 2147483648u},
      {"-1", true, false, -1, 4294967295u},
      {"-2147483648", true, false, -2147483647 - 1, 2147483648u},
      {"-2147483649", false, false, 0, 0u},
      {"4294967295", false, true, -1, 4294967295u},
      {"4294967296", false, false, 0, 0u},
      {"1.5", false, false, 0, 0u},
      {"-0", false, false, 0, 0u},
      {"NaN", false, false, 0, 0u},
      {"Infinity", false, false, 0, 0u},
  };
  for (const Case& c : cases) {
    CefRefPtr<CefV8Value> v = Run(c.script);
    ASSERT_TRUE(v) << c.script;
    // Every number, integral or not, also reports IsDouble.
    EXPECT_TRUE(v->IsDouble()) << c.script;
    EXPECT_EQ(v->IsInt(), c.is_int) << c.script;
    EXPECT_EQ(v->IsUInt(), c.is_uint) << c.script;
    EXPECT_EQ(v->GetIntValue(), c.int_value) << c.script;
    EXPECT_EQ(v->GetUIntValue(), c.uint_value) << c.script;
  }
  // NaN never equals itself, so it is checked here with isnan rather than in the table.
  EXPECT_TRUE(std::isnan(Run("NaN")->GetDoubleValue()));
  // Values made natively follow the same rules.
  EXPECT_TRUE(CefV8Value::CreateUInt(5)->IsInt());
  // 2147483648 is above INT_MAX, so that uint is not an int. 3.0 is integral and counts as an int,
  // while 2.9 does not.
  EXPECT_FALSE(CefV8Value::CreateUInt(2147483648u)->IsInt());
  EXPECT_FALSE(CefV8Value::CreateInt(-1)->IsUInt());
  EXPECT_FALSE(CefV8Value::CreateDouble(2.9)->IsInt());
  EXPECT_TRUE(CefV8Value::CreateDouble(3.0)->IsInt());
}

TEST_F(V8ValueTest, ReadsOfTheWrongTypeGiveEmptyValues) {
  CefRefPtr<CefV8Value> values[] = {Run("'12'"), Run("true"), Run("({})"),
                                    CefV8Value::CreateNull()};
  // Getters do not convert between types: the string '12' still reads 0 as an int and as a double.
  EXPECT_EQ(values[0]->GetIntValue(), 0);
  EXPECT_EQ(values[0]->GetDoubleValue(), 0);
  EXPECT_EQ(values[1]->GetIntValue(), 0);
  EXPECT_TRUE(values[1]->GetStringValue().empty());
  EXPECT_FALSE(values[2]->GetBoolValue());
  EXPECT_TRUE(values[2]->GetStringValue().empty());
  // Null has no properties: a read gives a null ref, a write fails, and its array length is 0.
  EXPECT_FALSE(values[3]->GetValue("x"));
  EXPECT_FALSE(values[3]->SetValue("x", values[1], V8_PROPERTY_ATTRIBUTE_NONE));
  EXPECT_EQ(values[3]->GetArrayLength(), 0);
}

TEST_F(V8ValueTest, PropertiesByKeyAndIndex) {
  CefRefPtr<CefV8Value> object =
      Run("var proto = {inherited: 1}; var o = Object.create(proto); "
          "o.b = 1; o.a = 'x'; o[2] = true; o");
  // The integer-like key 2 is listed first, then the string keys in insertion order. The inherited
  // key is not listed, yet HasValue still finds it through the prototype.
  EXPECT_EQ(Keys(object), (std::vector<std::string>{"2", "b", "a"}));
  EXPECT_TRUE(object->HasValue("inherited"));
  EXPECT_TRUE(object->HasValue(2));
  EXPECT_EQ(object->GetValue("a")->GetStringValue().ToString(), "x");
  // A missing key reads as an undefined value, not as a null ref.
  EXPECT_TRUE(object->GetValue("missing")->IsUndefined());

  ASSERT_TRUE(object->SetValue("c", CefV8Value::CreateInt(3), V8_PROPERTY_ATTRIBUTE_NONE));
  // The property set natively shows up in script through the global o, so both sides work on one
  // object.
  EXPECT_EQ(RunString("String(o.c)"), "3");
  EXPECT_TRUE(object->DeleteValue("b"));
  EXPECT_FALSE(object->HasValue("b"));
  EXPECT_TRUE(object->DeleteValue(2));
  // After b and index 2 are deleted, the natively added c follows a.
  EXPECT_EQ(Keys(object), (std::vector<std::string>{"a", "c"}));

  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(2);
  ASSERT_TRUE(array);
  EXPECT_EQ(array->GetArrayLength(), 2);
  // Setting index 3 on a length-2 array grows it to 4, and the holes read as undefined.
  ASSERT_TRUE(array->SetValue(3, CefV8Value::CreateString("z")));
  EXPECT_EQ(array->GetArrayLength(), 4);
  EXPECT_EQ(array->GetValue(3)->GetStringValue().ToString(), "z");
  EXPECT_TRUE(array->GetValue(0)->IsUndefined());
}

TEST_F(V8ValueTest, PropertyAttributes) {
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr, nullptr);
  context_->GetGlobal()->SetValue("obj", object, V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("plain", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_NONE);
  object->SetValue("fixed", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_READONLY);
  object->SetValue("hidden", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_DONTENUM);
  object->SetValue("kept", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_DONTDELETE);
  // The script has no strict directive, so assignments and deletes that the attributes forbid fail
  // without throwing. fixed stays 1, kept survives, and hidden is left out of Object.keys but can
  // still be read.
  EXPECT_EQ(RunString("obj.plain = 2; obj.fixed = 2; delete obj.kept; "
                      "delete obj.plain; [Object.keys(obj).join(), obj.fixed, "
                      "obj.hidden, 'kept' in obj, 'plain' in obj].join(';')"),
            "fixed,kept;1;1;true;false");
}

TEST_F(V8ValueTest, ThrowingGetterLeavesTheExceptionOnTheValue) {
  CefRefPtr<CefV8Value> object = Run("({get bad() { throw new Error('getter'); }, good: 1})");
  // The getter's throw makes GetValue return a null ref. The exception is kept on the object and
  // the context's own exception slot stays clear, so a later read such as good still works.
  EXPECT_FALSE(object->GetValue("bad"));
  ASSERT_TRUE(object->HasException());
  EXPECT_EQ(object->GetException()->GetMessage().ToString(), "Error: getter");
  EXPECT_EQ(object->GetValue("good")->GetIntValue(), 1);
  EXPECT_EQ(jsc_context_get_exception(js_), nullptr);
}

TEST_F(V8ValueTest, ArrayBufferHoldsItsOwnCopy) {
  unsigned char bytes[] = {1, 2, 3, 250};
  CefRefPtr<CefV8Value> buffer = CefV8Value::CreateArrayBufferWithCopy(bytes, sizeof(bytes));
  ASSERT_TRUE(buffer);
  // The buffer copied the bytes when it was created, so this change never reaches script, which
  // still sees 1,2,3,250.
  bytes[0] = 99;
  EXPECT_TRUE(buffer->IsArrayBuffer());
  EXPECT_TRUE(buffer->IsObject());
  EXPECT_EQ(buffer->GetArrayBufferByteLength(), 4u);
  context_->GetGlobal()->SetValue("buf", buffer, V8_PROPERTY_ATTRIBUTE_NONE);
  EXPECT_EQ(RunString("Array.from(new Uint8Array(buf)).join()"), "1,2,3,250");

  // A null pointer with length 0 makes a valid empty buffer, but a null pointer with a nonzero
  // length yields no value.
  CefRefPtr<CefV8Value> empty = CefV8Value::CreateArrayBufferWithCopy(nullptr, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->IsArrayBuffer());
  EXPECT_EQ(empty->GetArrayBufferByteLength(), 0u);
  context_->GetGlobal()->SetValue("empty", empty, V8_PROPERTY_ATTRIBUTE_NONE);
  EXPECT_EQ(RunString("String(new Uint8Array(empty).length)"), "0");
  EXPECT_FALSE(CefV8Value::CreateArrayBufferWithCopy(nullptr, 3));
}

TEST_F(V8ValueTest, ArrayBufferOfTheScriptIsRead) {
  // u.buffer is the ArrayBuffer behind the typed array, and GetArrayBufferData returns its five
  // bytes for comparison.
  CefRefPtr<CefV8Value> buffer = Run("var u = new Uint8Array([5, 6, 7, 8, 9]); u.buffer");
  ASSERT_TRUE(buffer->IsArrayBuffer());
  ASSERT_EQ(buffer->GetArrayBufferByteLength(), 5u);
  const unsigned char expected[] = {5, 6, 7, 8, 9};
  EXPECT_EQ(std::memcmp(buffer->GetArrayBufferData(), expected, 5), 0);

  // Only ArrayBuffers count as such.
  for (const char* other : {"u", "({byteLength: 3})", "'abc'", "[1]"}) {
    // The typed array itself, an object with a byteLength field, a string and an array all fail
    // IsArrayBuffer, and each reads length 0 and null data.
    CefRefPtr<CefV8Value> v = Run(other);
    EXPECT_FALSE(v->IsArrayBuffer()) << other;
    EXPECT_EQ(v->GetArrayBufferByteLength(), 0u) << other;
    EXPECT_EQ(v->GetArrayBufferData(), nullptr) << other;
  }
}

TEST_F(V8ValueTest, SameObjectAndSamePrimitive) {
  CefRefPtr<CefV8Value> a = Run("var shared = {}; shared");
  // IsSame compares objects by identity and primitives by type and value. So 3 matches uint 3 but
  // not the string "3", and null differs from undefined.
  EXPECT_TRUE(a->IsSame(Run("shared")));
  EXPECT_FALSE(a->IsSame(Run("({})")));
  EXPECT_TRUE(Run("'t'")->IsSame(CefV8Value::CreateString("t")));
  EXPECT_TRUE(Run("3")->IsSame(CefV8Value::CreateUInt(3)));
  EXPECT_FALSE(Run("3")->IsSame(CefV8Value::CreateString("3")));
  EXPECT_FALSE(Run("null")->IsSame(CefV8Value::CreateUndefined()));
}

TEST_F(V8ValueTest, ObjectsNeedACurrentContext) {
  // Exiting the only entered context leaves none current, so every object-like factory below
  // returns a null ref.
  ASSERT_TRUE(context_->Exit());
  EXPECT_FALSE(CefV8Value::CreateObject(nullptr, nullptr));
  EXPECT_FALSE(CefV8Value::CreateArray(1));
  EXPECT_FALSE(CefV8Value::CreateArrayBufferWithCopy("x", 1));
  EXPECT_FALSE(CefV8Value::CreateFunction("f", new RecordingHandler()));
  // Primitives do not.
  EXPECT_EQ(CefV8Value::CreateString("s")->GetStringValue().ToString(), "s");
}

}  // namespace
