/*
 * Shared helpers over Payload, the variant holding one value of a dictionary, list or CefValue.
 * The typed readers return a default when the payload is missing or of another kind. Adopt and
 * Disown maintain the owner pointer of each dictionary or list node, so a container that is
 * already held, or that would end up inside itself, is stored as a copy instead. DeepCopy and
 * DeepEqual recurse through nested containers.
 */
#include "libcef/values/values_internal.h"

namespace cef_values_internal {
namespace {

template <class T>
const T* As(const Payload* payload) {
  // A null payload pointer reads as absent, so callers can pass lookup results straight in.
  return payload ? std::get_if<T>(payload) : nullptr;
}

Node* NodeOf(CefDictionaryValue* value) { return static_cast<DictionaryValueImpl*>(value); }
Node* NodeOf(CefListValue* value) { return static_cast<ListValueImpl*>(value); }

// True when `node` is `holder` or one of the holders above it.
bool IsSelfOrAncestor(const Node* node, const Node* holder) {
  // Walks the owner links upward from holder. Storing a node that is holder, or one of its
  // ancestors, would create a cycle.
  for (const Node* n = holder; n; n = n->owner) {
    if (n == node) return true;
  }
  return false;
}

template <class T, class CopyFn>
Payload AdoptContainer(Node* holder, CefRefPtr<T> value, CopyFn copy) {
  if (!value) return std::monostate();
  Node* node = NodeOf(value.get());
  // A container that already has an owner, or that would become its own descendant, is swapped for
  // a deep copy; e.g. setting a dictionary into itself stores a copy of it.
  if (node->owner || IsSelfOrAncestor(node, holder)) {
    value = copy(value);
    node = NodeOf(value.get());
  }
  node->owner = holder;
  return value;
}

}  // namespace

bool IsEmptyContainer(const Payload& payload) {
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&payload)) return (*d)->GetSize() == 0;
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&payload)) return (*l)->GetSize() == 0;
  return false;
}

cef_value_type_t TypeOf(const Payload& payload) {
  // The cases follow the order of Payload's alternatives. Index 0 is the empty state and reads as
  // null.
  switch (payload.index()) {
    case 0:
      return VTYPE_NULL;
    case 1:
      return VTYPE_BOOL;
    case 2:
      return VTYPE_INT;
    case 3:
      return VTYPE_DOUBLE;
    case 4:
      return VTYPE_STRING;
    case 5:
      return VTYPE_BINARY;
    case 6:
      return VTYPE_DICTIONARY;
    case 7:
      return VTYPE_LIST;
  }
  return VTYPE_INVALID;
}

bool ReadBool(const Payload* payload) {
  auto* v = As<bool>(payload);
  return v ? *v : false;
}

int ReadInt(const Payload* payload) {
  auto* v = As<int>(payload);
  return v ? *v : 0;
}

double ReadDouble(const Payload* payload) {
  if (auto* d = As<double>(payload)) return *d;
  // An int payload widens to double, whereas ReadInt returns 0 for a double.
  if (auto* i = As<int>(payload)) return *i;
  return 0.0;
}

CefString ReadString(const Payload* payload) {
  auto* v = As<CefString>(payload);
  return v ? *v : CefString();
}

CefRefPtr<CefBinaryValue> ReadBinary(const Payload* payload) {
  auto* v = As<CefRefPtr<CefBinaryValue>>(payload);
  return v ? *v : nullptr;
}

CefRefPtr<CefDictionaryValue> ReadDictionary(const Payload* payload) {
  auto* v = As<CefRefPtr<CefDictionaryValue>>(payload);
  return v ? *v : nullptr;
}

CefRefPtr<CefListValue> ReadList(const Payload* payload) {
  auto* v = As<CefRefPtr<CefListValue>>(payload);
  return v ? *v : nullptr;
}

Payload Adopt(Node* holder, CefRefPtr<CefDictionaryValue> value) {
  return AdoptContainer(holder, value,
                        [](CefRefPtr<CefDictionaryValue> v) { return v->Copy(false); });
}

Payload Adopt(Node* holder, CefRefPtr<CefListValue> value) {
  return AdoptContainer(holder, value, [](CefRefPtr<CefListValue> v) { return v->Copy(); });
}

Payload AdoptPayload(Node* holder, const Payload& payload) {
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&payload)) return Adopt(holder, *d);
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&payload)) return Adopt(holder, *l);
  return payload;
}

Payload AdoptValue(Node* holder, CefRefPtr<CefValue> value) {
  if (!value) return std::monostate();
  return AdoptPayload(holder, static_cast<ValueImpl*>(value.get())->payload());
}

void Disown(Node* holder, const Payload& payload) {
  Node* node = nullptr;
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&payload)) node = NodeOf(d->get());
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&payload)) node = NodeOf(l->get());
  // The owner link is cleared only when it points at this holder. A container owned by another
  // holder keeps its owner.
  if (node && node->owner == holder) node->owner = nullptr;
}

// Containers are rebuilt recursively. The list branch filters here because ListValueImpl::Copy
// takes no exclusion flag.
Payload DeepCopy(const Payload& payload, bool exclude_empty_children) {
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&payload))
    return (*d)->Copy(exclude_empty_children);
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&payload)) {
    if (!exclude_empty_children) return (*l)->Copy();
    CefRefPtr<ListValueImpl> copy = new ListValueImpl();
    for (const Payload& item : static_cast<ListValueImpl*>(l->get())->items()) {
      Payload child = DeepCopy(item, true);
      // A child that is an empty container after its own filtered copy is skipped, so a list of
      // empty lists copies to an empty list.
      if (IsEmptyContainer(child)) continue;
      copy->Append(AdoptPayload(copy.get(), child));
    }
    return CefRefPtr<CefListValue>(copy.get());
  }
  return payload;  // plain values and immutable binaries
}

bool DeepEqual(const Payload& a, const Payload& b) {
  // Payloads of different kinds are unequal even when they are numerically equal, so int 1 and
  // double 1.0 differ. Containers and binaries compare by content, and the rest use variant
  // equality.
  if (a.index() != b.index()) return false;
  if (auto* d = std::get_if<CefRefPtr<CefDictionaryValue>>(&a))
    return (*d)->IsEqual(std::get<CefRefPtr<CefDictionaryValue>>(b));
  if (auto* l = std::get_if<CefRefPtr<CefListValue>>(&a))
    return (*l)->IsEqual(std::get<CefRefPtr<CefListValue>>(b));
  if (auto* bin = std::get_if<CefRefPtr<CefBinaryValue>>(&a))
    return (*bin)->IsEqual(std::get<CefRefPtr<CefBinaryValue>>(b));
  return a == b;
}

// Each call builds a new ValueImpl from the payload. Container payloads are reference-counted
// pointers, so two views of one entry reach the same container.
CefRefPtr<CefValue> MakeView(const Payload& payload) { return new ValueImpl(payload); }

}  // namespace cef_values_internal
