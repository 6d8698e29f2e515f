#pragma once
// The user-defaults store: a persistent domain kept in a property-list file and a registration
// domain that lives in memory only.
//
// A read looks in the persistent domain first, then in the registration domain. Plain typed
// reads coerce as Foundation does: numbers convert between boolean, integer and real; numeric
// strings parse; "YES"/"true" (any letter case) read true; anything else reads 0, false or
// nothing. The optional* reads and holds* checks are stricter: they answer only for a stored
// value of that kind, where a number counts when it converts exactly (the integer 1 is a
// boolean, the real 36.0 an integer) and text never counts as a number.
//
// Writes never fail for the caller. A change is saved a short while later on the main queue
// (the first unsaved change starts the delay; later ones ride along), on synchronize() and when
// the store is destroyed. A save writes a temporary file beside the target, flushes it to disk
// and renames it over the target. A failed save is logged and tried again on the next change.
//
// A file that cannot be read as a dictionary property list is moved aside beside itself, with
// a suffix naming the time ("….plist.corrupt-20260105-090000"), and the store starts empty. If
// it cannot be moved, or cannot be read at all, the store does not write over it this session.
//
// Thread-safe; observers run on the thread that made the change, outside the store's lock.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/async/Clocks.h"
#include "platform/foundation/PropertyList.h"
#include "platform/observe/Published.h"

namespace platform {

class UserDefaults {
public:
    using Dictionary = PlistValue::Dictionary;

    static constexpr Duration defaultSaveDelay = std::chrono::milliseconds(500);

    // $XDG_CONFIG_HOME (or ~/.config) / <the main bundle's name> / <its identifier>.plist, the
    // executable's name standing in for either when the bundle has none. Throws FileError when
    // neither XDG_CONFIG_HOME nor HOME is set.
    static std::filesystem::path standardFilePath();
    // The process's store over standardFilePath(), created on first use; in memory (and the
    // reason logged) when no file path can be found. setStandard replaces it (scenarios, tests).
    static std::shared_ptr<UserDefaults> standard();
    static void setStandard(std::shared_ptr<UserDefaults> store);

    // An in-memory store: nothing is read or written.
    UserDefaults();
    // A store over the given file, read now; a missing file is an empty store.
    explicit UserDefaults(std::filesystem::path file, Duration saveDelay = defaultSaveDelay);
    // Saves unsaved changes.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // ---- Reads across both domains.
    std::optional<PlistValue> objectForKey(std::string_view key) const;
    bool hasValue(std::string_view key) const;  // holds any value
    bool boolForKey(std::string_view key) const;
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // A string, or a number's text ("12", "0.5", "1" for true); nothing for other kinds.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // An array of strings only; an array with any other element reads nothing.
    std::optional<std::vector<std::string>> stringArrayForKey(std::string_view key) const;
    std::optional<PlistValue::Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    std::optional<PlistValue::Data> dataForKey(std::string_view key) const;

    // ---- Typed checks: the value only when the key holds one of that kind (see above).
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    std::optional<double> optionalDouble(std::string_view key) const;
    bool holdsBool(std::string_view key) const { return optionalBool(key).has_value(); }
    bool holdsInteger(std::string_view key) const { return optionalInteger(key).has_value(); }
    bool holdsStringList(std::string_view key) const { return stringArrayForKey(key).has_value(); }

    // ---- The persistent domain alone: what was written, without registered values. This is
    // how to tell "never stored" from "stored the registered value" for a registered key.
    std::optional<PlistValue> persistentValue(std::string_view key) const;
    Dictionary persistentDomain() const;

    // ---- Writes to the persistent domain.
    void set(std::string_view key, PlistValue value);
    void removeObject(std::string_view key);

    // ---- The registration domain: merged into what is registered; never written to disk.
    void registerDefaults(const Dictionary& defaults);
    Dictionary registeredDefaults() const;
    // Both domains merged, the persistent one winning.
    Dictionary dictionaryRepresentation() const;

    // ---- Observation of one key's value across both domains.
    // Calls `onChange` with the new value (nothing when the key no longer has one) after every
    // write, removal or registration that changes what a read of the key returns.
    [[nodiscard]] Subscription observe(std::string key, std::function<void(const std::optional<PlistValue>&)> onChange);
    // The key's value at once, then as observe() reports it.
    Publisher<std::optional<PlistValue>> publisher(std::string key) const;

    // ---- Persistence.
    // Writes unsaved changes now; true when nothing is left unsaved (always true in memory).
    bool synchronize();
    bool hasUnsavedChanges() const;
    std::optional<std::filesystem::path> filePath() const;  // nothing for an in-memory store

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace platform
