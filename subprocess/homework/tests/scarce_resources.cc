/*
 * Replaces pthread_create and the plain and array forms of operator new, both throwing and
 * nothrow, inside the test binary. Each replacement forwards to the next definition that
 * dlsym(RTLD_NEXT) finds, unless a refusal set by RefuseNewThreads or RefuseAllocationsOfAtLeast
 * applies. The refusals are process-wide atomic switches, and nothing here turns them off again.
 */
#include "subprocess/homework/tests/scarce_resources.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <atomic>
#include <new>

namespace {

// Read with relaxed ordering. It only switches on, and a thread that has not yet seen the switch
// may still create a thread.
std::atomic<bool> refuse_threads{false};
// 0: no refusal.
std::atomic<size_t> refused_from{0};

// A zero threshold means no refusal. Otherwise any size at or above it is refused: with 524288, a
// request of 524288 bytes fails and one of 524287 passes.
bool Refused(size_t size) {
  const size_t from = refused_from.load(std::memory_order_relaxed);
  return from != 0 && size >= from;
}

// The allocator underneath (the sanitizer's, in a sanitized build), looked up
// by its mangled name.
using Allocate = void* (*)(size_t);
using AllocateNoThrow = void* (*)(size_t, const std::nothrow_t&);

template <typename F>
F Next(const char* name) {
  // RTLD_NEXT looks the name up in the objects loaded after this one, which skips these
  // replacements and finds the allocator or pthread_create underneath.
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void RefuseNewThreads() { refuse_threads = true; }

void RefuseAllocationsOfAtLeast(size_t min_bytes) { refused_from = min_bytes; }

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // Looked up once, on the first call; a static local's initialization is thread-safe, so
  // concurrent first calls are fine.
  static const Create next = Next<Create>("pthread_create");
  // pthread_create reports failure through its return value rather than errno, so the refusal
  // returns EAGAIN.
  if (refuse_threads.load(std::memory_order_relaxed)) return EAGAIN;
  return next(thread, attr, start, arg);
}

// The plain and array forms, throwing and not; deletes stay the allocator's.
void* operator new(size_t size) {
  static const Allocate next = Next<Allocate>("_Znwm");
  // The throwing forms signal refusal with std::bad_alloc; the nothrow forms below return nullptr
  // instead.
  if (Refused(size)) throw std::bad_alloc();
  return next(size);
}

void* operator new[](size_t size) {
  static const Allocate next = Next<Allocate>("_Znam");
  if (Refused(size)) throw std::bad_alloc();
  return next(size);
}

void* operator new(size_t size, const std::nothrow_t& tag) noexcept {
  static const AllocateNoThrow next = Next<AllocateNoThrow>("_ZnwmRKSt9nothrow_t");
  return Refused(size) ? nullptr : next(size, tag);
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
  static const AllocateNoThrow next = Next<AllocateNoThrow>("_ZnamRKSt9nothrow_t");
  return Refused(size) ? nullptr : next(size, tag);
}
