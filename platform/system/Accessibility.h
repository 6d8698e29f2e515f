#pragma once
// The accessibility interface (AXUIElement and friends) as the program calls it: elements of other
// processes, their attributes and actions, the element at a position, messaging time-outs and the
// trust check. Every call is synchronous on the calling thread and may block for the element's
// messaging time-out when its process does not answer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {

// API values of AXError.
enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    apiDisabled = -25211,
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

// A reference to one user-interface object of one process (AXUIElementRef). Copies share the
// reference, as retained references do; the messaging time-out set on a reference is seen by its
// copies. Two references are equal when they name the same object.
class AXElement {
public:
    enum class Kind : std::uint8_t { systemWide, application, object };

    AXElement() = default;  // the null reference
    // For implementations: the object `objectID` of process `pid`, with its stable hash.
    AXElement(Kind kind, std::int32_t pid, std::uint64_t objectID, std::uint64_t hash);

    bool isNull() const { return !state_; }
    explicit operator bool() const { return state_ != nullptr; }
    Kind kind() const;
    std::int32_t pid() const;          // implementations; the program asks Accessibility::getPid
    std::uint64_t objectID() const;
    // CFHash: stable for one user-interface object across listings.
    std::uint64_t hash() const;

    // The per-reference override of the messaging time-out (implementations read it).
    std::optional<float> messagingTimeout() const;
    void setMessagingTimeoutOverride(float seconds) const;

    friend bool operator==(const AXElement& a, const AXElement& b);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// AXURL values are URL objects, distinct from text.
struct AXURL {
    std::string absoluteString;
    friend bool operator==(const AXURL&, const AXURL&) = default;
};

// An attribute value of one of the kinds the program reads. Booleans and numbers are distinct
// kinds; points, sizes and rectangles are AXValue structures.
using AXValue = std::variant<AXElement, std::vector<AXElement>, std::string, bool, double, Point, Size, Rect, AXURL>;

// API values of AXValueType.
enum class AXValueType : std::int32_t { illegal = 0, cgPoint = 1, cgSize = 2, cgRect = 3, cfRange = 4, axError = 5 };
// The AXValue type of a value: illegal for values that are not AXValue structures.
AXValueType axValueType(const AXValue& value);
bool isAXValueStructure(const AXValue& value);

// Attribute, action and role names as they stand.
namespace ax {
inline constexpr const char* children = "AXChildren";
inline constexpr const char* parent = "AXParent";
inline constexpr const char* role = "AXRole";
inline constexpr const char* subrole = "AXSubrole";
inline constexpr const char* title = "AXTitle";
inline constexpr const char* description = "AXDescription";
inline constexpr const char* position = "AXPosition";
inline constexpr const char* size = "AXSize";
inline constexpr const char* url = "AXURL";
inline constexpr const char* windows = "AXWindows";
inline constexpr const char* minimized = "AXMinimized";
inline constexpr const char* main = "AXMain";
inline constexpr const char* focused = "AXFocused";
inline constexpr const char* modal = "AXModal";
inline constexpr const char* focusedWindow = "AXFocusedWindow";
inline constexpr const char* mainWindow = "AXMainWindow";
inline constexpr const char* closeButton = "AXCloseButton";
inline constexpr const char* sheets = "AXSheets";
inline constexpr const char* frontmost = "AXFrontmost";
inline constexpr const char* hidden = "AXHidden";
inline constexpr const char* isApplicationRunning = "AXIsApplicationRunning";
inline constexpr const char* raiseAction = "AXRaise";
inline constexpr const char* pressAction = "AXPress";
inline constexpr const char* showMenuAction = "AXShowMenu";
inline constexpr const char* trustedCheckOptionPrompt = "AXTrustedCheckOptionPrompt";
}  // namespace ax

class Accessibility {
public:
    virtual ~Accessibility() = default;

    virtual AXElement createSystemWide() = 0;
    // Always an element; reads fail later when the process does not exist.
    virtual AXElement createApplication(std::int32_t pid) = 0;
    // On the system-wide element it sets the process-wide default; on any other element it
    // overrides the default for that reference. A non-positive value restores the default.
    virtual AXError setMessagingTimeout(const AXElement& element, float seconds) = 0;

    virtual AXError copyAttributeValue(const AXElement& element, std::string_view attribute,
                                       std::optional<AXValue>& value) = 0;
    virtual AXError setAttributeValue(const AXElement& element, std::string_view attribute, const AXValue& value) = 0;
    virtual AXError performAction(const AXElement& element, std::string_view action) = 0;
    // Asked of the system-wide element (or an application element) at a point in accessibility
    // coordinates (top-left of the primary screen, y down): the deepest element there.
    virtual AXError copyElementAtPosition(const AXElement& element, float x, float y, AXElement& result) = 0;
    virtual AXError getPid(const AXElement& element, std::int32_t& pid) = 0;

    virtual bool isProcessTrusted() = 0;
    // With prompt set the system shows its permission prompt (when not trusted).
    virtual bool isProcessTrustedWithOptions(bool prompt) = 0;
};

}  // namespace platform
