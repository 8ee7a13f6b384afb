#ifndef UPDATER_SCOPE_GUARD_H_
#define UPDATER_SCOPE_GUARD_H_

#include <utility>

namespace helper {

// Runs its callable when it goes out of scope unless dismissed.
template <typename F>
class ScopeGuard {
 public:
  explicit ScopeGuard(F f) : f_(std::move(f)) {}
  ~ScopeGuard() {
    if (active_) f_();
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;

  void dismiss() { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};

}  // namespace helper

#endif  // UPDATER_SCOPE_GUARD_H_
