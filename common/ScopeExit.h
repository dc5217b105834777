#pragma once

#include <utility>

namespace vantrel {

// Runs a clean-up when the scope ends, whether by return or by exception, unless it has been
// released: a clean-up needed only when something fails is released once all has succeeded.
template <typename F>
class ScopeExit {
  public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ~ScopeExit() {
        if (armed_) f_();
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

    // The clean-up will not run.
    void release() { armed_ = false; }

  private:
    F f_;
    bool armed_ = true;
};

}  // namespace vantrel
