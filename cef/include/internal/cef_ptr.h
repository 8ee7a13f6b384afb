/*
 * Manages one counted reference to an object that has AddRef() and Release(). Copying adds a
 * reference, moving hands it over unchanged, and destruction or reassignment drops it. A null
 * pointer holds no reference. The comparison operators compare raw addresses only, so two pointers
 * are equal only when they point to the same object.
 */
#ifndef CEF_INCLUDE_INTERNAL_CEF_PTR_H_
#define CEF_INCLUDE_INTERNAL_CEF_PTR_H_

#include <cstddef>
#include <utility>

// Intrusive smart pointer over any type with AddRef()/Release().
template <class T>
class CefRefPtr {
 public:
  typedef T element_type;

  CefRefPtr() noexcept : ptr_(nullptr) {}
  CefRefPtr(std::nullptr_t) noexcept : ptr_(nullptr) {}
  CefRefPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  CefRefPtr(const CefRefPtr& r) : CefRefPtr(r.ptr_) {}
  CefRefPtr(CefRefPtr&& r) noexcept : ptr_(r.ptr_) { r.ptr_ = nullptr; }
  template <typename U>
  CefRefPtr(const CefRefPtr<U>& r) : CefRefPtr(r.get()) {}
  template <typename U>
  CefRefPtr(CefRefPtr<U>&& r) noexcept : ptr_(r.release_unsafe()) {}

  ~CefRefPtr() {
    if (ptr_) ptr_->Release();
  }

  // The new object is AddRef'd before the old one is released, so assigning the same object, or
  // one kept alive only by the old object, never frees it first.
  CefRefPtr& operator=(T* p) {
    if (p) p->AddRef();
    T* old = ptr_;
    ptr_ = p;
    if (old) old->Release();
    return *this;
  }
  CefRefPtr& operator=(const CefRefPtr& r) { return *this = r.ptr_; }
  // Moving into a temporary and then swapping makes self-move harmless; the previous object is
  // released when tmp is destroyed.
  CefRefPtr& operator=(CefRefPtr&& r) noexcept {
    CefRefPtr tmp(std::move(r));
    swap(tmp);
    return *this;
  }
  template <typename U>
  CefRefPtr& operator=(const CefRefPtr<U>& r) {
    return *this = r.get();
  }

  T* get() const { return ptr_; }
  operator T*() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }

  void swap(CefRefPtr& r) noexcept { std::swap(ptr_, r.ptr_); }

  // Gives up ownership without releasing; used by the converting move.
  T* release_unsafe() noexcept {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

 private:
  T* ptr_;
};

template <class T, class U>
bool operator==(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const CefRefPtr<T>& a, const CefRefPtr<U>& b) {
  return a.get() != b.get();
}
template <class T>
bool operator==(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() == nullptr;
}
template <class T>
bool operator!=(const CefRefPtr<T>& a, std::nullptr_t) {
  return a.get() != nullptr;
}
// Ordering by address lets CefRefPtr serve as a std::map or std::set key.
template <class T>
bool operator<(const CefRefPtr<T>& a, const CefRefPtr<T>& b) {
  return a.get() < b.get();
}

#endif  // CEF_INCLUDE_INTERNAL_CEF_PTR_H_
