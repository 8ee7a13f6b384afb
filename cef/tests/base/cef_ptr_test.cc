/*
 * Tests the reference-counted smart pointer. It checks that the object is deleted exactly once,
 * when its last reference goes, across converting copies, moves and self-assignment. It also
 * checks that copying from several threads at once leaves the count intact.
 */
#include "include/cef_base.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Virtual base, so the converting copy turns CefRefPtr<Counted> into a pointer to a virtual base.
struct Base : public virtual CefBaseRefCounted {};

class Counted : public Base {
 public:
  explicit Counted(int* deleted) : deleted_(deleted) {}
  ~Counted() override { ++*deleted_; }

 private:
  int* deleted_;
  IMPLEMENT_REFCOUNTING(Counted);
};

}  // namespace

TEST(CefRefPtr, DeletesWithLastReferenceAcrossCopiesAndMoves) {
  int deleted = 0;
  {
    CefRefPtr<Counted> a(new Counted(&deleted));
    EXPECT_TRUE(a->HasOneRef());
    CefRefPtr<Base> b = a;  // converting copy
    EXPECT_FALSE(a->HasOneRef());
    CefRefPtr<Counted> c = std::move(a);
    // A moved-from pointer is left null, so the move adds no reference.
    EXPECT_EQ(a, nullptr);
    b = nullptr;
    EXPECT_TRUE(c->HasOneRef());
    c = c;  // self-assignment keeps the object
    EXPECT_EQ(deleted, 0);
  }
  EXPECT_EQ(deleted, 1);
}

TEST(CefRefPtr, CountsAreAtomicAcrossThreads) {
  int deleted = 0;
  CefRefPtr<Counted> p(new Counted(&deleted));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([p] {
      for (int i = 0; i < 10000; ++i) {
        CefRefPtr<Counted> copy = p;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(p->HasOneRef());
  p = nullptr;
  EXPECT_EQ(deleted, 1);
}
