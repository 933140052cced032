#pragma once

// A first-in first-out queue over one growing ring of slots: pushing and popping move elements, never
// shift them, and a queue that is drained and refilled reuses its storage.

#include <cstddef>
#include <utility>
#include <vector>

namespace kestrel::game::battle_screen {

template <class T>
class RingQueue {
  public:
    [[nodiscard]] bool empty() const { return count_ == 0; }
    [[nodiscard]] std::size_t size() const { return count_; }

    [[nodiscard]] T& front() { return slots_[head_]; }
    [[nodiscard]] const T& front() const { return slots_[head_]; }
    // The i-th element from the front; i below size().
    [[nodiscard]] const T& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }

    void push_back(T value) {
        if (count_ == slots_.size()) grow();
        slots_[(head_ + count_) % slots_.size()] = std::move(value);
        ++count_;
    }

    // Moves the front element out; the queue must not be empty.
    T pop_front() {
        T out = std::move(slots_[head_]);
        slots_[head_] = T{};
        head_ = (head_ + 1) % slots_.size();
        --count_;
        if (count_ == 0) head_ = 0;
        return out;
    }

    void clear() {
        while (!empty())
            pop_front();
        head_ = 0;
    }

  private:
    void grow() {
        std::vector<T> bigger(slots_.empty() ? 8 : slots_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i)
            bigger[i] = std::move(slots_[(head_ + i) % slots_.size()]);
        slots_ = std::move(bigger);
        head_ = 0;
    }

    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace kestrel::game::battle_screen
