#pragma once

// A deep-copying box: holds one T on the heap and copies it whole when the box is copied, so recursive
// element types (a spine in a clip in a spine …) keep plain value semantics. A box always holds a value,
// except after it was moved from, when it may only be assigned to or destroyed.

#include <memory>
#include <utility>

namespace cutlane {

template <class T>
class Box {
public:
    using value_type = T;

    Box() : p_(std::make_unique<T>()) {}
    Box(const T& value) : p_(std::make_unique<T>(value)) {}
    Box(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
    Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
    Box(Box&& other) noexcept = default;
    Box& operator=(const Box& other) {
        if (this != &other) p_ = std::make_unique<T>(*other.p_);
        return *this;
    }
    Box& operator=(Box&& other) noexcept = default;
    Box& operator=(const T& value) {
        p_ = std::make_unique<T>(value);
        return *this;
    }
    Box& operator=(T&& value) {
        p_ = std::make_unique<T>(std::move(value));
        return *this;
    }
    ~Box() = default;

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    T& get() { return *p_; }
    const T& get() const { return *p_; }

    friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

private:
    std::unique_ptr<T> p_;
};

}  // namespace cutlane
