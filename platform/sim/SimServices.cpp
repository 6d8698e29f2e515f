// The smaller services over the world: display options and system facts, scripts, the sign-in
// library and the pasteboard; the calendar store is in SimCalendarStore.cpp. They stay small until
// their subsystems grow them.
#include <regex>

#include "platform/sim/SimInternal.h"
#include "platform/sim/SimPlayers.h"
#include "platform/system/SystemError.h"

namespace platform::sim {

namespace {

using Impl = SimulatedMac::Impl;

// Each getter reads the world afresh under its lock, so a changed appearance shows at the next
// call and nothing is cached here.
class SimDisplayOptions final : public DisplayOptions {
public:
    explicit SimDisplayOptions(Impl& impl) : d_(impl) {}
    AppearanceName appearance() override {
        auto l = d_.mac.lock();
        return d_.world.appearance.dark ? AppearanceName::darkAqua : AppearanceName::aqua;
    }
    bool shouldIncreaseContrast() override {
        auto l = d_.mac.lock();
        return d_.world.appearance.increaseContrast;
    }
    bool shouldReduceMotion() override {
        auto l = d_.mac.lock();
        return d_.world.appearance.reduceMotion;
    }
    bool shouldReduceTransparency() override {
        auto l = d_.mac.lock();
        return d_.world.appearance.reduceTransparency;
    }

private:
    Impl& d_;
};

// Answers come from the scenario's world, not from the host the simulation runs on. The returned
// strings and lists are copies made while the lock is still held, so callers may keep them after
// the world changes.
class SimSystemInfo final : public SystemInfo {
public:
    explicit SimSystemInfo(Impl& impl) : d_(impl) {}
    OperatingSystemVersion operatingSystemVersion() override {
        auto l = d_.mac.lock();
        return d_.world.system.osVersion;
    }
    std::string localeIdentifier() override {
        auto l = d_.mac.lock();
        return d_.world.system.locale;
    }
    std::string regionCode() override {
        auto l = d_.mac.lock();
        return d_.world.system.region;
    }
    std::string timeZoneIdentifier() override {
        auto l = d_.mac.lock();
        return d_.world.system.timeZone;
    }
    std::int32_t processIdentifier() override {
        auto l = d_.mac.lock();
        return d_.world.system.ownPID;
    }
    std::vector<std::string> arguments() override {
        auto l = d_.mac.lock();
        return d_.world.system.arguments;
    }

private:
    Impl& d_;
};

// ---- Scripts ----

class SimScript final : public AppleScript {
public:
    // Keeps a weak reference to the machine's life flag beside the plain reference, because a
    // script object may be held longer than the machine exists.
    SimScript(Impl& impl, std::string source) : d_(impl), alive_(impl.alive), source_(std::move(source)) {}

    // Records the source, then answers it through the test's handler if one is set, otherwise
    // through the simulated players. Handler and latency are copied under the lock, so the wait
    // and the handler run after it is released.
    AppleScriptResult executeAndReturnError() override {
        // Must come before any use of d_, which would dangle once the machine is gone.
        if (!alive_.lock()) return failure("The machine is gone.", -1);
        std::function<AppleScriptResult(const std::string&)> handler;
        double latency = 0;
        {
            auto l = d_.mac.lock();
            auto& scripts = d_.mac.recorder().scripts;
            // The panel reads a player every second: a long run keeps the newest half.
            if (scripts.size() >= Recorder::maxPlayerRecords)
                scripts.erase(scripts.begin(), scripts.begin() + Recorder::maxPlayerRecords / 2);
            // The full text is recorded, wrapper included, although a handler gets the body alone.
            // Trimming shifts the remaining entries down, so an index into this list does not stay
            // valid across runs.
            scripts.push_back(source_);
            handler = d_.mac.appleScriptHandler;
            latency = d_.world.timing.scriptLatency;
        }
        if (handler) {
            // The latency is charged here because the handler is not told of it; runPlayerScript
            // receives it as an argument instead.
            Impl::charge(latency);
            return handler(unwrapped(source_));
        }
        // The players answer their own scripts; anything else fails to compile.
        return runPlayerScript(d_.mac, source_, latency);
    }

private:
    // The body inside "with timeout of N seconds … end timeout", or the whole source.
    static std::string unwrapped(const std::string& source) {
        // The class [\s\S] is used because a dot does not match line breaks, and a body may have
        // several lines. "with timeout of 5 seconds", "foo" and "end timeout" on three lines give
        // "foo". Being static, the pattern is compiled once.
        static const std::regex wrapper(R"(^\s*with timeout of \d+ seconds\s*\n([\s\S]*?)\n\s*end timeout\s*$)");
        std::smatch m;
        if (std::regex_match(source, m, wrapper)) return m[1].str();
        return source;
    }
    static AppleScriptResult failure(const std::string& message, int number) {
        AppleScriptResult r;
        // The error travels as a dictionary under the same keys NSAppleScript uses, so callers
        // read it as they would a real one.
        r.error = Dictionary{{NSAppleScriptErrorMessage, Value(message)}, {NSAppleScriptErrorNumber, Value(number)}};
        return r;
    }

    Impl& d_;
    std::weak_ptr<bool> alive_;
    std::string source_;
};

class SimAppleScriptHost final : public AppleScriptHost {
public:
    explicit SimAppleScriptHost(Impl& impl) : d_(impl) {}
    std::shared_ptr<AppleScript> makeScript(const std::string& source) override {
        // An empty source is refused with null; other text gets a script object, and its errors
        // appear when it is executed.
        if (source.empty()) return nullptr;
        return std::make_shared<SimScript>(d_, source);
    }

private:
    Impl& d_;
};

// ---- Sign-in ----

std::exception_ptr msalError(long code) { return std::make_exception_ptr(DomainError(MSALErrorDomain, code)); }

// Plays the outcomes set in signInBehavior, which belongs to the machine, so applications made
// from the same machine share one account list. Each call is counted before it can fail, so
// signInCalls includes failed ones.
class SimSignInApplication final : public SignInApplication {
public:
    explicit SimSignInApplication(Impl& impl) : d_(impl) {}

    std::vector<SignInAccount> allAccounts() override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        if (d_.mac.signInBehavior.listAccountsFails) throw DomainError(MSALErrorDomain, -50000);
        return d_.mac.signInBehavior.accounts;
    }

    void acquireTokenInteractively(const std::vector<std::string>&, int, int, std::uint32_t, SignInCompletion completion) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        // The behaviour is copied at the time of the call, so changing it afterwards does not
        // alter an answer already under way.
        const SignInBehavior b = d_.mac.signInBehavior;
        d_.later(0, [b, completion = std::move(completion)] {
            if (b.interactiveError) return completion(std::nullopt, msalError(*b.interactiveError));
            // Neither a result nor an error: a third outcome the caller has to cope with.
            if (!b.interactiveScopes) return completion(std::nullopt, nullptr);
            SignInResult r;
            // The granted scopes are the configured ones, not those requested, so a scenario can
            // grant fewer than were asked for.
            r.scopes = *b.interactiveScopes;
            r.accessToken = b.accessToken;
            // With no account configured a fixed one stands in, as front() needs a non-empty list.
            // It is not added to the list, so allAccounts still returns none.
            r.account = b.accounts.empty() ? SignInAccount{"account-1", "user@example.com", 1} : b.accounts.front();
            completion(r, nullptr);
        });
    }

    void acquireTokenSilently(const std::vector<std::string>& scopes, const SignInAccount& account, bool,
                              SignInCompletion completion) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        const SignInBehavior b = d_.mac.signInBehavior;
        // An error takes precedence over the empty answer. On success the requested scopes and
        // account are handed back as given, without checking that the account is in the list.
        d_.later(0, [b, scopes, account, completion = std::move(completion)] {
            if (b.silentError) return completion(std::nullopt, msalError(*b.silentError));
            if (b.silentGivesNothing) return completion(std::nullopt, nullptr);
            completion(SignInResult{scopes, b.accessToken, account}, nullptr);
        });
    }

    void removeAccount(const SignInAccount& account) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        if (d_.mac.signInBehavior.removeAccountFails) throw DomainError(MSALErrorDomain, -50000);
        // Removing an account that is not in the list changes nothing and raises no error.
        std::erase(d_.mac.signInBehavior.accounts, account);
    }

private:
    Impl& d_;
};

class SimSignIn final : public SignIn {
public:
    explicit SimSignIn(Impl& impl) : d_(impl) {}

    std::string createAuthority(const std::string& url) override {
        // Demands https, a host, an optional numeric port and then a slash, so an address that
        // ends right after the host is refused, as is one containing whitespace.
        static const std::regex authority(R"(^https://[A-Za-z0-9.-]+(:[0-9]+)?/[^\s]*$)");
        if (!std::regex_match(url, authority)) throw DomainError(MSALErrorDomain, -50000, {}, "The authority URL is not valid.");
        return url;
    }

    void setLogLevel(int) override {}

    // The configuration plays no part; the outcome depends on signInBehavior alone.
    std::shared_ptr<SignInApplication> makeApplication(const SignInConfiguration&) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        if (d_.mac.signInBehavior.makeApplicationFails) throw DomainError(MSALErrorDomain, -50000);
        return std::make_shared<SimSignInApplication>(d_);
    }

private:
    Impl& d_;
};

// ---- Pasteboard ----

class SimPasteboard final : public Pasteboard {
public:
    explicit SimPasteboard(Impl& impl) : d_(impl) {}
    long clearContents() override {
        auto l = d_.mac.lock();
        d_.pasteboardText.reset();
        // The count rises even if the pasteboard was already empty, so comparing counts tells that
        // a clear happened, not that the text differs.
        return ++d_.pasteboardChangeCount;
    }
    bool setString(const std::string& text, const std::string& type) override {
        auto l = d_.mac.lock();
        // A refused write leaves the text, the change count and the recorded writes as they were.
        if (d_.mac.pasteboardRefuses || type != NSPasteboardTypeString) return false;
        d_.pasteboardText = text;
        d_.mac.recorder().pasteboardWrites.push_back(text);
        // Clearing and then writing raises the count twice: from 4 to 5, then to 6.
        ++d_.pasteboardChangeCount;
        return true;
    }
    std::optional<std::string> string(const std::string& type) override {
        auto l = d_.mac.lock();
        if (type != NSPasteboardTypeString) return std::nullopt;
        // Holds no value after a clear, which differs from a written empty string.
        return d_.pasteboardText;
    }

private:
    Impl& d_;
};

}  // namespace

// The services made here keep a reference to impl, not ownership, so they must not be used after
// it is destroyed.
std::unique_ptr<DisplayOptions> makeDisplayOptions(SimulatedMac::Impl& impl) { return std::make_unique<SimDisplayOptions>(impl); }
std::unique_ptr<SystemInfo> makeSystemInfo(SimulatedMac::Impl& impl) { return std::make_unique<SimSystemInfo>(impl); }
std::unique_ptr<AppleScriptHost> makeAppleScript(SimulatedMac::Impl& impl) { return std::make_unique<SimAppleScriptHost>(impl); }
std::unique_ptr<SignIn> makeSignIn(SimulatedMac::Impl& impl) { return std::make_unique<SimSignIn>(impl); }
std::unique_ptr<Pasteboard> makePasteboard(SimulatedMac::Impl& impl) { return std::make_unique<SimPasteboard>(impl); }

}  // namespace platform::sim
