#pragma once
#ifdef VANTELLE_LOGIC_LAYER
#error "platform/ui is for views and composition roots: a logic library may not include it"
#endif
// Animations on the runtime's clock (NSAnimationContext groups and Core Animation layer
// animations, as far as the program uses them):
//  - a window's alpha animated over a duration with a timing curve: the window's alpha follows
//    the curve tick by tick (so a picture taken mid-fade shows it) and the completion runs on the
//    main queue once the duration has passed, or on the next turn when the animation is cut short
//    by a newer one or by stopping it;
//  - animations a view's layer carries under a key (a fade transition, say): added, replaced
//    under the same key, removed by key, and gone once their duration has passed.
// Every animation started or removed is recorded, so tests can read what ran. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace platform {

class Window;

// CAMediaTimingFunction's named curves.
enum class AnimationTiming { linear, easeIn, easeOut, easeInEaseOut };
// The curve's value at a progress in 0…1.
double timingValue(AnimationTiming timing, double progress);

// ---- Window alpha.
void animateAlpha(Window& window, double alpha, double duration, AnimationTiming timing,
                  std::function<void()> completion = {});
// Ends a running alpha animation where it stands; its completion runs on the next turn.
void stopAlphaAnimation(Window& window);
bool isAnimatingAlpha(const Window& window);

// ---- Layer animations of a view.
// A fade transition (CATransition of type fade) under `key`, replacing one under the same key.
void addFadeTransition(QWidget* view, std::string_view key, double duration,
                       AnimationTiming timing = AnimationTiming::easeInEaseOut);
void removeLayerAnimation(QWidget* view, std::string_view key);
bool hasLayerAnimation(const QWidget* view, std::string_view key);
// The progress (0…1) of the fade under `key`, none when there is none.
std::optional<double> layerAnimationProgress(const QWidget* view, std::string_view key);

// ---- What ran.
struct AnimationRecord {
    enum class Kind { alpha, fadeTransition, removal };
    Kind kind = Kind::alpha;
    std::uint32_t windowNumber = 0;  // alpha
    std::string key;                 // transitions and removals
    double from = 0, to = 0;         // alpha
    double duration = 0;
    AnimationTiming timing = AnimationTiming::linear;
    double startedAt = 0;  // media time
};
// The most recent records, oldest first (at most 512 are kept).
std::vector<AnimationRecord> recordedAnimations();
void clearRecordedAnimations();

}  // namespace platform
