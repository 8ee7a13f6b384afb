/*
 * Implements the shared value types as plain in-memory containers: each dictionary, list and
 * standalone value keeps its slots as Payload variants. Typed getters go through the Read helpers,
 * and setters go through a private Store or Replace. Child dictionaries and lists enter a slot
 * through the Adopt helpers, which tie them to the holding Node, and leave through Disown when
 * they are overwritten, removed or destroyed. Trees built in bulk use Put and Append, which skip
 * adoption, so their payloads must already be adopted by that holder. Binary blobs are copied once
 * at construction and never change.
 */
#ifndef CEF_LIBCEF_VALUES_VALUES_INTERNAL_H_
#define CEF_LIBCEF_VALUES_VALUES_INTERNAL_H_

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "include/cef_values.h"

namespace cef_values_internal {

// What one slot of a container (or one CefValue) holds; std::monostate is null.
using Payload =
    std::variant<std::monostate, bool, int, double, CefString, CefRefPtr<CefBinaryValue>,
                 CefRefPtr<CefDictionaryValue>, CefRefPtr<CefListValue>>;

// Anything that can hold a child dictionary or list. A child records the one
// holder that owns it, so a second holder stores a copy and no cycle forms.
struct Node {
  // Back pointer with no reference count: the holder keeps the child alive through the CefRefPtr
  // in its Payload, so the child only records who holds it. Null means free, and that is what
  // IsOwned reports.
  Node* owner = nullptr;
};

cef_value_type_t TypeOf(const Payload& payload);
// Each reader takes a pointer, so a missing key (from Find) or an out-of-range index (from At)
// reaches it as null instead of being checked at every call site.
bool ReadBool(const Payload* payload);
int ReadInt(const Payload* payload);
double ReadDouble(const Payload* payload);
CefString ReadString(const Payload* payload);
CefRefPtr<CefBinaryValue> ReadBinary(const Payload* payload);
CefRefPtr<CefDictionaryValue> ReadDictionary(const Payload* payload);
CefRefPtr<CefListValue> ReadList(const Payload* payload);

// Makes `value` a child of `holder`: the object itself when it is free and
// not an ancestor of `holder`, else a deep copy. A null `value` gives null.
Payload Adopt(Node* holder, CefRefPtr<CefDictionaryValue> value);
Payload Adopt(Node* holder, CefRefPtr<CefListValue> value);
// `payload` with its container (if any) adopted by `holder`.
Payload AdoptPayload(Node* holder, const Payload& payload);
bool IsEmptyContainer(const Payload& payload);
// The payload of a CefValue, its containers adopted by `holder`.
Payload AdoptValue(Node* holder, CefRefPtr<CefValue> value);
// Called when `holder` lets go of `payload` (overwritten, removed, destroyed).
void Disown(Node* holder, const Payload& payload);

Payload DeepCopy(const Payload& payload, bool exclude_empty_children);
bool DeepEqual(const Payload& a, const Payload& b);
// A standalone CefValue holding `payload` (containers shared, not adopted).
CefRefPtr<CefValue> MakeView(const Payload& payload);

// Map-backed dictionary. It is also a Node, so it can pass itself as the holder when it adopts
// child containers.
class DictionaryValueImpl : public CefDictionaryValue, public Node {
 public:
  DictionaryValueImpl() = default;
  ~DictionaryValueImpl() override;

  // Stores an already adopted payload; used when building trees.
  void Put(std::string key, Payload payload);
  // Read-only view of the slots for walking a tree; the reference is only good while this
  // dictionary lives.
  const std::map<std::string, Payload>& entries() const { return values_; }

  bool IsValid() override { return true; }
  // True only while some container's slot holds this object as its adopted child.
  bool IsOwned() override { return owner != nullptr; }
  bool IsReadOnly() override { return false; }
  // Identity, not content: two distinct dictionaries with equal entries are not the same. IsEqual
  // is the content comparison.
  bool IsSame(CefRefPtr<CefDictionaryValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) override;
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override;

  size_t GetSize() override { return values_.size(); }
  bool Clear() override;
  // Rests on Find, so it agrees with every getter about which keys exist.
  bool HasKey(const CefString& key) override { return Find(key) != nullptr; }
  bool GetKeys(KeyList& keys) override;
  bool Remove(const CefString& key) override;
  cef_value_type_t GetType(const CefString& key) override;
  CefRefPtr<CefValue> GetValue(const CefString& key) override;
  bool GetBool(const CefString& key) override { return ReadBool(Find(key)); }
  int GetInt(const CefString& key) override { return ReadInt(Find(key)); }
  double GetDouble(const CefString& key) override { return ReadDouble(Find(key)); }
  CefString GetString(const CefString& key) override { return ReadString(Find(key)); }
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) override {
    return ReadBinary(Find(key));
  }
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) override {
    return ReadDictionary(Find(key));
  }
  CefRefPtr<CefListValue> GetList(const CefString& key) override { return ReadList(Find(key)); }

  bool SetValue(const CefString& key, CefRefPtr<CefValue> value) override;
  bool SetNull(const CefString& key) override { return Store(key, std::monostate()); }
  bool SetBool(const CefString& key, bool value) override { return Store(key, value); }
  bool SetInt(const CefString& key, int value) override { return Store(key, value); }
  bool SetDouble(const CefString& key, double value) override { return Store(key, value); }
  bool SetString(const CefString& key, const CefString& value) override {
    return Store(key, value);
  }
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) override;
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override;

 private:
  // Gives null when `key` is absent; the CefString key is looked up among std::string map keys.
  const Payload* Find(const CefString& key) const;
  bool Store(const CefString& key, Payload payload);

  std::map<std::string, Payload> values_;  // UTF-8 keys: byte order
  IMPLEMENT_REFCOUNTING(DictionaryValueImpl);
};

// Vector-backed list. Like the dictionary, it is a Node so its slots can adopt child containers.
class ListValueImpl : public CefListValue, public Node {
 public:
  ListValueImpl() = default;
  ~ListValueImpl() override;

  // Appends an already adopted payload; used when building trees.
  void Append(Payload payload) { values_.push_back(std::move(payload)); }
  const std::vector<Payload>& items() const { return values_; }

  bool IsValid() override { return true; }
  bool IsOwned() override { return owner != nullptr; }
  bool IsReadOnly() override { return false; }
  bool IsSame(CefRefPtr<CefListValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefListValue> that) override;
  CefRefPtr<CefListValue> Copy() override;

  bool SetSize(size_t size) override;
  size_t GetSize() override { return values_.size(); }
  // Clear shares SetSize's path, so both drop slots in the same way.
  bool Clear() override { return SetSize(0); }
  bool Remove(size_t index) override;
  cef_value_type_t GetType(size_t index) override;
  CefRefPtr<CefValue> GetValue(size_t index) override;
  bool GetBool(size_t index) override { return ReadBool(At(index)); }
  int GetInt(size_t index) override { return ReadInt(At(index)); }
  double GetDouble(size_t index) override { return ReadDouble(At(index)); }
  CefString GetString(size_t index) override { return ReadString(At(index)); }
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) override { return ReadBinary(At(index)); }
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) override {
    return ReadDictionary(At(index));
  }
  CefRefPtr<CefListValue> GetList(size_t index) override { return ReadList(At(index)); }

  bool SetValue(size_t index, CefRefPtr<CefValue> value) override;
  bool SetNull(size_t index) override { return Store(index, std::monostate()); }
  bool SetBool(size_t index, bool value) override { return Store(index, value); }
  bool SetInt(size_t index, int value) override { return Store(index, value); }
  bool SetDouble(size_t index, double value) override { return Store(index, value); }
  bool SetString(size_t index, const CefString& value) override { return Store(index, value); }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override;
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(size_t index, CefRefPtr<CefListValue> value) override;

 private:
  // Bounds check behind every getter: with three items, index 2 gives the last slot and index 3 or
  // more gives null. Being size_t, an index can't be negative.
  const Payload* At(size_t index) const {
    return index < values_.size() ? &values_[index] : nullptr;
  }
  bool Store(size_t index, Payload payload);

  std::vector<Payload> values_;
  IMPLEMENT_REFCOUNTING(ListValueImpl);
};

// Standalone value with a single slot and no key or index. It is a Node so that a container it
// holds can be adopted by it.
class ValueImpl : public CefValue, public Node {
 public:
  ValueImpl() = default;
  explicit ValueImpl(Payload payload) : payload_(std::move(payload)) {}
  // Tells the held container, if any, that this value lets go of it before the payload is
  // destroyed.
  ~ValueImpl() override { Disown(this, payload_); }

  const Payload& payload() const { return payload_; }
  // Holds `payload`, taking its container as this value's own.
  void Take(const Payload& payload) { Replace(AdoptPayload(this, payload)); }

  bool IsValid() override { return true; }
  // Always false: Payload has no alternative for a CefValue, so a ValueImpl never sits in a
  // container's slot itself.
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return false; }
  bool IsSame(CefRefPtr<CefValue> that) override;
  bool IsEqual(CefRefPtr<CefValue> that) override;
  CefRefPtr<CefValue> Copy() override;

  cef_value_type_t GetType() override { return TypeOf(payload_); }
  bool GetBool() override { return ReadBool(&payload_); }
  int GetInt() override { return ReadInt(&payload_); }
  double GetDouble() override { return ReadDouble(&payload_); }
  CefString GetString() override { return ReadString(&payload_); }
  CefRefPtr<CefBinaryValue> GetBinary() override { return ReadBinary(&payload_); }
  CefRefPtr<CefDictionaryValue> GetDictionary() override { return ReadDictionary(&payload_); }
  CefRefPtr<CefListValue> GetList() override { return ReadList(&payload_); }

  bool SetNull() override { return Replace(std::monostate()); }
  bool SetBool(bool value) override { return Replace(value); }
  bool SetInt(int value) override { return Replace(value); }
  bool SetDouble(double value) override { return Replace(value); }
  bool SetString(const CefString& value) override { return Replace(value); }
  bool SetBinary(CefRefPtr<CefBinaryValue> value) override;
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value) override;
  bool SetList(CefRefPtr<CefListValue> value) override;

 private:
  // Single entry point for every setter and for Take.
  bool Replace(Payload payload);

  Payload payload_;
  IMPLEMENT_REFCOUNTING(ValueImpl);
};

// Immutable byte blob. The constructor copies `size` bytes from `data` once, so the caller's
// buffer may go away afterwards, and data_ is const from then on. A size of 0 gives an empty blob.
class BinaryValueImpl : public CefBinaryValue {
 public:
  BinaryValueImpl(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

  const std::vector<uint8_t>& bytes() const { return data_; }

  bool IsValid() override { return true; }
  // Always false: only dictionaries and lists are Nodes, so a blob is never recorded as held by a
  // container.
  bool IsOwned() override { return false; }
  bool IsSame(CefRefPtr<CefBinaryValue> that) override { return that.get() == this; }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override;
  CefRefPtr<CefBinaryValue> Copy() override;
  size_t GetSize() override { return data_.size(); }
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) override;

 private:
  const std::vector<uint8_t> data_;
  IMPLEMENT_REFCOUNTING(BinaryValueImpl);
};

}  // namespace cef_values_internal

#endif  // CEF_LIBCEF_VALUES_VALUES_INTERNAL_H_
