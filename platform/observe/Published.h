#pragma once
// Observation, main thread only.
//
// Order of announce and store: an assignment first sends the owner's objectWillChange, then
// announces the new value to the property's subscribers, and only then stores it. An observer
// that reads the property during the announcement sees the old value; the announced value is
// the new one. Every assignment announces, an equal value included. Subscribing to a property
// delivers its current value at once.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/async/Clocks.h"
#include "platform/async/MainQueue.h"

namespace platform {

// Ends its subscription when destroyed or cancelled.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }
    void cancel() {
        if (auto c = std::exchange(cancel_, nullptr)) c();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

using SubscriptionSet = std::vector<Subscription>;

namespace detail {
// The subscribers of one source. Tokens hold it weakly, so either side may go first.
template <class... Args>
class Slots {
public:
    using Fn = std::function<void(const Args&...)>;
    std::uint64_t add(Fn fn) {
        entries_.push_back({++nextId_, std::make_shared<Fn>(std::move(fn))});
        return nextId_;
    }
    void remove(std::uint64_t id) {
        std::erase_if(entries_, [id](const auto& e) { return e.first == id; });
    }
    // Subscribers added during a delivery get the next one; removed ones get no more.
    void send(const Args&... args) {
        auto snapshot = entries_;
        for (auto& entry : snapshot) {
            const std::uint64_t id = entry.first;
            if (std::any_of(entries_.begin(), entries_.end(), [id](const auto& e) { return e.first == id; }))
                (*entry.second)(args...);
        }
    }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Fn>>> entries_;
    std::uint64_t nextId_ = 0;
};
}  // namespace detail

// A signal with no value: an object-level "will change".
class ObjectWillChange {
public:
    void send() { slots_->send(); }
    Subscription sink(std::function<void()> fn) {
        auto id = slots_->add([fn = std::move(fn)] { fn(); });
        std::weak_ptr<detail::Slots<>> weak = slots_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) s->remove(id);
        });
    }

private:
    std::shared_ptr<detail::Slots<>> slots_ = std::make_shared<detail::Slots<>>();
};

class ObservableObject {
public:
    ObjectWillChange objectWillChange;
};

// A stream of values one can subscribe to; operators return new publishers.
template <class T>
class Publisher {
public:
    using Receive = std::function<void(const T&)>;
    using SubscribeFn = std::function<Subscription(Receive)>;
    explicit Publisher(SubscribeFn subscribe) : subscribe_(std::move(subscribe)) {}

    Subscription sink(Receive fn) const { return subscribe_(std::move(fn)); }

    Publisher removeDuplicates() const {
        auto up = subscribe_;
        return Publisher([up](Receive down) {
            auto last = std::make_shared<std::optional<T>>();
            return up([last, down](const T& v) {
                if (*last && **last == v) return;
                *last = v;
                down(v);
            });
        });
    }

    Publisher dropFirst(int count = 1) const {
        auto up = subscribe_;
        return Publisher([up, count](Receive down) {
            auto left = std::make_shared<int>(count);
            return up([left, down](const T& v) {
                if (*left > 0) {
                    --*left;
                    return;
                }
                down(v);
            });
        });
    }

    template <class F>
    auto map(F f) const -> Publisher<std::decay_t<std::invoke_result_t<F&, const T&>>> {
        using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
        auto up = subscribe_;
        return Publisher<U>([up, f](typename Publisher<U>::Receive down) {
            return up([f, down](const T& v) { down(f(v)); });
        });
    }

    // Delivers the latest value once `interval` has passed with no newer one, on the main queue.
    Publisher debounce(Duration interval) const {
        auto up = subscribe_;
        return Publisher([up, interval](Receive down) {
            struct Pending {
                WorkItem item;
                bool alive = true;
            };
            auto pending = std::make_shared<Pending>();
            Subscription inner = up([pending, down, interval](const T& v) {
                pending->item.cancel();
                pending->item = MainQueue::shared().postAfter(interval, [pending, down, v] {
                    if (pending->alive) down(v);
                });
            });
            auto holder = std::make_shared<Subscription>(std::move(inner));
            return Subscription([holder, pending] {
                pending->alive = false;
                pending->item.cancel();
                holder->cancel();
            });
        });
    }

    // Delivers each value one main-queue turn later (what re-announcing on the next turn needs).
    Publisher receiveOnMain() const {
        auto up = subscribe_;
        return Publisher([up](Receive down) {
            auto alive = std::make_shared<bool>(true);
            Subscription inner = up([alive, down](const T& v) {
                MainQueue::shared().post([alive, down, v] {
                    if (*alive) down(v);
                });
            });
            auto holder = std::make_shared<Subscription>(std::move(inner));
            return Subscription([holder, alive] {
                *alive = false;
                holder->cancel();
            });
        });
    }

private:
    SubscribeFn subscribe_;
};

template <class T>
class Published {
public:
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(ObservableObject* owner, T initial) : owner_(owner), value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T v) {
        if (owner_) owner_->objectWillChange.send();
        state_->slots.send(v);
        value_ = std::move(v);
    }
    Published& operator=(T v) {
        set(std::move(v));
        return *this;
    }

    // The property's publisher ($property): the current value at once, then every assignment.
    Publisher<T> publisher() const {
        std::weak_ptr<State> weak = state_;
        const T* value = &value_;
        return Publisher<T>([weak, value](std::function<void(const T&)> fn) {
            auto s = weak.lock();
            if (!s) return Subscription();
            fn(*value);
            auto id = s->slots.add(std::move(fn));
            return Subscription([weak, id] {
                if (auto st = weak.lock()) st->slots.remove(id);
            });
        });
    }

private:
    struct State {
        detail::Slots<T> slots;
    };
    ObservableObject* owner_ = nullptr;
    T value_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace platform
