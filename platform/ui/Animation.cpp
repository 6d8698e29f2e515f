/*
 * Fades window alphas over time and keeps the bookkeeping of keyed view animations, noting both in
 * a bounded history. An alpha fade sits in a table under its window's number while two scheduled
 * jobs drive it: a repeating tick that follows the curve and a one-shot end that sets the target
 * value and runs the completion. View animations are just a start and a duration, and a query that
 * finds one expired erases it. The tables are static and have no locks, so calls must stay on one
 * thread.
 */
#include "platform/ui/Animation.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>

#include "platform/async/Clocks.h"
#include "platform/async/MainQueue.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

// x(t) and y(t) of a cubic Bézier from (0,0) to (1,1) with control points (x1,y1), (x2,y2).
double bezier(double a, double b, double t) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
}

// Finds the t whose x(t) is the given progress, then returns y(t). Forty halvings narrow t to
// about 1e-12. For easeIn, t = 0.5 gives x = 0.6575 and y = 0.5, so that curve is half way only
// after about 66 % of the time.
double solveCurve(double x1, double y1, double x2, double y2, double x) {
    // Bisection: the curves are monotonic in x.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        if (bezier(x1, x2, t) < x)
            lo = t;
        else
            hi = t;
    }
    return bezier(y1, y2, t);
}

constexpr std::size_t recordLimit = 512;
std::deque<AnimationRecord>& records() {
    static std::deque<AnimationRecord> r;
    return r;
}
void record(AnimationRecord r) {
    records().push_back(std::move(r));
    while (records().size() > recordLimit) records().pop_front();
}

constexpr double alphaTickInterval = 1.0 / 60.0;

struct AlphaAnimation {
    std::uint32_t windowNumber = 0;
    double from = 1, to = 1, duration = 0;
    AnimationTiming timing = AnimationTiming::linear;
    double start = 0;
    Timer tick;
    WorkItem end;
    std::function<void()> completion;
};

// The table holds the owning reference. The scheduled closures hold weak ones, so taking an entry
// out is what ends a fade.
std::map<std::uint32_t, std::shared_ptr<AlphaAnimation>>& alphaAnimations() {
    static std::map<std::uint32_t, std::shared_ptr<AlphaAnimation>> a;
    return a;
}

// Takes the animation out of the table and stops its clock; the caller decides on the alpha.
std::shared_ptr<AlphaAnimation> takeAlphaAnimation(std::uint32_t windowNumber) {
    auto& table = alphaAnimations();
    auto it = table.find(windowNumber);
    if (it == table.end()) return nullptr;
    // This copy keeps the animation alive past the erase, so its timer and end item can still be
    // stopped through it.
    auto animation = it->second;
    table.erase(it);
    animation->tick.invalidate();
    animation->end.cancel();
    return animation;
}

struct LayerAnimation {
    double start = 0;
    double duration = 0;
};

struct LayerAnimations {
    QPointer<QWidget> view;
    std::map<std::string, LayerAnimation, std::less<>> byKey;
};

std::map<const QWidget*, LayerAnimations>& layerTable() {
    static std::map<const QWidget*, LayerAnimations> t;
    return t;
}

LayerAnimations* layersOf(const QWidget* view, bool create) {
    auto& table = layerTable();
    auto it = table.find(view);
    // The key is only an address. A null QPointer shows that its widget has died, so a new widget
    // at the same address doesn't inherit the old animations.
    if (it != table.end() && it->second.view.isNull()) {
        table.erase(it);
        it = table.end();
    }
    if (it != table.end()) return &it->second;
    if (!create || !view) return nullptr;
    auto& entry = table[view];
    entry.view = const_cast<QWidget*>(view);
    QObject::connect(view, &QObject::destroyed, [view] { layerTable().erase(view); });
    return &entry;
}

// Expiry is lazy: no timer removes a finished animation, the first lookup past its end does. A
// zero duration is therefore expired at once. The returned pointer leads into the map and lasts
// only until that entry is erased.
const LayerAnimation* liveAnimation(const QWidget* view, std::string_view key) {
    auto* layers = layersOf(view, false);
    if (!layers) return nullptr;
    auto it = layers->byKey.find(key);
    if (it == layers->byKey.end()) return nullptr;
    if (mediaTime() - it->second.start >= it->second.duration) {
        layers->byKey.erase(it);
        return nullptr;
    }
    return &it->second;
}

}  // namespace

double timingValue(AnimationTiming timing, double p) {
    // NaN counts as finished, because clamp would let it through; other values are pulled into the
    // range, so 1.3 gives 1.
    p = std::clamp(std::isnan(p) ? 1.0 : p, 0.0, 1.0);
    switch (timing) {
    case AnimationTiming::linear: return p;
    case AnimationTiming::easeIn: return solveCurve(0.42, 0, 1, 1, p);
    case AnimationTiming::easeOut: return solveCurve(0, 0, 0.58, 1, p);
    case AnimationTiming::easeInEaseOut: return solveCurve(0.42, 0, 0.58, 1, p);
    }
    return p;
}

void animateAlpha(Window& window, double alpha, double duration, AnimationTiming timing, std::function<void()> completion) {
    // This has to come before alphaValue() is read. It leaves the window at its mid-fade alpha, so
    // a fade cut short at 0.4 is continued from 0.4 without a jump.
    stopAlphaAnimation(window);
    auto animation = std::make_shared<AlphaAnimation>();
    animation->windowNumber = window.windowNumber();
    animation->from = window.alphaValue();
    animation->to = std::clamp(alpha, 0.0, 1.0);
    // Negative, infinite and NaN durations become 0, which makes the end item due immediately.
    animation->duration = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    animation->timing = timing;
    animation->start = mediaTime();
    animation->completion = std::move(completion);
    record({AnimationRecord::Kind::alpha, animation->windowNumber, "", animation->from, animation->to, animation->duration,
            timing, animation->start});

    const std::uint32_t number = animation->windowNumber;
    // The animation owns both the timer and the end item; strong captures in their closures could
    // keep it alive through itself.
    std::weak_ptr<AlphaAnimation> weak = animation;
    alphaAnimations()[number] = animation;
    animation->tick = MainQueue::shared().scheduledTimer(seconds(alphaTickInterval), {}, true, [weak](Timer&) {
        auto a = weak.lock();
        if (!a) return;
        Window* w = Window::withNumber(a->windowNumber);
        if (!w) {
            takeAlphaAnimation(a->windowNumber);
            return;
        }
        // For a linear fade from 1 to 0 over 0.2 seconds, 0.05 seconds in gives p = 0.25 and an
        // alpha of 0.75.
        const double p = a->duration > 0 ? (mediaTime() - a->start) / a->duration : 1.0;
        w->setAlphaValue(a->from + (a->to - a->from) * timingValue(a->timing, std::min(p, 1.0)));
    });
    animation->end = MainQueue::shared().postAfter(seconds(animation->duration), [number, weak] {
        auto a = weak.lock();
        // Only the fade still in the table may finish, so a late end item can't disturb its
        // successor. The count comes first because operator[] would insert an empty entry.
        if (!a || alphaAnimations().count(number) == 0 || alphaAnimations()[number] != a) return;
        // The entry leaves the table before the completion runs, so a completion may start a new
        // fade on this window.
        takeAlphaAnimation(number);
        // The last tick can fall short of the end, so the exact target is set here.
        if (Window* w = Window::withNumber(number)) w->setAlphaValue(a->to);
        if (a->completion) a->completion();
    });
}

void stopAlphaAnimation(Window& window) {
    auto animation = takeAlphaAnimation(window.windowNumber());
    // Posted rather than called, so the completion can't run inside the caller, which may be
    // animateAlpha half way through its setup.
    if (animation && animation->completion) MainQueue::shared().post(std::move(animation->completion));
}

bool isAnimatingAlpha(const Window& window) { return alphaAnimations().count(window.windowNumber()) != 0; }

void addFadeTransition(QWidget* view, std::string_view key, double duration, AnimationTiming timing) {
    auto* layers = layersOf(view, true);
    if (!layers) return;
    const double d = std::isfinite(duration) ? std::max(duration, 0.0) : 0.0;
    layers->byKey[std::string(key)] = {mediaTime(), d};
    record({AnimationRecord::Kind::fadeTransition, 0, std::string(key), 0, 0, d, timing, mediaTime()});
    if (view) view->update();
}

void removeLayerAnimation(QWidget* view, std::string_view key) {
    if (auto* layers = layersOf(view, false)) {
        auto it = layers->byKey.find(key);
        if (it != layers->byKey.end()) layers->byKey.erase(it);
    }
    // A removal is recorded even when nothing was found under the key.
    record({AnimationRecord::Kind::removal, 0, std::string(key), 0, 0, 0, AnimationTiming::linear, mediaTime()});
}

bool hasLayerAnimation(const QWidget* view, std::string_view key) { return liveAnimation(view, key) != nullptr; }

std::optional<double> layerAnimationProgress(const QWidget* view, std::string_view key) {
    const auto* a = liveAnimation(view, key);
    if (!a) return std::nullopt;
    // The clock is read again after the expiry check, so the ratio may slip past 1 without the
    // clamp.
    return a->duration > 0 ? std::clamp((mediaTime() - a->start) / a->duration, 0.0, 1.0) : 1.0;
}

std::vector<AnimationRecord> recordedAnimations() { return {records().begin(), records().end()}; }
void clearRecordedAnimations() { records().clear(); }

}  // namespace platform
