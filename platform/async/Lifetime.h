#pragma once
// A weak handle on an object for callbacks and task bodies that must do nothing once their
// owner is gone. The owner keeps a Lifetime member (declared last, so it ends first); callers
// capture weak() and call get() each time they resume.
#include <memory>

namespace platform {

template <class T>
class WeakRef {
public:
    WeakRef() = default;
    explicit WeakRef(std::weak_ptr<T*> p) : p_(std::move(p)) {}
    T* get() const {
        auto s = p_.lock();
        return s ? *s : nullptr;
    }

private:
    std::weak_ptr<T*> p_;
};

template <class T>
class Lifetime {
public:
    explicit Lifetime(T* owner) : p_(std::make_shared<T*>(owner)) {}
    ~Lifetime() { end(); }
    // Ends it early, e.g. first thing in the owner's destructor, so nothing reaches a half-destroyed owner.
    void end() { *p_ = nullptr; }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
    WeakRef<T> weak() const { return WeakRef<T>(p_); }

private:
    std::shared_ptr<T*> p_;
};

}  // namespace platform
