// Real time, for tests that wait on another process or a pseudo-terminal.
#pragma once

#include <chrono>

class Deadline {
  public:
    explicit Deadline(int ms) : end_(Clock::now() + std::chrono::milliseconds(ms)) {}
    bool passed() const { return Clock::now() >= end_; }
    // For poll(): 0 once it has passed.
    int left_ms() const {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

  private:
    using Clock = std::chrono::steady_clock;
    Clock::time_point end_;
};
