#pragma once

// A deep-copying box: holds one T on the heap and copies it whole when the box is copied, so recursive
// element types (a spine in a clip in a spine …) keep plain value semantics. A box always holds a value,
// except after it was moved from, when it may only be assigned to or destroyed.
//
// The box copies and destroys its value through two functions chosen where the value was boxed. Code
// that only passes boxes around (the item enumerations, the element types that hold them, their
// copies and destructors) therefore never compiles the copy or the destructor of the boxed type and of
// everything that type holds: each element type's own file does that once. Code that boxes a value
// compiles them too, unless the type's header says with CUTLANE_BOXED that they are compiled once.

#include <utility>

namespace cutlane {

namespace detail {

template <class T>
struct BoxOps {
    T* (*copy)(const T&);
    void (*destroy)(T*);
};

template <class T>
T* copyBoxed(const T& value) {
    return new T(value);
}

template <class T>
void destroyBoxed(T* value) {
    delete value;
}

template <class T>
inline constexpr BoxOps<T> boxOps{&copyBoxed<T>, &destroyBoxed<T>};

}  // namespace detail

template <class T>
class Box {
public:
    using value_type = T;

    Box() : p_(new T()), ops_(&detail::boxOps<T>) {}
    Box(const T& value) : p_(new T(value)), ops_(&detail::boxOps<T>) {}
    Box(T&& value) : p_(new T(std::move(value))), ops_(&detail::boxOps<T>) {}
    Box(const Box& other) : p_(other.ops_->copy(*other.p_)), ops_(other.ops_) {}
    Box(Box&& other) noexcept : p_(std::exchange(other.p_, nullptr)), ops_(other.ops_) {}
    Box& operator=(const Box& other) {
        if (this != &other) {
            // `other` may live inside the value this box holds: copy it whole before that is destroyed.
            T* copy = other.ops_->copy(*other.p_);
            const detail::BoxOps<T>* ops = other.ops_;
            reset();
            p_ = copy;
            ops_ = ops;
        }
        return *this;
    }
    Box& operator=(Box&& other) noexcept {
        if (this != &other) {
            // `other` may live inside the value this box holds (a nested level moved up a tree): take
            // its value before the old one, and `other` with it, is destroyed.
            T* taken = std::exchange(other.p_, nullptr);
            const detail::BoxOps<T>* ops = other.ops_;
            reset();
            p_ = taken;
            ops_ = ops;
        }
        return *this;
    }
    Box& operator=(const T& value) { return *this = Box(value); }
    Box& operator=(T&& value) { return *this = Box(std::move(value)); }
    ~Box() { reset(); }

    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_; }
    const T* operator->() const { return p_; }
    T& get() { return *p_; }
    const T& get() const { return *p_; }

    friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

private:
    void reset() noexcept {
        if (p_) ops_->destroy(p_);
        p_ = nullptr;
    }

    T* p_;
    const detail::BoxOps<T>* ops_;
};

}  // namespace cutlane

// In a type's header, after the type (in namespace cutlane): the copy and destruction of a boxed `Type`
// are compiled once, in the file that says CUTLANE_DEFINE_BOXED(Type), so files that box such a value
// (building a story, say) do not compile the copy of everything it holds.
#define CUTLANE_BOXED(Type)                                                \
    extern template Type* ::cutlane::detail::copyBoxed<Type>(const Type&); \
    extern template void ::cutlane::detail::destroyBoxed<Type>(Type*);

// In the type's own .cpp (in namespace cutlane): the one copy of the code CUTLANE_BOXED(Type) names.
#define CUTLANE_DEFINE_BOXED(Type)                                  \
    template Type* ::cutlane::detail::copyBoxed<Type>(const Type&); \
    template void ::cutlane::detail::destroyBoxed<Type>(Type*);
