/*
 * Simulates a Microsoft account sign-in library and the Graph calendar service behind it, both
 * driven by the scenario's "microsoft" object. The loader turns that JSON into a MicrosoftWorld,
 * which then lives in one shared State together with the tokens handed out. The sign-in classes
 * issue tokens from that State on later turns of the main queue, and answerGraph accepts only
 * those tokens when it serves calendars and events. Driver commands change the same State to
 * refuse tokens, revoke an account or throttle the next request. The State's mutex guards the
 * shared data and is not recursive, so completions and transcript records run after it is
 * released.
 */
#include "platform/sim/SimMicrosoft.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "platform/async/Clocks.h"
#include "platform/async/MainQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/ISO8601.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimCalendarStore.h"
#include "platform/sim/SimWeb.h"
#include "platform/sim/SimulatedMac.h"
#include "platform/sim/StrictJson.h"
#include "platform/sim/Transcript.h"
#include "platform/system/SystemError.h"

namespace platform::sim {

using nlohmann::json;
using Renewal = MicrosoftAccountModel::Renewal;
using Answer = MicrosoftWorld::Interactive::Answer;

// ---- The scenario's "microsoft" object ----

namespace {

// Ten years of 365 days, 315,360,000 seconds. The bound keeps scenario durations finite and small
// enough to add to a clock reading.
constexpr double maxSeconds = 10 * 365 * 24 * 3600.0;

using Node = JsonNode;

// The "microsoft" object keeps its own wording: keys go into pointers as written, and a value of the
// wrong type is reported by what was expected alone.
constexpr StrictJsonStyle microsoftStyle{.escapeKeys = false, .sayFound = false};

// Reads the object strictly: each level names its allowed keys first, then copies the keys that
// are present, so a missing key keeps the default of its model. Problems are raised as a
// ScenarioError that carries the file and the JSON pointer.
class MicrosoftLoader final : public StrictJsonReader {
public:
    // The zone is the machine's. It is handed to parseEvent for the events of each calendar.
    MicrosoftLoader(std::string file, std::string zone)
        : StrictJsonReader(microsoftStyle), file_(std::move(file)), zone_(std::move(zone)) {}

    MicrosoftWorld load(const json& j, const std::string& pointer) {
        const Node n = root(j, pointer);
        object(n, {"clientID", "accounts", "interactive", "pageSize", "latency", "faults", "answersTwiceOffMain"});
        MicrosoftWorld w;
        if (n.has("clientID")) w.clientID = string(n.child("clientID"));
        if (n.has("answersTwiceOffMain")) w.answersTwiceOffMain = boolean(n.child("answersTwiceOffMain"));
        if (n.has("pageSize")) w.pageSize = int(fromTo(n.child("pageSize"), 1, 1000));
        if (n.has("latency")) w.latency = seconds(n.child("latency"));
        // Accounts are read before "interactive", because interactive.account is checked against
        // the ids loaded here.
        if (n.has("accounts")) {
            const Node list = array(n.child("accounts"), 100);
            for (std::size_t i = 0; i < list.j.size(); ++i) w.accounts.push_back(account(list.item(i)));
            // Compares each account with those before it, so the error points at the later of two
            // equal ids. Accounts with a null id are skipped, so a scenario may hold several of
            // them. The list is capped at 100, which keeps the pairwise check small.
            for (std::size_t i = 0; i < w.accounts.size(); ++i)
                for (std::size_t k = 0; k < i; ++k)
                    if (w.accounts[i].id && w.accounts[i].id == w.accounts[k].id)
                        fail(list.item(i).keyPointer("id"), "bad value: the id \"" + *w.accounts[i].id + "\" is listed twice");
        }
        if (n.has("interactive")) {
            const Node v = n.child("interactive");
            object(v, {"answer", "delay", "account"});
            if (v.has("answer"))
                w.interactive.answer = oneOf<Answer>(v.child("answer"), {{"ok", Answer::ok},
                                                                        {"noScope", Answer::noScope},
                                                                        {"cancel", Answer::cancel},
                                                                        {"error", Answer::error},
                                                                        {"none", Answer::none}});
            if (v.has("delay")) w.interactive.delay = seconds(v.child("delay"));
            if (v.has("account")) {
                const Node a = v.child("account");
                w.interactive.account = string(a);
                // An account whose id is null can't be named here, since the value must be a
                // string.
                const bool known = std::any_of(w.accounts.begin(), w.accounts.end(), [&](const auto& m) { return m.id == w.interactive.account; });
                if (!known) fail(a, "bad value: no account with id \"" + *w.interactive.account + "\"");
            }
        }
        if (n.has("faults")) {
            const Node list = array(n.child("faults"), 1000);
            for (std::size_t i = 0; i < list.j.size(); ++i) w.faults.push_back(fault(list.item(i)));
        }
        return w;
    }

private:
    // The base reader reports problems through this override, which adds the file name that the
    // reader itself is not given.
    std::exception_ptr error(const std::string& pointer, const std::string& problem) const override {
        return std::make_exception_ptr(ScenarioError(file_, pointer, problem));
    }

    // Exactly `most` items are still accepted; one more fails.
    Node array(const Node& n, std::size_t most) const {
        expect(n, n.j.is_array(), "an array");
        if (n.j.size() > most) fail(n, "bad value: more than " + std::to_string(most) + " items");
        return n;
    }
    std::optional<std::string> nullableString(const Node& n) const {
        if (n.j.is_null()) return std::nullopt;
        return string(n);
    }
    // Both ends are allowed. The range check comes before callers narrow the result to int, so the
    // narrowing can't lose digits.
    std::int64_t fromTo(const Node& n, std::int64_t lo, std::int64_t hi) const {
        const auto v = integer(n);
        if (v < lo || v > hi) fail(n, "bad value: from " + std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    }
    // Accepts whole and fractional numbers, zero included. A caller that needs a positive value
    // has to check for that itself, as tokenLifetime does.
    double seconds(const Node& n) const {
        expect(n, n.j.is_number(), "a number of seconds");
        const double v = n.j.get<double>();
        if (!std::isfinite(v) || v < 0 || v > maxSeconds) fail(n, "bad value: seconds from 0 to ten years");
        return v;
    }
    // Like choice(), but the error lists the names alone: "bad value: a, b or c".
    template <class E>
    E oneOf(const Node& n, std::initializer_list<std::pair<const char*, E>> options) const {
        // The names are collected while the search runs, so the message is ready if nothing
        // matches. With options a, b and c, `left` falls to 2, 1 and 0, which appends ", ", then "
        // or ", then nothing: "a, b or c".
        const std::string s = string(n);
        std::string names;
        std::size_t left = options.size();
        for (auto& [name, value] : options) {
            if (s == name) return value;
            names += name;
            --left;
            names += left > 1 ? ", " : left == 1 ? " or " : "";
        }
        fail(n, "bad value: " + names);
    }

    MicrosoftAccountModel account(const Node& n) const {
        object(n, {"id", "username", "signedIn", "tokenLifetime", "renewal", "calendars"});
        MicrosoftAccountModel a;
        // The id must be written even when it is null, so an account without one is a stated
        // choice and not a forgotten key.
        if (!n.has("id")) fail(n, "missing required key \"id\" (null for an account without one)");
        a.id = nullableString(n.child("id"));
        if (n.has("username")) a.username = nullableString(n.child("username"));
        if (n.has("signedIn")) a.signedIn = boolean(n.child("signedIn"));
        if (n.has("tokenLifetime")) {
            const Node t = n.child("tokenLifetime");
            a.tokenLifetime = seconds(t);
            // seconds() lets 0 through, but a token with no lifetime would be expired the moment
            // it was issued.
            if (a.tokenLifetime <= 0) fail(t, "bad value: must be positive");
        }
        if (n.has("renewal"))
            a.renewal = oneOf<Renewal>(n.child("renewal"), {{"ok", Renewal::ok},
                                                            {"interactionRequired", Renewal::interactionRequired},
                                                            {"network", Renewal::network},
                                                            {"none", Renewal::none}});
        if (n.has("calendars")) {
            const Node list = array(n.child("calendars"), 1000);
            for (std::size_t i = 0; i < list.j.size(); ++i) a.calendars.push_back(calendar(list.item(i)));
        }
        return a;
    }

    MicrosoftCalendarModel calendar(const Node& n) const {
        object(n, {"id", "name", "hexColor", "events"});
        MicrosoftCalendarModel c;
        const Node id = required(n, "id");
        c.id = string(id);
        // The id becomes a part of the request path, and answerGraph does not match a calendarView
        // path with nothing between the slashes.
        if (c.id.empty()) fail(id, "bad value: empty");
        if (n.has("name")) c.name = nullableString(n.child("name"));
        if (n.has("hexColor")) c.hexColor = nullableString(n.child("hexColor"));
        if (n.has("events")) {
            const Node list = array(n.child("events"), 100000);
            // A list with this calendar alone, so parseEvent checks the event against its own
            // calendar and no other.
            const std::vector<SimCalendar> only{SimCalendar{c.id}};
            for (std::size_t i = 0; i < list.j.size(); ++i) {
                const Node item = list.item(i);
                expect(item, item.j.is_object(), "an event object");
                // The key is refused in the input because the loader fills it in itself just
                // below.
                if (item.has("calendar")) fail(item.keyPointer("calendar"), "unknown key \"calendar\" (an event belongs to its calendar)");
                // A copy, since the scenario's JSON is read-only here. The last argument of
                // parseEvent counts from 1: the first event of calendar "work" gets
                // "work-event-1".
                json e = item.j;
                e["calendar"] = c.id;
                try {
                    c.events.push_back(parseEvent(e, &only, zone_, c.id + "-event-" + std::to_string(i + 1)));
                } catch (const CalendarInputError& error) {
                    // The event parser's pointer is relative to the event, so the event's own
                    // pointer goes in front to locate the problem in the whole scenario.
                    fail(item.pointer + error.pointer(), error.problem());
                }
            }
        }
        return c;
    }

    // A fault may set several keys at once. answerGraph looks at status first, then body, then
    // next, so a status other than 200 hides the other two.
    MicrosoftFaultModel fault(const Node& n) const {
        object(n, {"path", "status", "retryAfter", "body", "next", "count"});
        MicrosoftFaultModel f;
        if (n.has("path")) f.path = string(n.child("path"));
        if (n.has("status")) f.status = int(fromTo(n.child("status"), 100, 599));
        if (n.has("retryAfter")) f.retryAfter = string(n.child("retryAfter"));
        if (n.has("body"))
            f.body = oneOf<MicrosoftFaultModel::Body>(n.child("body"), {{"malformed", MicrosoftFaultModel::Body::malformed},
                                                                        {"huge", MicrosoftFaultModel::Body::huge}});
        if (n.has("next")) f.next = string(n.child("next"));
        // At least 1, because answerGraph passes over a fault whose count has reached 0.
        if (n.has("count")) f.count = int(fromTo(n.child("count"), 1, 1000000));
        return f;
    }

    std::string file_;
    std::string zone_;
};

}  // namespace

MicrosoftWorld parseMicrosoftWorld(const json& value, const std::string& pointer, const std::string& file, const std::string& machineZone) {
    return MicrosoftLoader(file, machineZone).load(value, pointer);
}

// ---- The library's and the service's state ----

struct SimMicrosoft::State {
    SimulatedMac& mac;
    // Guards the world, the tokens, the pending throttle and the transcript pointer. answerGraph
    // takes the Mac's lock while it holds this one, so code that holds the Mac's lock must not
    // wait for this mutex, or the two can deadlock.
    mutable std::mutex mutex;
    MicrosoftWorld world;
    struct Token {
        std::string text;
        std::size_t account = 0;  // index into world.accounts
        ContinuousInstant expires;
        bool refused = false;  // the service no longer takes it
    };
    // In order of issue, newest last, which current() relies on. Expired and refused tokens stay
    // in the list; removing their account is what deletes them.
    std::vector<Token> tokens;
    std::optional<std::string> throttle;  // the next request's Retry-After
    std::string graphHost;
    Transcript* transcript = nullptr;
    // Seeded from the system, so token texts differ from run to run and a test can't rely on a
    // fixed one.
    std::mt19937_64 random{std::random_device{}()};

    State(SimulatedMac& m, MicrosoftWorld w) : mac(m), world(std::move(w)) {}

    // Called with the lock held.
    std::optional<std::size_t> accountIndex(const SignInAccount& a) const {
        // Handles count from 1, so handle 2 means index 1. A handle outside the list, such as 0,
        // falls back to the identifier, and an account with neither is unknown. The handle comes
        // first because it also finds accounts that have no id.
        if (a.handle >= 1 && a.handle <= world.accounts.size()) return std::size_t(a.handle - 1);
        for (std::size_t i = 0; i < world.accounts.size(); ++i)
            if (a.identifier && world.accounts[i].id == a.identifier) return i;
        return std::nullopt;
    }
    // Appends to the token list, which may move it in memory: a pointer from current() must not be
    // used after this call.
    std::string newToken(std::size_t account) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < 40; ++i) text += digits[random() % 16];
        tokens.push_back({text, account, ContinuousClock::now() + platform::seconds(world.accounts[account].tokenLifetime), false});
        return text;
    }
    // The newest token of the account that has not expired, if any.
    const Token* current(std::size_t account) const {
        // Searches from the back, so a renewed token wins over an older one that is still valid.
        // `refused` is not consulted: the library goes on offering a token that the service turns
        // down until a caller forces a refresh. The pointer holds only while the lock is held and
        // the list is unchanged.
        const auto now = ContinuousClock::now();
        for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
            if (it->account == account && now < it->expires) return &*it;
        return nullptr;
    }

    // Takes the lock itself, so callers must have released it. Only the pointer is read under the
    // lock; the transcript is written outside it.
    void record(nlohmann::ordered_json fields) {
        Transcript* sink;
        {
            std::lock_guard lock(mutex);
            sink = transcript;
        }
        if (sink) sink->record("sign-in", std::move(fields));
    }
};

namespace {

using State = SimMicrosoft::State;

std::exception_ptr libraryError(long code) { return std::make_exception_ptr(DomainError(MSALErrorDomain, code)); }

// Completions come on a later turn of the main queue, as the library's would.
void later(double delay, std::function<void()> job) { MainQueue::shared().postAfter(platform::seconds(delay), std::move(job)); }

// An account without an id is written as an explicit null, so the field is present in the line
// either way.
nlohmann::ordered_json accountField(const std::optional<std::string>& id) {
    return id ? nlohmann::ordered_json(*id) : nlohmann::ordered_json(nullptr);
}

// A library that answers twice from a thread of its own, when the world says so.
SignInCompletion delivered(State& s, SignInCompletion completion) {
    bool twice;
    {
        std::lock_guard lock(s.mutex);
        twice = s.world.answersTwiceOffMain;
    }
    if (!twice) return completion;
    // The wrapper starts a thread when the answer is due and joins it, so the references stay
    // valid and both calls are over before it returns. Both calls get the same result and error.
    // The main queue's job waits meanwhile, so a completion that waits for the main queue would
    // never finish.
    return [completion](std::optional<SignInResult> result, std::exception_ptr error) {
        std::thread([&] {
            completion(result, error);
            completion(result, error);
        }).join();
    };
}

// Holds no accounts or tokens of its own. Applications made by one library share the State, so a
// sign-in through one is seen by the others.
class SimSignInApplication final : public SignInApplication {
public:
    explicit SimSignInApplication(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::vector<SignInAccount> allAccounts() override {
        std::vector<SignInAccount> listed;
        {
            std::lock_guard lock(state_->mutex);
            const auto& accounts = state_->world.accounts;
            // The handle is the position in the world's list, not in the returned one: if the
            // first account is signed out and the second signed in, the single entry returned has
            // handle 2.
            for (std::size_t i = 0; i < accounts.size(); ++i)
                if (accounts[i].signedIn) listed.push_back({accounts[i].id, accounts[i].username, i + 1});
        }
        state_->record({{"call", "accounts"}, {"result", "listed"}, {"accounts", listed.size()}});
        return listed;
    }

    void acquireTokenInteractively(const std::vector<std::string>& scopes, int, int, std::uint32_t presenter,
                                   SignInCompletion completion) override {
        completion = delivered(*state_, std::move(completion));
        // The sign-in sheet needs one of the program's own windows to sit on.
        bool presentable = false;
        {
            // The Mac's lock is released again before the State's mutex is taken, so the two are
            // not held together here. The window is judged when the call is made, not when the
            // delayed answer arrives.
            auto l = state_->mac.lock();
            const SimWindow* w = state_->mac.world().window(presenter);
            presentable = w && w->own && w->ownState.visible;
        }
        double delay;
        Answer answer;
        std::optional<std::size_t> chosen;
        {
            std::lock_guard lock(state_->mutex);
            const auto& w = state_->world;
            delay = w.interactive.delay;
            answer = w.interactive.answer;
            // Picks the account the scenario names, or else the first one that is signed out. If
            // neither exists, the first account signs in again. An empty list leaves `chosen`
            // unset.
            for (std::size_t i = 0; i < w.accounts.size() && !chosen; ++i)
                if (w.interactive.account ? w.accounts[i].id == w.interactive.account : !w.accounts[i].signedIn) chosen = i;
            if (!chosen && !w.accounts.empty()) chosen = 0;
        }
        auto state = state_;
        later(delay, [state, scopes, presentable, answer, chosen, completion = std::move(completion)] {
            std::optional<std::string> id;
            if (chosen) {
                std::lock_guard lock(state->mutex);
                // Only the index was kept across the delay. It still fits, because nothing here
                // adds or removes world accounts; signing out just clears a flag.
                id = state->world.accounts[*chosen].id;
            }
            auto report = [&](const char* result) { state->record({{"call", "interactive"}, {"account", accountField(id)}, {"result", result}}); };
            // Checked before the scripted answer, so without a visible window of the program's own
            // even a scripted "cancel" ends as "noPresenter".
            if (!presentable) {
                report("noPresenter");
                return completion(std::nullopt, libraryError(-50000));
            }
            // Only the answers that sign someone in need an account. The scripted cancel, error
            // and none work in a world without accounts too.
            if (!chosen && (answer == Answer::ok || answer == Answer::noScope)) {
                report("noAccount");
                return completion(std::nullopt, libraryError(-50000));
            }
            switch (answer) {
                case Answer::cancel: report("cancelled"); return completion(std::nullopt, libraryError(MSALErrorUserCanceled));
                case Answer::error: report("error"); return completion(std::nullopt, libraryError(-50000));
                // Neither a result nor an error, so a caller has to cope with both being empty.
                case Answer::none: report("none"); return completion(std::nullopt, nullptr);
                case Answer::ok:
                case Answer::noScope: break;
            }
            SignInResult result;
            {
                std::lock_guard lock(state->mutex);
                auto& account = state->world.accounts[*chosen];
                account.signedIn = true;
                // Signing in again is what a revoked account needs.
                account.renewal = account.renewal == Renewal::interactionRequired ? Renewal::ok : account.renewal;
                // With noScope the sign-in still succeeds and issues a working token, but the
                // scopes granted are not the ones asked for. A caller can tell only by reading
                // result.scopes.
                result.scopes = answer == Answer::ok ? scopes : std::vector<std::string>{"User.Read"};
                result.accessToken = state->newToken(*chosen);
                result.account = {account.id, account.username, *chosen + 1};
            }
            report(answer == Answer::ok ? "signedIn" : "withoutCalendars");
            // Runs after the lock is released, because the completion may call straight back into
            // the application, which takes the same mutex.
            completion(std::move(result), nullptr);
        });
    }

    void acquireTokenSilently(const std::vector<std::string>& scopes, const SignInAccount& account, bool forceRefresh,
                              SignInCompletion completion) override {
        completion = delivered(*state_, std::move(completion));
        auto state = state_;
        // Even a cached token arrives through the main queue, so the completion does not run
        // inside this call.
        later(0, [state, scopes, account, forceRefresh, completion = std::move(completion)] {
            std::optional<SignInResult> result;
            std::exception_ptr error;
            const char* outcome = "renewed";
            {
                std::lock_guard lock(state->mutex);
                const auto index = state->accountIndex(account);
                // The order of the branches matters. A signed-out or unknown account needs
                // interaction whatever else is set. A valid token is then returned without looking
                // at `renewal`, so a revoked account keeps working until its token expires or a
                // refresh is forced.
                if (!index || !state->world.accounts[*index].signedIn) {
                    outcome = "interactionRequired";
                    error = libraryError(MSALErrorInteractionRequired);
                } else if (const auto* token = state->current(*index); token && !forceRefresh) {
                    outcome = "cached";
                    result = SignInResult{scopes, token->text, account};
                } else {
                    switch (state->world.accounts[*index].renewal) {
                        case Renewal::ok: result = SignInResult{scopes, state->newToken(*index), account}; break;
                        case Renewal::interactionRequired:
                            outcome = "interactionRequired";
                            error = libraryError(MSALErrorInteractionRequired);
                            break;
                        case Renewal::network:
                            outcome = "network";
                            error = std::make_exception_ptr(DomainError("NSURLErrorDomain", -1009));
                            break;
                        // Result and error both stay empty, the silent counterpart of
                        // Answer::none.
                        case Renewal::none: outcome = "none"; break;
                    }
                }
            }
            state->record({{"call", "silent"}, {"account", accountField(account.identifier)}, {"forced", forceRefresh}, {"result", outcome}});
            completion(std::move(result), error);
        });
    }

    void removeAccount(const SignInAccount& account) override {
        {
            std::lock_guard lock(state_->mutex);
            const auto index = state_->accountIndex(account);
            if (!index) throw DomainError(MSALErrorDomain, -50000, {}, "The account is not known.");
            state_->world.accounts[*index].signedIn = false;
            // Without this, signing in again within the lifetime would let the silent path hand
            // out a token from before the removal. A request that still carries one of these
            // tokens is answered with 401.
            std::erase_if(state_->tokens, [&](const State::Token& t) { return t.account == *index; });
        }
        state_->record({{"call", "remove"}, {"account", accountField(account.identifier)}, {"result", "removed"}});
    }

private:
    std::shared_ptr<State> state_;
};

class SimSignInLibrary final : public SignIn {
public:
    explicit SimSignInLibrary(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::string createAuthority(const std::string& url) override {
        // Requires https, a host, an optional port and a slash after them, with no white space
        // anywhere. The expression is compiled once, on first use.
        static const std::regex authority(R"(^https://[A-Za-z0-9.-]+(:[0-9]+)?/[^\s]*$)");
        if (!std::regex_match(url, authority)) throw DomainError(MSALErrorDomain, -50000, {}, "The authority URL is not valid.");
        return url;
    }

    void setLogLevel(int) override {}

    std::shared_ptr<SignInApplication> makeApplication(const SignInConfiguration& configuration) override {
        // A world without a clientID accepts any client.
        std::optional<std::string> registered;
        {
            std::lock_guard lock(state_->mutex);
            registered = state_->world.clientID;
        }
        // Only the client registered for the world gets an application.
        if (registered && configuration.clientID != *registered)
            throw DomainError(MSALErrorDomain, -50000, {}, "The client is not registered.");
        return std::make_shared<SimSignInApplication>(state_);
    }

private:
    std::shared_ptr<State> state_;
};

// ---- The Graph service ----

// A wall reading (local seconds since 1970) as Graph writes it, with seven fraction digits.
std::string graphDateTime(double local) {
    // Floor, not truncation, so readings before 1970 work: -1 gives day -1 and 86399 seconds left
    // over, written as 1969-12-31T23:59:59.0000000.
    const double whole = std::floor(local);
    const auto days = static_cast<long long>(std::floor(whole / 86400));
    const auto rest = static_cast<long long>(whole - double(days) * 86400);
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%07lld", y, m, d, rest / 3600, rest / 60 % 60, rest % 60,
                  static_cast<long long>(std::llround((local - whole) * 1e7)) % 10000000);
    return text;
}

// Items keep their order and duplicates; value() returns the first match.
struct Query {
    std::string base;  // scheme, host and path as requested
    std::vector<std::pair<std::string, std::string>> items;
    std::optional<std::string> value(std::string_view name) const {
        for (const auto& [k, v] : items)
            if (k == name) return v;
        return std::nullopt;
    }
};

Query splitQuery(const std::string& url) {
    Query q;
    const auto mark = url.find('?');
    q.base = url.substr(0, mark);
    // With no '?' the position is npos, so the base is already the whole URL.
    if (mark == std::string::npos) return q;
    std::string query = url.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        // Empty items, as in "a=1&&b=2", are dropped. A name without '=' gets an empty value, and
        // text that can't be percent-decoded is kept as it was written.
        if (!item.empty()) {
            const auto eq = item.find('=');
            std::string name = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
            q.items.emplace_back(percentDecode(name).value_or(name), percentDecode(value).value_or(value));
        }
        start = end + 1;
    }
    return q;
}

WebAnswer jsonAnswer(int status, const json& body, double latency) {
    WebAnswer a;
    a.status = status;
    a.headers.set("Content-Type", "application/json");
    const std::string text = body.dump();
    a.body.assign(text.begin(), text.end());
    a.latency = latency;
    return a;
}

WebAnswer errorAnswer(int status, const char* code, double latency) {
    return jsonAnswer(status, {{"error", {{"code", code}, {"message", code}}}}, latency);
}

// The occurrence must have both a start and an end, because both are dereferenced; answerGraph
// filters out the others. `utc` affects timed events only, as an all-day date keeps its zone name.
json eventJSON(const SimOccurrence& o, const std::string& machineZone, bool utc) {
    const SimEvent& e = *o.event;
    // The event's own zone, or else the machine's. A name that is not recognised falls back to
    // UTC.
    const TimeZone zone = TimeZone::named(e.timeZone.value_or(machineZone)).value_or(TimeZone::utc());
    const TimeZone machine = TimeZone::named(machineZone).value_or(TimeZone::utc());
    auto when = [&](const Date& instant) -> json {
        const double t = instant.timeIntervalSince1970;
        if (e.allDay) {
            // A date, written as midnight in the event's own zone. The store keeps all-day days
            // as floating midnights read in the machine's zone (an end may be the last second of
            // its day), so the date is that reading's nearest midnight.
            const double local = t + machine.secondsFromGMT(instant);
            // An all-day event that ends at local second 86399 rounds to 1.0 days and is written
            // as the next midnight, 1970-01-02T00:00:00. One that ends exactly at 86400 gives the
            // same text.
            return {{"dateTime", graphDateTime(std::round(local / 86400) * 86400)}, {"timeZone", zone.identifier()}};
        }
        if (utc) return {{"dateTime", graphDateTime(t)}, {"timeZone", "UTC"}};
        return {{"dateTime", graphDateTime(t + zone.secondsFromGMT(instant))}, {"timeZone", zone.identifier()}};
    };
    std::string id = e.id;
    // Occurrences of a series share the event's id, so the UTC date of the start is added: a start
    // at 86400 seconds turns "standup" into "standup_1970-01-02".
    if (e.recurrence && o.start) id += "_" + graphDateTime(o.start->timeIntervalSince1970).substr(0, 10);
    json j = {{"id", id}, {"start", when(*o.start)}, {"end", when(*o.end)}, {"isAllDay", e.allDay},
              {"isCancelled", e.status == EKEventStatus::canceled}, {"responseStatus", {{"response", e.declined ? "declined" : "accepted"}}}};
    // An event without a title has no "subject" key at all, which differs from an empty subject.
    if (!e.noTitle) j["subject"] = e.title;
    if (e.location) j["location"] = {{"displayName", *e.location}};
    return j;
}

// Checks run in a fixed order: throttle, faults, token, path. Faults therefore reach requests
// without a valid token too. An empty result means the URL could not be parsed.
std::optional<WebAnswer> answerGraph(State& s, const HTTPTransferRequest& request) {
    const Query query = splitQuery(request.url);
    auto url = URL::parse(request.url);
    if (!url) return std::nullopt;
    const std::string path = url->path();
    std::lock_guard lock(s.mutex);
    const double latency = s.world.latency;
    // Serves one request and is then cleared. It returns before the faults are looked at, so a
    // throttled request uses up no fault count.
    if (s.throttle) {
        WebAnswer a = errorAnswer(429, "TooManyRequests", latency);
        a.headers.set("Retry-After", *s.throttle);
        s.throttle.reset();
        return a;
    }
    const MicrosoftFaultModel* fault = nullptr;
    // The first fault with uses left whose path starts the request's path applies, and later ones
    // wait their turn. The use is spent here, even if the request then fails for its token.
    for (auto& f : s.world.faults)
        if (f.count > 0 && path.rfind(f.path, 0) == 0) {
            --f.count;
            fault = &f;
            break;
        }
    // A status of 200 counts as no status, so such a fault goes on to its body or next link.
    if (fault && fault->status && *fault->status != 200) {
        WebAnswer a = errorAnswer(*fault->status, "Fault", latency);
        if (fault->retryAfter) a.headers.set("Retry-After", *fault->retryAfter);
        return a;
    }
    if (fault && fault->body == MicrosoftFaultModel::Body::malformed) {
        WebAnswer a = jsonAnswer(200, json::object(), latency);
        // JSON cut off in the middle, under status 200 and a JSON content type, so only parsing
        // reveals the problem.
        const std::string text = "{\"value\": [{\"id\": \"broken\"";
        a.body.assign(text.begin(), text.end());
        return a;
    }
    if (fault && fault->body == MicrosoftFaultModel::Body::huge) {
        WebAnswer a = jsonAnswer(200, json::object(), latency);
        std::string text = "{\"value\": []}";
        // Padded with spaces to 10,000,001 bytes. White space after the value is legal JSON, so
        // the text still parses as an empty list and only its size is unusual.
        text.resize(10'000'001, ' ');
        a.body.assign(text.begin(), text.end());
        return a;
    }

    // The token must be one the library handed out, unexpired and not refused.
    const auto authorization = request.headers.value("Authorization").value_or("");
    // A missing header or another scheme leaves this null and ends in 401. The text is compared
    // from position 7, just past "Bearer ".
    const State::Token* token = nullptr;
    if (authorization.rfind("Bearer ", 0) == 0)
        for (const auto& t : s.tokens)
            if (t.text == authorization.substr(7)) token = &t;
    if (!token || token->refused || !(ContinuousClock::now() < token->expires) || !s.world.accounts[token->account].signedIn)
        return errorAnswer(401, "InvalidAuthenticationToken", latency);
    const MicrosoftAccountModel& account = s.world.accounts[token->account];

    const std::string prefix = "/v1.0/me/calendars";
    // A negative or non-numeric $skip becomes 0. $top is held between 1 and 1000, and the world's
    // pageSize caps it again: $top=50 with a pageSize of 2 gives pages of two.
    std::size_t skip = 0;
    if (auto v = query.value("$skip")) skip = std::size_t(std::max(0L, std::atol(v->c_str())));
    std::size_t top = 100;
    if (auto v = query.value("$top")) top = std::size_t(std::clamp(std::atol(v->c_str()), 1L, 1000L));
    const std::size_t size = std::min<std::size_t>(top, std::size_t(s.world.pageSize));

    json items = json::array();
    std::size_t total = 0;
    // `total` must be set before this is called. With a total of 5, a skip of 4 and a size of 2,
    // only item 4 is added; a skip past the end adds nothing.
    auto page = [&](auto&& each) {
        for (std::size_t i = skip; i < std::min(total, skip + size); ++i) items.push_back(each(i));
    };
    if (path == prefix) {
        total = account.calendars.size();
        page([&](std::size_t i) {
            const auto& c = account.calendars[i];
            json j = {{"id", c.id}};
            if (c.name) j["name"] = *c.name;
            if (c.hexColor) j["hexColor"] = *c.hexColor;
            return j;
        });
    } else if (path.rfind(prefix + "/", 0) == 0 && path.size() > prefix.size() + 14 &&
               path.compare(path.size() - 13, 13, "/calendarView") == 0) {
        // The 14 is the slash before the id plus the 13 characters of "/calendarView". For
        // ".../calendars/work/calendarView" the path has 36 characters and the prefix 18, so 36 -
        // 18 - 14 = 4 characters are taken: "work". The length test above guarantees at least one.
        const std::string id = path.substr(prefix.size() + 1, path.size() - prefix.size() - 14);
        auto calendar = std::find_if(account.calendars.begin(), account.calendars.end(), [&](const auto& c) { return c.id == id; });
        if (calendar == account.calendars.end()) return errorAnswer(404, "ErrorItemNotFound", latency);
        const auto from = query.value("startDateTime") ? parseISO8601(*query.value("startDateTime")) : std::nullopt;
        const auto to = query.value("endDateTime") ? parseISO8601(*query.value("endDateTime")) : std::nullopt;
        // Both ends of the window are required; a missing one is treated like one that can't be
        // parsed.
        if (!from || !to) return errorAnswer(400, "ErrorInvalidParameter", latency);
        // A scratch world with just the machine's zone and this calendar's events, so repeats are
        // expanded without the Mac's own calendars mixing in. Only the zone is read under the
        // Mac's lock.
        World view;
        {
            auto l = s.mac.lock();
            view.system.timeZone = s.mac.world().system.timeZone;
        }
        view.events = calendar->events;
        const auto found = occurrences(view, *from, *to);
        const bool utc = request.headers.value("Prefer").value_or("").find("outlook.timezone=\"UTC\"") != std::string::npos;
        // The whole window is expanded for every page, because the total decides whether another
        // page follows. Occurrences without a start or end are left out before counting, so they
        // take no place on a page.
        std::vector<json> all;
        for (const auto& o : found)
            if (o.start && o.end) all.push_back(eventJSON(o, view.system.timeZone, utc));
        total = all.size();
        page([&](std::size_t i) { return all[i]; });
    } else {
        return errorAnswer(404, "ResourceNotFound", latency);
    }
    json body = {{"value", items}};
    // The scripted link replaces the real one and appears even on the last page, while the items
    // stay as they are.
    if (fault && fault->next) {
        body["@odata.nextLink"] = *fault->next;
    } else if (skip + size < total) {
        // Keeps the other parameters, such as the time window, and replaces $skip. With five items
        // and a page size of 2 the links carry $skip=2 and then $skip=4; the third page has no
        // link, since 4 + 2 is not below 5.
        std::string next = query.base + "?";
        bool first = true;
        for (const auto& [k, v] : query.items) {
            if (k == "$skip") continue;
            next += (first ? "" : "&") + k + "=" + v;
            first = false;
        }
        body["@odata.nextLink"] = next + (first ? "" : "&") + "$skip=" + std::to_string(skip + size);
    }
    return jsonAnswer(200, body, latency);
}

}  // namespace

// ---- SimMicrosoft ----

SimMicrosoft::SimMicrosoft(SimulatedMac& mac, MicrosoftWorld world)
    : state_(std::make_shared<State>(mac, std::move(world))), library_(std::make_unique<SimSignInLibrary>(state_)) {}

SimMicrosoft::~SimMicrosoft() {
    // The host is set by serve(), so an instance that never served has no responder to take back.
    if (!state_->graphHost.empty()) state_->mac.web().setResponder(state_->graphHost, nullptr);
}

SignIn& SimMicrosoft::signIn() { return *library_; }

void SimMicrosoft::serve(const std::string& graphHost) {
    std::optional<std::string> clientID;
    {
        std::lock_guard lock(state_->mutex);
        state_->graphHost = graphHost;
        clientID = state_->world.clientID;
    }
    // The responder holds the State weakly, so its registration does not keep the State alive.
    // Once the State is gone it gives no answer.
    std::weak_ptr<State> weak = state_;
    state_->mac.web().setResponder(graphHost, [weak](const HTTPTransferRequest& request) -> std::optional<WebAnswer> {
        auto state = weak.lock();
        if (!state) return std::nullopt;
        return answerGraph(*state, request);
    });
    if (clientID) {
        // Writes the world's client ID into the main bundle, where the program can read it;
        // makeApplication refuses any other ID. The bundle is changed as a local object, so
        // setMain is needed to put it in place.
        Bundle bundle = Bundle::main();
        bundle.setInfoValue("MicrosoftCalendarClientID", PlistValue(*clientID));
        Bundle::setMain(bundle);
    }
}

std::optional<WebAnswer> SimMicrosoft::answer(const HTTPTransferRequest& request) { return answerGraph(*state_, request); }

// Marks the tokens issued so far as refused by the service but leaves their expiry alone. The
// library still returns them from its cache, so a caller gets 401 until it forces a refresh.
// Tokens issued later are accepted.
void SimMicrosoft::expireTokens() {
    std::lock_guard lock(state_->mutex);
    for (auto& t : state_->tokens) t.refused = true;
}

// Affects the next renewal only; tokens already issued go on working. To make it felt at once,
// expire the tokens as well. A successful interactive sign-in sets the renewal back to ok.
void SimMicrosoft::revoke(const std::string& accountID) {
    std::lock_guard lock(state_->mutex);
    for (auto& a : state_->world.accounts)
        if (a.id == accountID) {
            a.renewal = Renewal::interactionRequired;
            return;
        }
    throw std::invalid_argument("no Microsoft account with id '" + accountID + "'");
}

// A second call before any request replaces the first value; they do not queue.
void SimMicrosoft::throttle(const std::string& retryAfter) {
    std::lock_guard lock(state_->mutex);
    state_->throttle = retryAfter;
}

// The transcript is not owned. It must outlive its use here, or be replaced with null first, which
// stops the recording.
void SimMicrosoft::setTranscript(Transcript* transcript) {
    std::lock_guard lock(state_->mutex);
    state_->transcript = transcript;
}

// Expired and refused tokens still count as issued. Those of a removed account do not, as they
// have left the list.
bool SimMicrosoft::isIssuedToken(std::string_view text) const {
    std::lock_guard lock(state_->mutex);
    return std::any_of(state_->tokens.begin(), state_->tokens.end(), [&](const State::Token& t) { return t.text == text; });
}

std::vector<std::string> SimMicrosoft::issuedTokens() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> out;
    for (const auto& t : state_->tokens) out.push_back(t.text);
    return out;
}

// ---- Driver lines ----

void checkMicrosoftCommand(std::string_view rest, std::string& verb, std::string& argument) {
    // Splits at the first space and drops further leading ones, so "throttle  30" gives "throttle"
    // and "30". Spaces inside the argument stay, since a Retry-After value may be a date.
    const auto space = rest.find(' ');
    verb = std::string(rest.substr(0, space));
    argument = space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));
    while (!argument.empty() && argument.front() == ' ') argument.erase(argument.begin());
    if (verb == "expire-tokens") {
        if (!argument.empty()) throw std::invalid_argument("usage: microsoft expire-tokens");
    } else if (verb == "revoke") {
        if (argument.empty() || argument.find(' ') != std::string::npos) throw std::invalid_argument("usage: microsoft revoke ACCOUNT");
    } else if (verb == "throttle") {
        if (argument.empty()) throw std::invalid_argument("usage: microsoft throttle VALUE (a Retry-After value)");
        // The value is sent as a header, where a line break would end it early. The cast matters
        // because a plain char may be negative, and bytes above 0x7f would then look like control
        // characters.
        for (char c : argument)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) throw std::invalid_argument("the Retry-After value holds a control character");
    } else {
        throw std::invalid_argument("usage: microsoft expire-tokens | revoke ACCOUNT | throttle VALUE");
    }
}

// Expects a verb and argument that passed checkMicrosoftCommand, because any verb other than the
// first two is run as a throttle.
void runMicrosoftCommand(SimulatedMac& mac, Transcript& transcript, const std::string& verb, const std::string& argument) {
    // Asked first, because microsoft() would otherwise create an instance with a default world.
    if (!mac.hasMicrosoft()) throw std::invalid_argument("the world has no \"microsoft\" object");
    SimMicrosoft& microsoft = mac.microsoft();
    if (verb == "expire-tokens") microsoft.expireTokens();
    else if (verb == "revoke") microsoft.revoke(argument);
    else microsoft.throttle(argument);
    // Recorded after the action, so a revoke that throws for an unknown account leaves no line in
    // the transcript.
    nlohmann::ordered_json fields = {{"action", verb}};
    if (!argument.empty()) fields["argument"] = argument;
    transcript.record("microsoft", std::move(fields));
}

}  // namespace platform::sim

namespace platform::sim {

bool SimulatedMac::hasMicrosoft() const {
    auto l = lock();
    return world_.microsoft != nullptr;
}

SimMicrosoft& SimulatedMac::microsoft() {
    std::call_once(microsoftOnce_, [this] {
        MicrosoftWorld world;
        {
            auto l = lock();
            if (world_.microsoft) world = *world_.microsoft;
        }
        microsoft_ = std::make_shared<SimMicrosoft>(*this, std::move(world));
    });
    return *microsoft_;
}

}  // namespace platform::sim
