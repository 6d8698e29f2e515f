/*
 * Snapshots the named environment variables on construction and puts them back on destruction,
 * undoing changes made in between.
 */
#pragma once
// Restores environment variables a test changes.
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class EnvGuard {
public:
    explicit EnvGuard(std::vector<const char*> names) {
        for (const char* n : names) {
            const char* v = std::getenv(n);
            // The value is copied because a later setenv may invalidate getenv's pointer; nullopt
            // marks an unset variable, distinct from an empty one.
            saved_.push_back({n, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    ~EnvGuard() {
        for (const auto& [n, v] : saved_) {
            if (v)
                setenv(n, v->c_str(), 1);
            else
                unsetenv(n);
        }
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    // Names are kept as bare pointers, so their strings must outlive the guard, as literals do.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};
