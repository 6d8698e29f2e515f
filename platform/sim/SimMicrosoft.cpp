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
#include "platform/sim/Transcript.h"
#include "platform/system/SystemError.h"

namespace platform::sim {

using nlohmann::json;
using Renewal = MicrosoftAccountModel::Renewal;
using Answer = MicrosoftWorld::Interactive::Answer;

// ---- The scenario's "microsoft" object ----

namespace {

constexpr double maxSeconds = 10 * 365 * 24 * 3600.0;

class MicrosoftLoader {
public:
    MicrosoftLoader(std::string file, std::string zone) : file_(std::move(file)), zone_(std::move(zone)) {}

    [[noreturn]] void fail(const std::string& pointer, const std::string& problem) const { throw ScenarioError(file_, pointer, problem); }

    MicrosoftWorld load(const json& j, const std::string& p) {
        object(j, p, {"clientID", "accounts", "interactive", "pageSize", "latency", "faults", "answersTwiceOffMain"});
        MicrosoftWorld w;
        if (j.contains("clientID")) w.clientID = string(j["clientID"], p + "/clientID");
        if (j.contains("answersTwiceOffMain")) w.answersTwiceOffMain = boolean(j["answersTwiceOffMain"], p + "/answersTwiceOffMain");
        if (j.contains("pageSize")) w.pageSize = int(integer(j["pageSize"], p + "/pageSize", 1, 1000));
        if (j.contains("latency")) w.latency = seconds(j["latency"], p + "/latency");
        if (j.contains("accounts")) {
            const json& list = array(j["accounts"], p + "/accounts", 100);
            for (std::size_t i = 0; i < list.size(); ++i) w.accounts.push_back(account(list[i], p + "/accounts/" + std::to_string(i)));
            for (std::size_t i = 0; i < w.accounts.size(); ++i)
                for (std::size_t k = 0; k < i; ++k)
                    if (w.accounts[i].id && w.accounts[i].id == w.accounts[k].id)
                        fail(p + "/accounts/" + std::to_string(i) + "/id", "bad value: the id \"" + *w.accounts[i].id + "\" is listed twice");
        }
        if (j.contains("interactive")) {
            const std::string q = p + "/interactive";
            object(j["interactive"], q, {"answer", "delay", "account"});
            const json& v = j["interactive"];
            if (v.contains("answer")) {
                const std::string a = string(v["answer"], q + "/answer");
                if (a == "ok") w.interactive.answer = Answer::ok;
                else if (a == "noScope") w.interactive.answer = Answer::noScope;
                else if (a == "cancel") w.interactive.answer = Answer::cancel;
                else if (a == "error") w.interactive.answer = Answer::error;
                else if (a == "none") w.interactive.answer = Answer::none;
                else fail(q + "/answer", "bad value: ok, noScope, cancel, error or none");
            }
            if (v.contains("delay")) w.interactive.delay = seconds(v["delay"], q + "/delay");
            if (v.contains("account")) {
                w.interactive.account = string(v["account"], q + "/account");
                const bool known = std::any_of(w.accounts.begin(), w.accounts.end(), [&](const auto& a) { return a.id == w.interactive.account; });
                if (!known) fail(q + "/account", "bad value: no account with id \"" + *w.interactive.account + "\"");
            }
        }
        if (j.contains("faults")) {
            const json& list = array(j["faults"], p + "/faults", 1000);
            for (std::size_t i = 0; i < list.size(); ++i) w.faults.push_back(fault(list[i], p + "/faults/" + std::to_string(i)));
        }
        return w;
    }

private:
    void object(const json& j, const std::string& pointer, std::initializer_list<const char*> allowed) const {
        if (!j.is_object()) fail(pointer, "expected an object");
        for (auto& item : j.items())
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return item.key() == a; }))
                fail(pointer + "/" + item.key(), "unknown key \"" + item.key() + "\"");
    }
    const json& array(const json& j, const std::string& pointer, std::size_t most) const {
        if (!j.is_array()) fail(pointer, "expected an array");
        if (j.size() > most) fail(pointer, "bad value: more than " + std::to_string(most) + " items");
        return j;
    }
    std::string string(const json& j, const std::string& pointer) const {
        if (!j.is_string()) fail(pointer, "expected a string");
        return j.get<std::string>();
    }
    std::optional<std::string> nullableString(const json& j, const std::string& pointer) const {
        if (j.is_null()) return std::nullopt;
        return string(j, pointer);
    }
    bool boolean(const json& j, const std::string& pointer) const {
        if (!j.is_boolean()) fail(pointer, "expected a boolean");
        return j.get<bool>();
    }
    std::int64_t integer(const json& j, const std::string& pointer, std::int64_t lo, std::int64_t hi) const {
        if (!j.is_number_integer()) fail(pointer, "expected an integer");
        const auto v = j.get<std::int64_t>();
        if (v < lo || v > hi) fail(pointer, "bad value: from " + std::to_string(lo) + " to " + std::to_string(hi));
        return v;
    }
    double seconds(const json& j, const std::string& pointer) const {
        if (!j.is_number()) fail(pointer, "expected a number of seconds");
        const double v = j.get<double>();
        if (!std::isfinite(v) || v < 0 || v > maxSeconds) fail(pointer, "bad value: seconds from 0 to ten years");
        return v;
    }

    MicrosoftAccountModel account(const json& j, const std::string& p) const {
        object(j, p, {"id", "username", "signedIn", "tokenLifetime", "renewal", "calendars"});
        MicrosoftAccountModel a;
        if (!j.contains("id")) fail(p, "missing required key \"id\" (null for an account without one)");
        a.id = nullableString(j["id"], p + "/id");
        if (j.contains("username")) a.username = nullableString(j["username"], p + "/username");
        if (j.contains("signedIn")) a.signedIn = boolean(j["signedIn"], p + "/signedIn");
        if (j.contains("tokenLifetime")) {
            a.tokenLifetime = seconds(j["tokenLifetime"], p + "/tokenLifetime");
            if (a.tokenLifetime <= 0) fail(p + "/tokenLifetime", "bad value: must be positive");
        }
        if (j.contains("renewal")) {
            const std::string r = string(j["renewal"], p + "/renewal");
            if (r == "ok") a.renewal = Renewal::ok;
            else if (r == "interactionRequired") a.renewal = Renewal::interactionRequired;
            else if (r == "network") a.renewal = Renewal::network;
            else if (r == "none") a.renewal = Renewal::none;
            else fail(p + "/renewal", "bad value: ok, interactionRequired, network or none");
        }
        if (j.contains("calendars")) {
            const json& list = array(j["calendars"], p + "/calendars", 1000);
            for (std::size_t i = 0; i < list.size(); ++i) a.calendars.push_back(calendar(list[i], p + "/calendars/" + std::to_string(i)));
        }
        return a;
    }

    MicrosoftCalendarModel calendar(const json& j, const std::string& p) const {
        object(j, p, {"id", "name", "hexColor", "events"});
        MicrosoftCalendarModel c;
        if (!j.contains("id")) fail(p, "missing required key \"id\"");
        c.id = string(j["id"], p + "/id");
        if (c.id.empty()) fail(p + "/id", "bad value: empty");
        if (j.contains("name")) c.name = nullableString(j["name"], p + "/name");
        if (j.contains("hexColor")) c.hexColor = nullableString(j["hexColor"], p + "/hexColor");
        if (j.contains("events")) {
            const json& list = array(j["events"], p + "/events", 100000);
            const std::vector<SimCalendar> only{SimCalendar{c.id}};
            for (std::size_t i = 0; i < list.size(); ++i) {
                const std::string q = p + "/events/" + std::to_string(i);
                if (!list[i].is_object()) fail(q, "expected an event object");
                if (list[i].contains("calendar")) fail(q + "/calendar", "unknown key \"calendar\" (an event belongs to its calendar)");
                json e = list[i];
                e["calendar"] = c.id;
                try {
                    c.events.push_back(parseEvent(e, &only, zone_, c.id + "-event-" + std::to_string(i + 1)));
                } catch (const CalendarInputError& error) {
                    fail(q + error.pointer(), error.problem());
                }
            }
        }
        return c;
    }

    MicrosoftFaultModel fault(const json& j, const std::string& p) const {
        object(j, p, {"path", "status", "retryAfter", "body", "next", "count"});
        MicrosoftFaultModel f;
        if (j.contains("path")) f.path = string(j["path"], p + "/path");
        if (j.contains("status")) f.status = int(integer(j["status"], p + "/status", 100, 599));
        if (j.contains("retryAfter")) f.retryAfter = string(j["retryAfter"], p + "/retryAfter");
        if (j.contains("body")) {
            const std::string b = string(j["body"], p + "/body");
            if (b == "malformed") f.body = MicrosoftFaultModel::Body::malformed;
            else if (b == "huge") f.body = MicrosoftFaultModel::Body::huge;
            else fail(p + "/body", "bad value: malformed or huge");
        }
        if (j.contains("next")) f.next = string(j["next"], p + "/next");
        if (j.contains("count")) f.count = int(integer(j["count"], p + "/count", 1, 1000000));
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
    mutable std::mutex mutex;
    MicrosoftWorld world;
    struct Token {
        std::string text;
        std::size_t account = 0;  // index into world.accounts
        ContinuousInstant expires;
        bool refused = false;  // the service no longer takes it
    };
    std::vector<Token> tokens;
    std::optional<std::string> throttle;  // the next request's Retry-After
    std::string graphHost;
    Transcript* transcript = nullptr;
    std::mt19937_64 random{std::random_device{}()};

    State(SimulatedMac& m, MicrosoftWorld w) : mac(m), world(std::move(w)) {}

    // Called with the lock held.
    std::optional<std::size_t> accountIndex(const SignInAccount& a) const {
        if (a.handle >= 1 && a.handle <= world.accounts.size()) return std::size_t(a.handle - 1);
        for (std::size_t i = 0; i < world.accounts.size(); ++i)
            if (a.identifier && world.accounts[i].id == a.identifier) return i;
        return std::nullopt;
    }
    std::string newToken(std::size_t account) {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < 40; ++i) text += digits[random() % 16];
        tokens.push_back({text, account, ContinuousClock::now() + platform::seconds(world.accounts[account].tokenLifetime), false});
        return text;
    }
    // The newest token of the account that has not expired, if any.
    const Token* current(std::size_t account) const {
        const auto now = ContinuousClock::now();
        for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
            if (it->account == account && now < it->expires) return &*it;
        return nullptr;
    }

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
    return [completion](std::optional<SignInResult> result, std::exception_ptr error) {
        std::thread([&] {
            completion(result, error);
            completion(result, error);
        }).join();
    };
}

class SimSignInApplication final : public SignInApplication {
public:
    explicit SimSignInApplication(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::vector<SignInAccount> allAccounts() override {
        std::vector<SignInAccount> listed;
        {
            std::lock_guard lock(state_->mutex);
            const auto& accounts = state_->world.accounts;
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
            for (std::size_t i = 0; i < w.accounts.size() && !chosen; ++i)
                if (w.interactive.account ? w.accounts[i].id == w.interactive.account : !w.accounts[i].signedIn) chosen = i;
            if (!chosen && !w.accounts.empty()) chosen = 0;
        }
        auto state = state_;
        later(delay, [state, scopes, presentable, answer, chosen, completion = std::move(completion)] {
            std::optional<std::string> id;
            if (chosen) {
                std::lock_guard lock(state->mutex);
                id = state->world.accounts[*chosen].id;
            }
            auto report = [&](const char* result) { state->record({{"call", "interactive"}, {"account", accountField(id)}, {"result", result}}); };
            if (!presentable) {
                report("noPresenter");
                return completion(std::nullopt, libraryError(-50000));
            }
            if (!chosen && (answer == Answer::ok || answer == Answer::noScope)) {
                report("noAccount");
                return completion(std::nullopt, libraryError(-50000));
            }
            switch (answer) {
                case Answer::cancel: report("cancelled"); return completion(std::nullopt, libraryError(MSALErrorUserCanceled));
                case Answer::error: report("error"); return completion(std::nullopt, libraryError(-50000));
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
                result.scopes = answer == Answer::ok ? scopes : std::vector<std::string>{"User.Read"};
                result.accessToken = state->newToken(*chosen);
                result.account = {account.id, account.username, *chosen + 1};
            }
            report(answer == Answer::ok ? "signedIn" : "withoutCalendars");
            completion(std::move(result), nullptr);
        });
    }

    void acquireTokenSilently(const std::vector<std::string>& scopes, const SignInAccount& account, bool forceRefresh,
                              SignInCompletion completion) override {
        completion = delivered(*state_, std::move(completion));
        auto state = state_;
        later(0, [state, scopes, account, forceRefresh, completion = std::move(completion)] {
            std::optional<SignInResult> result;
            std::exception_ptr error;
            const char* outcome = "renewed";
            {
                std::lock_guard lock(state->mutex);
                const auto index = state->accountIndex(account);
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
        static const std::regex authority(R"(^https://[A-Za-z0-9.-]+(:[0-9]+)?/[^\s]*$)");
        if (!std::regex_match(url, authority)) throw DomainError(MSALErrorDomain, -50000, {}, "The authority URL is not valid.");
        return url;
    }

    void setLogLevel(int) override {}

    std::shared_ptr<SignInApplication> makeApplication(const SignInConfiguration& configuration) override {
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
    if (mark == std::string::npos) return q;
    std::string query = url.substr(mark + 1);
    query = query.substr(0, query.find('#'));
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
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

json eventJSON(const SimOccurrence& o, const std::string& machineZone, bool utc) {
    const SimEvent& e = *o.event;
    const TimeZone zone = TimeZone::named(e.timeZone.value_or(machineZone)).value_or(TimeZone::utc());
    const TimeZone machine = TimeZone::named(machineZone).value_or(TimeZone::utc());
    auto when = [&](const Date& instant) -> json {
        const double t = instant.timeIntervalSince1970;
        if (e.allDay) {
            // A date, written as midnight in the event's own zone. The store keeps all-day days
            // as floating midnights read in the machine's zone (an end may be the last second of
            // its day), so the date is that reading's nearest midnight.
            const double local = t + machine.secondsFromGMT(instant);
            return {{"dateTime", graphDateTime(std::round(local / 86400) * 86400)}, {"timeZone", zone.identifier()}};
        }
        if (utc) return {{"dateTime", graphDateTime(t)}, {"timeZone", "UTC"}};
        return {{"dateTime", graphDateTime(t + zone.secondsFromGMT(instant))}, {"timeZone", zone.identifier()}};
    };
    std::string id = e.id;
    if (e.recurrence && o.start) id += "_" + graphDateTime(o.start->timeIntervalSince1970).substr(0, 10);
    json j = {{"id", id}, {"start", when(*o.start)}, {"end", when(*o.end)}, {"isAllDay", e.allDay},
              {"isCancelled", e.status == EKEventStatus::canceled}, {"responseStatus", {{"response", e.declined ? "declined" : "accepted"}}}};
    if (!e.noTitle) j["subject"] = e.title;
    if (e.location) j["location"] = {{"displayName", *e.location}};
    return j;
}

std::optional<WebAnswer> answerGraph(State& s, const HTTPTransferRequest& request) {
    const Query query = splitQuery(request.url);
    auto url = URL::parse(request.url);
    if (!url) return std::nullopt;
    const std::string path = url->path();
    std::lock_guard lock(s.mutex);
    const double latency = s.world.latency;
    if (s.throttle) {
        WebAnswer a = errorAnswer(429, "TooManyRequests", latency);
        a.headers.set("Retry-After", *s.throttle);
        s.throttle.reset();
        return a;
    }
    const MicrosoftFaultModel* fault = nullptr;
    for (auto& f : s.world.faults)
        if (f.count > 0 && path.rfind(f.path, 0) == 0) {
            --f.count;
            fault = &f;
            break;
        }
    if (fault && fault->status && *fault->status != 200) {
        WebAnswer a = errorAnswer(*fault->status, "Fault", latency);
        if (fault->retryAfter) a.headers.set("Retry-After", *fault->retryAfter);
        return a;
    }
    if (fault && fault->body == MicrosoftFaultModel::Body::malformed) {
        WebAnswer a = jsonAnswer(200, json::object(), latency);
        const std::string text = "{\"value\": [{\"id\": \"broken\"";
        a.body.assign(text.begin(), text.end());
        return a;
    }
    if (fault && fault->body == MicrosoftFaultModel::Body::huge) {
        WebAnswer a = jsonAnswer(200, json::object(), latency);
        std::string text = "{\"value\": []}";
        text.resize(10'000'001, ' ');
        a.body.assign(text.begin(), text.end());
        return a;
    }

    // The token must be one the library handed out, unexpired and not refused.
    const auto authorization = request.headers.value("Authorization").value_or("");
    const State::Token* token = nullptr;
    if (authorization.rfind("Bearer ", 0) == 0)
        for (const auto& t : s.tokens)
            if (t.text == authorization.substr(7)) token = &t;
    if (!token || token->refused || !(ContinuousClock::now() < token->expires) || !s.world.accounts[token->account].signedIn)
        return errorAnswer(401, "InvalidAuthenticationToken", latency);
    const MicrosoftAccountModel& account = s.world.accounts[token->account];

    const std::string prefix = "/v1.0/me/calendars";
    std::size_t skip = 0;
    if (auto v = query.value("$skip")) skip = std::size_t(std::max(0L, std::atol(v->c_str())));
    std::size_t top = 100;
    if (auto v = query.value("$top")) top = std::size_t(std::clamp(std::atol(v->c_str()), 1L, 1000L));
    const std::size_t size = std::min<std::size_t>(top, std::size_t(s.world.pageSize));

    json items = json::array();
    std::size_t total = 0;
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
        const std::string id = path.substr(prefix.size() + 1, path.size() - prefix.size() - 14);
        auto calendar = std::find_if(account.calendars.begin(), account.calendars.end(), [&](const auto& c) { return c.id == id; });
        if (calendar == account.calendars.end()) return errorAnswer(404, "ErrorItemNotFound", latency);
        const auto from = query.value("startDateTime") ? parseISO8601(*query.value("startDateTime")) : std::nullopt;
        const auto to = query.value("endDateTime") ? parseISO8601(*query.value("endDateTime")) : std::nullopt;
        if (!from || !to) return errorAnswer(400, "ErrorInvalidParameter", latency);
        World view;
        {
            auto l = s.mac.lock();
            view.system.timeZone = s.mac.world().system.timeZone;
        }
        view.events = calendar->events;
        const auto found = occurrences(view, *from, *to);
        const bool utc = request.headers.value("Prefer").value_or("").find("outlook.timezone=\"UTC\"") != std::string::npos;
        std::vector<json> all;
        for (const auto& o : found)
            if (o.start && o.end) all.push_back(eventJSON(o, view.system.timeZone, utc));
        total = all.size();
        page([&](std::size_t i) { return all[i]; });
    } else {
        return errorAnswer(404, "ResourceNotFound", latency);
    }
    json body = {{"value", items}};
    if (fault && fault->next) {
        body["@odata.nextLink"] = *fault->next;
    } else if (skip + size < total) {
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
    std::weak_ptr<State> weak = state_;
    state_->mac.web().setResponder(graphHost, [weak](const HTTPTransferRequest& request) -> std::optional<WebAnswer> {
        auto state = weak.lock();
        if (!state) return std::nullopt;
        return answerGraph(*state, request);
    });
    if (clientID) {
        Bundle bundle = Bundle::main();
        bundle.setInfoValue("MicrosoftCalendarClientID", PlistValue(*clientID));
        Bundle::setMain(bundle);
    }
}

std::optional<WebAnswer> SimMicrosoft::answer(const HTTPTransferRequest& request) { return answerGraph(*state_, request); }

void SimMicrosoft::expireTokens() {
    std::lock_guard lock(state_->mutex);
    for (auto& t : state_->tokens) t.refused = true;
}

void SimMicrosoft::revoke(const std::string& accountID) {
    std::lock_guard lock(state_->mutex);
    for (auto& a : state_->world.accounts)
        if (a.id == accountID) {
            a.renewal = Renewal::interactionRequired;
            return;
        }
    throw std::invalid_argument("no Microsoft account with id '" + accountID + "'");
}

void SimMicrosoft::throttle(const std::string& retryAfter) {
    std::lock_guard lock(state_->mutex);
    state_->throttle = retryAfter;
}

void SimMicrosoft::setTranscript(Transcript* transcript) {
    std::lock_guard lock(state_->mutex);
    state_->transcript = transcript;
}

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
        for (char c : argument)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) throw std::invalid_argument("the Retry-After value holds a control character");
    } else {
        throw std::invalid_argument("usage: microsoft expire-tokens | revoke ACCOUNT | throttle VALUE");
    }
}

void runMicrosoftCommand(SimulatedMac& mac, Transcript& transcript, const std::string& verb, const std::string& argument) {
    if (!mac.hasMicrosoft()) throw std::invalid_argument("the world has no \"microsoft\" object");
    SimMicrosoft& microsoft = mac.microsoft();
    if (verb == "expire-tokens") microsoft.expireTokens();
    else if (verb == "revoke") microsoft.revoke(argument);
    else microsoft.throttle(argument);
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
