// The smaller services over the world: display options and system facts, scripts, the calendar
// store, the sign-in library and the pasteboard. They stay small until their subsystems grow them.
#include <regex>

#include "platform/sim/SimInternal.h"
#include "platform/system/SystemError.h"

namespace platform::sim {

namespace {

using Impl = SimulatedMac::Impl;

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
    SimScript(Impl& impl, std::string source) : d_(impl), alive_(impl.alive), source_(std::move(source)) {}

    AppleScriptResult executeAndReturnError() override {
        if (!alive_.lock()) return failure("The machine is gone.", -1);
        std::function<AppleScriptResult(const std::string&)> handler;
        double latency = 0;
        {
            auto l = d_.mac.lock();
            d_.mac.recorder().scripts.push_back(source_);
            handler = d_.mac.appleScriptHandler;
            latency = d_.world.timing.scriptLatency;
        }
        Impl::charge(latency);
        const std::string body = unwrapped(source_);
        if (handler) return handler(body);
        return failure("The simulated Mac does not know this script.", -1708);
    }

private:
    // The body inside "with timeout of N seconds … end timeout", or the whole source.
    static std::string unwrapped(const std::string& source) {
        static const std::regex wrapper(R"(^\s*with timeout of \d+ seconds\s*\n([\s\S]*?)\n\s*end timeout\s*$)");
        std::smatch m;
        if (std::regex_match(source, m, wrapper)) return m[1].str();
        return source;
    }
    static AppleScriptResult failure(const std::string& message, int number) {
        AppleScriptResult r;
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
        if (source.empty()) return nullptr;
        return std::make_shared<SimScript>(d_, source);
    }

private:
    Impl& d_;
};

// ---- Calendars ----

EKCalendar calendarOf(const SimCalendar& c) {
    EKCalendar k;
    k.calendarIdentifier = c.id;
    k.title = c.title;
    if (c.color) k.cgColor = EKColor{c.color->r, c.color->g, c.color->b, c.color->a, c.colorConverts};
    if (c.hasSource) k.source = EKSource{c.sourceTitle, c.sourceType};
    return k;
}

class SimEventStore final : public EventStore {
public:
    explicit SimEventStore(Impl& impl) : d_(impl), alive_(impl.alive) {}

    std::vector<EKCalendar> calendars() override {
        if (!alive_.lock()) return {};
        auto l = d_.mac.lock();
        if (d_.world.permissions.calendar != EKAuthorizationStatus::fullAccess) return {};
        std::vector<EKCalendar> list;
        for (auto& c : d_.world.calendars) list.push_back(calendarOf(c));
        return list;
    }

    std::vector<EKEvent> events(Date start, Date end, const std::optional<std::vector<EKCalendar>>& calendars) override {
        if (!alive_.lock()) return {};
        double latency = 0;
        std::vector<EKEvent> list;
        {
            auto l = d_.mac.lock();
            latency = d_.world.timing.calendarReadLatency;
            if (d_.world.permissions.calendar != EKAuthorizationStatus::fullAccess) return {};
            for (auto& e : d_.world.events) {
                if (!(e.start < end && e.end > start)) continue;
                if (calendars) {
                    bool wanted = false;
                    for (auto& c : *calendars)
                        if (c.calendarIdentifier == e.calendarID) wanted = true;
                    if (!wanted) continue;
                }
                EKEvent k;
                k.calendarItemIdentifier = e.id;
                k.status = e.status;
                k.startDate = e.start;
                k.endDate = e.end;
                k.title = e.title;
                k.isAllDay = e.allDay;
                k.location = e.location;
                for (auto& c : d_.world.calendars)
                    if (c.id == e.calendarID) k.calendar = calendarOf(c);
                if (e.declined) k.attendees = std::vector<EKParticipant>{{true, EKParticipantStatus::declined}};
                list.push_back(std::move(k));
            }
        }
        Impl::charge(latency);
        return list;
    }

private:
    Impl& d_;
    std::weak_ptr<bool> alive_;
};

class SimEventKit final : public EventKit {
public:
    explicit SimEventKit(Impl& impl) : d_(impl) {}

    EKAuthorizationStatus authorizationStatus() override {
        auto l = d_.mac.lock();
        return d_.world.permissions.calendar;
    }

    std::unique_ptr<EventStore> makeStore() override { return std::make_unique<SimEventStore>(d_); }

    void requestFullAccessToEvents(std::function<void(bool, std::exception_ptr)> completion) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().calendarAccessRequests;
        d_.later(d_.world.timing.calendarRequestLatency, [this, completion = std::move(completion)] {
            bool granted = false;
            std::exception_ptr error;
            {
                auto l2 = d_.mac.lock();
                Permissions& p = d_.world.permissions;
                if (p.calendar == EKAuthorizationStatus::notDetermined || p.calendar == EKAuthorizationStatus::writeOnly)
                    p.calendar = p.calendarRequestOutcome;
                granted = p.calendar == EKAuthorizationStatus::fullAccess;
                if (p.calendarRequestError) error = std::make_exception_ptr(Error(*p.calendarRequestError));
            }
            completion(granted, error);
        });
    }

private:
    Impl& d_;
};

// ---- Sign-in ----

std::exception_ptr msalError(long code) { return std::make_exception_ptr(DomainError(MSALErrorDomain, code)); }

class SimSignInApplication final : public SignInApplication {
public:
    explicit SimSignInApplication(Impl& impl) : d_(impl) {}

    std::vector<SignInAccount> allAccounts() override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        if (d_.mac.signInBehavior.listAccountsFails) throw DomainError(MSALErrorDomain, -50000);
        return d_.mac.signInBehavior.accounts;
    }

    void acquireTokenInteractively(const std::vector<std::string>&, int, int, SignInCompletion completion) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        const SignInBehavior b = d_.mac.signInBehavior;
        d_.later(0, [b, completion = std::move(completion)] {
            if (b.interactiveError) return completion(std::nullopt, msalError(*b.interactiveError));
            if (!b.interactiveScopes) return completion(std::nullopt, nullptr);
            SignInResult r;
            r.scopes = *b.interactiveScopes;
            r.accessToken = b.accessToken;
            r.account = b.accounts.empty() ? SignInAccount{"account-1", "user@example.com", 1} : b.accounts.front();
            completion(r, nullptr);
        });
    }

    void acquireTokenSilently(const std::vector<std::string>& scopes, const SignInAccount& account, bool,
                              SignInCompletion completion) override {
        auto l = d_.mac.lock();
        ++d_.mac.recorder().signInCalls;
        const SignInBehavior b = d_.mac.signInBehavior;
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
        std::erase(d_.mac.signInBehavior.accounts, account);
    }

private:
    Impl& d_;
};

class SimSignIn final : public SignIn {
public:
    explicit SimSignIn(Impl& impl) : d_(impl) {}

    std::string createAuthority(const std::string& url) override {
        static const std::regex authority(R"(^https://[A-Za-z0-9.-]+(:[0-9]+)?/[^\s]*$)");
        if (!std::regex_match(url, authority)) throw DomainError(MSALErrorDomain, -50000, {}, "The authority URL is not valid.");
        return url;
    }

    void setLogLevel(int) override {}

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
        return ++d_.pasteboardChangeCount;
    }
    bool setString(const std::string& text, const std::string& type) override {
        auto l = d_.mac.lock();
        if (d_.mac.pasteboardRefuses || type != NSPasteboardTypeString) return false;
        d_.pasteboardText = text;
        d_.mac.recorder().pasteboardWrites.push_back(text);
        ++d_.pasteboardChangeCount;
        return true;
    }
    std::optional<std::string> string(const std::string& type) override {
        auto l = d_.mac.lock();
        if (type != NSPasteboardTypeString) return std::nullopt;
        return d_.pasteboardText;
    }

private:
    Impl& d_;
};

}  // namespace

std::unique_ptr<DisplayOptions> makeDisplayOptions(SimulatedMac::Impl& impl) { return std::make_unique<SimDisplayOptions>(impl); }
std::unique_ptr<SystemInfo> makeSystemInfo(SimulatedMac::Impl& impl) { return std::make_unique<SimSystemInfo>(impl); }
std::unique_ptr<AppleScriptHost> makeAppleScript(SimulatedMac::Impl& impl) { return std::make_unique<SimAppleScriptHost>(impl); }
std::unique_ptr<EventKit> makeEventKit(SimulatedMac::Impl& impl) { return std::make_unique<SimEventKit>(impl); }
std::unique_ptr<SignIn> makeSignIn(SimulatedMac::Impl& impl) { return std::make_unique<SimSignIn>(impl); }
std::unique_ptr<Pasteboard> makePasteboard(SimulatedMac::Impl& impl) { return std::make_unique<SimPasteboard>(impl); }

}  // namespace platform::sim
