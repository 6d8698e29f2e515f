/*
 * Reads one account's calendars and upcoming events from Microsoft Graph and maps them to agenda
 * values. snapshot() hands the work to readAccount, which lists the calendars and then asks for
 * the events of one calendar after another. Both listings go through pages(), which checks each
 * address, sends it through the transport with the token and follows the link to the next page.
 * Error statuses and unreadable answers become a MicrosoftCalendarError; other transport errors
 * mostly pass through. A failure at any step discards the whole snapshot, so a caller never gets a
 * partial one.
 */
#include "Vantelle/calendar/MicrosoftGraphCalendarClient.h"

#include <cmath>
#include <cstdlib>
#include <regex>
#include <unordered_set>

#include "Vantelle/calendar/CalendarAgendaReader.h"
#include "platform/async/Patterns.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatting.h"
#include "platform/foundation/ISO8601.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/URLSession.h"

#ifndef VANTELLE_GRAPH_HOST
// A build may define the macro beforehand. Both graphURL and trustedURL read it through
// graphHost(), so the addresses built and the addresses accepted change together.
#define VANTELLE_GRAPH_HOST "graph.microsoft.com"
#endif

namespace vantelle {

using namespace platform;

// Seconds passed with another kind are dropped, so a wait can only be read from a rateLimited
// error.
MicrosoftCalendarError::MicrosoftCalendarError(Kind kind, double seconds)
    : kind_(kind), seconds_(kind == Kind::rateLimited ? seconds : 0) {}

std::string MicrosoftCalendarError::description() const {
    switch (kind_) {
        case Kind::rateLimited: return "Microsoft asked us to wait before refreshing.";
        case Kind::signInRequired: return "Reconnect your Microsoft calendar to refresh events.";
        case Kind::permissionDenied:
            return "Microsoft did not allow calendar access. Your organization may require administrator approval.";
        case Kind::invalidResponse: return "Could not load Microsoft calendar. Try again.";
        case Kind::serviceUnavailable: return "Microsoft calendar could not refresh. Try again later.";
        case Kind::cancelled: return "Microsoft sign-in was cancelled.";
        case Kind::configuration: return "Microsoft sign-in is unavailable.";
    }
    // Reached only if kind_ holds a value outside the enumeration. Having no default label lets
    // the compiler warn when a new kind lacks its text.
    return {};
}

// ---- The network ----

URLSessionConfiguration MicrosoftGraphNetwork::sessionConfiguration() {
    URLSessionConfiguration configuration = URLSessionConfiguration::ephemeral();
    // The request carries a bearer token, and a followed redirect would take it to an address that
    // trustedURL has not checked. A 3xx status ends in the default case of failForStatus instead.
    configuration.followsRedirects = false;
    configuration.requestCachePolicy = URLRequestCachePolicy::reloadIgnoringLocalCacheData;
    configuration.timeoutIntervalForRequest = std::chrono::seconds(20);
    // This limit counts per request. A listing of several pages may take longer than 60 s
    // altogether.
    configuration.timeoutIntervalForResource = std::chrono::seconds(60);
    return configuration;
}

MicrosoftGraphNetwork::MicrosoftGraphNetwork() : configuration_(sessionConfiguration()) {}
MicrosoftGraphNetwork::MicrosoftGraphNetwork(URLSessionConfiguration configuration) : configuration_(std::move(configuration)) {}
MicrosoftGraphNetwork::~MicrosoftGraphNetwork() = default;

Task<HTTPResponse> MicrosoftGraphNetwork::data(URLRequest request) {
    // Made on first use.
    if (!session_) session_ = std::make_shared<URLSession>(configuration_);
    // The local copy keeps the session alive while the coroutine is suspended, and no member is
    // used after the wait.
    auto session = session_;
    try {
        Task<HTTPResponse> sending = session->data(std::move(request));
        co_return co_await sending;
    } catch (const URLError& e) {
        // An answer that is not HTTP has no status to judge, so it is translated here. Other
        // errors go on to pages(), which sorts them by code.
        if (e.code() == URLError::Code::nonHTTPResponse) throw MicrosoftCalendarError::invalidResponse();
        throw;
    }
}

// ---- The client ----

namespace {

// Only the id is required. readAccount puts "Calendar" for a missing name, and calendarColor has a
// fallback for a missing colour.
struct GraphCalendar {
    std::string id;
    std::optional<std::string> name;
    std::optional<std::string> hexColor;
    static GraphCalendar decode(const JsonValue& v) {
        return {required<std::string>(v, "id"), optional<std::string>(v, "name"), optional<std::string>(v, "hexColor")};
    }
};

// The texts stay unparsed here because how they are read depends on isAllDay, which belongs to the
// enclosing event.
struct GraphDate {
    std::string dateTime, timeZone;
    static GraphDate decode(const JsonValue& v) {
        return {required<std::string>(v, "dateTime"), required<std::string>(v, "timeZone")};
    }
};

// An event without id, start or end fails the decoding of its whole page, and with it the
// snapshot. The other fields may be absent.
struct GraphEvent {
    std::string id;
    std::optional<std::string> subject;
    GraphDate start, end;
    std::optional<bool> isAllDay, isCancelled;
    std::optional<std::string> response;  // responseStatus.response
    std::optional<std::string> location;  // location.displayName
    static GraphEvent decode(const JsonValue& v) {
        GraphEvent e{required<std::string>(v, "id"), optional<std::string>(v, "subject"), required<GraphDate>(v, "start"),
                     required<GraphDate>(v, "end"), optional<bool>(v, "isAllDay"), optional<bool>(v, "isCancelled"),
                     std::nullopt, std::nullopt};
        // The nested objects are flattened to the one field used from each. Without responseStatus
        // the response stays empty, which readAccount does not take for a refusal.
        if (auto status = v.member("responseStatus")) e.response = optional<std::string>(*status, "response");
        if (auto place = v.member("location")) e.location = optional<std::string>(*place, "displayName");
        return e;
    }
};

// One page of a Graph listing. A missing next link is what ends the loop in pages().
template <class T>
struct GraphPage {
    std::vector<T> value;
    std::optional<std::string> next;
    static GraphPage decode(const JsonValue& v) {
        return {required<std::vector<T>>(v, "value"), optional<std::string>(v, "@odata.nextLink")};
    }
};

// Must never return, since pages() would go on to decode an error body as a page. The response is
// null when only the status survived a cut-off body; a 429 then gets the 60 s default because no
// Retry-After field can be read.
[[noreturn]] void failForStatus(int status, const HTTPResponse* response) {
    switch (status) {
        case 401: throw MicrosoftCalendarError::signInRequired();
        case 403: throw MicrosoftCalendarError::permissionDenied();
        case 429:
            throw MicrosoftCalendarError::rateLimited(
                MicrosoftGraphCalendarClient::retryDelay(response ? response->value("Retry-After") : std::nullopt, Date::now()));
        default: throw MicrosoftCalendarError::serviceUnavailable();
    }
}

std::string bounded(std::string_view text, std::size_t characters) { return characterPrefix(text, characters); }

// Collects the items of all pages of one listing, in the order received. The path of the first
// address is the rule for the rest: a next link may change the query but not the resource. The
// parameters are taken by value because the coroutine uses them after it has been suspended.
template <class T>
Task<std::vector<T>> pages(std::shared_ptr<MicrosoftGraphTransport> transport, URL first, std::string token) {
    const std::string requiredPath = first.path();
    std::unordered_set<std::string> visited;
    std::vector<T> items;
    std::optional<URL> current = first;
    while (current) {
        checkCancellation();
        if (!MicrosoftGraphCalendarClient::trustedURL(*current, requiredPath)) throw MicrosoftCalendarError::invalidResponse();
        // The current page is inserted before the size is tested, so 200 distinct pages are read
        // and the 201st fails. A link seen before also fails, which ends a listing that points
        // back to itself.
        if (!visited.insert(current->absoluteString()).second || visited.size() > MicrosoftGraphCalendarClient::maximumPages)
            throw MicrosoftCalendarError::invalidResponse();
        URLRequest request(*current);
        request.httpMethod = "GET";
        request.cachePolicy = URLRequestCachePolicy::reloadIgnoringLocalCacheData;
        request.timeoutInterval = std::chrono::seconds(20);
        // The size is checked again after the answer arrives, which covers a transport that does
        // not apply this limit itself.
        request.maximumBodyBytes = MicrosoftGraphCalendarClient::maximumBodyBytes;
        request.setValue("Bearer " + token, "Authorization");
        request.setValue("application/json", "Accept");
        // Asks for event times in UTC, because eventDate rejects a time without an offset whose
        // zone is not a name for UTC.
        request.setValue("outlook.timezone=\"UTC\"", "Prefer");
        HTTPResponse response;
        try {
            // Ties the request to this coroutine, so that cancelling the read also ends the
            // request under way.
            Task<HTTPResponse> sending = cancelledWithCaller(transport->data(std::move(request)));
            response = co_await sending;
        } catch (const URLError& e) {
            // A body cut off at the cap: too much at 200, else the status decides.
            if (e.code() == URLError::Code::tooLarge && e.statusCode() != 0) {
                if (e.statusCode() == 200) throw MicrosoftCalendarError::invalidResponse();
                failForStatus(e.statusCode(), nullptr);
            }
            if (e.code() == URLError::Code::cancelled) {
                // If the caller was cancelled, this throws CancellationError. Otherwise the
                // request ended for another reason and counts as a failure of the service.
                checkCancellation();
                throw MicrosoftCalendarError::serviceUnavailable();
            }
            throw;
        }
        // Only 200 is accepted. Another success code, such as 204, ends as serviceUnavailable.
        if (response.statusCode != 200) failForStatus(response.statusCode, &response);
        if (response.body.size() > MicrosoftGraphCalendarClient::maximumBodyBytes) throw MicrosoftCalendarError::invalidResponse();
        GraphPage<T> page;
        try {
            page = decodeJson<GraphPage<T>>(response.bodyText());
        } catch (const Error&) {
            throw MicrosoftCalendarError::invalidResponse();
        } catch (const std::exception&) {
            throw MicrosoftCalendarError::invalidResponse();
        }
        for (auto& item : page.value) items.push_back(std::move(item));
        // Cleared first, so the loop ends unless the page names a successor.
        current.reset();
        if (page.next) {
            // A link that does not parse or leads elsewhere fails the read, since stopping quietly
            // would pass off a shortened list as complete.
            auto next = URL::parseStrict(*page.next);
            if (!next || !MicrosoftGraphCalendarClient::trustedURL(*next, requiredPath)) throw MicrosoftCalendarError::invalidResponse();
            current = std::move(*next);
        }
    }
    co_return items;
}

// Path and query are inserted as they are, so the caller must already have percent-encoded any
// part that needs it.
URL graphURL(const std::string& encodedPath, const std::string& query) {
    auto url = URL::parseStrict("https://" + std::string(MicrosoftGraphCalendarClient::graphHost()) + encodedPath + "?" + query);
    if (!url) throw MicrosoftCalendarError::invalidResponse();
    return *url;
}

// An all-day event's date-time names its day: that day's midnight in the user's zone.
Date allDayDate(const std::string& dateTime) {
    // Only the first ten characters, the date, are used. Any time and zone after them are ignored.
    if (dateTime.size() < 10) throw MicrosoftCalendarError::invalidResponse();
    auto noon = parseISO8601(dateTime.substr(0, 10) + "T12:00:00Z", ISO8601Fraction::none);
    if (!noon) throw MicrosoftCalendarError::invalidResponse();
    const Calendar calendar = Calendar::current();
    const double local = noon->timeIntervalSince1970 - 12 * 3600;  // the day's midnight as a wall reading
    // The first instant whose wall clock in the user's zone reads that day.
    Date guess{local - calendar.timeZone().secondsFromGMT(Date{local})};
    // In a zone five hours behind UTC, the guess is 05:00 UTC, which is local midnight. Adding six
    // hours lands well inside the day, so startOfDay finds the right one even when a clock change
    // puts the guess an hour off.
    return calendar.startOfDay(guess.addingTimeInterval(6 * 3600));
}

Task<AgendaSnapshot> readAccount(std::shared_ptr<MicrosoftGraphTransport> transport, std::string token, std::string accountID,
                                 std::string accountLabel, Date now) {
    AgendaSnapshot snapshot;
    Task<std::vector<GraphCalendar>> listing = cancelledWithCaller(
        pages<GraphCalendar>(transport, graphURL("/v1.0/me/calendars", "$select=id,name,hexColor&$top=100"), token));
    const std::vector<GraphCalendar> calendars = co_await listing;
    if (calendars.empty()) co_return snapshot;
    // Computed once, so that every calendar covers the same span.
    const std::string from = formatISO8601(now), to = formatISO8601(now.addingTimeInterval(MicrosoftGraphCalendarClient::window));
    for (const auto& graphCalendar : calendars) {
        checkCancellation();
        AgendaCalendar calendar;
        // The account id keeps equal calendar ids of two accounts apart. Event ids start with this
        // text, and calendarID must repeat it exactly to link an event to its calendar.
        calendar.id = "microsoft:" + accountID + ":" + graphCalendar.id;
        // A calendar "Work" under the label "Microsoft account" reads "Work · Microsoft account".
        calendar.title = graphCalendar.name.value_or("Calendar") + " \u00B7 " + accountLabel;
        calendar.isMicrosoft = true;
        const auto rgb = MicrosoftGraphCalendarClient::calendarColor(graphCalendar.hexColor);
        calendar.red = rgb.red;
        calendar.green = rgb.green;
        calendar.blue = rgb.blue;
        calendar.sourceName = "Microsoft";
        snapshot.calendars.push_back(calendar);

        // The id is encoded as one segment, so a slash in it cannot split the path.
        const URL view = graphURL("/v1.0/me/calendars/" + percentEncodePathSegment(graphCalendar.id) + "/calendarView",
                                  "startDateTime=" + from + "&endDateTime=" + to +
                                      "&$select=id,subject,start,end,isAllDay,isCancelled,responseStatus,location&$top=100");
        Task<std::vector<GraphEvent>> reading = cancelledWithCaller(pages<GraphEvent>(transport, view, token));
        const std::vector<GraphEvent> events = co_await reading;
        for (const auto& e : events) {
            if (e.isCancelled.value_or(false)) continue;
            // Only a refusal hides an event. Tentative and unanswered invitations stay.
            if (e.response && *e.response == "declined") continue;
            const bool allDay = e.isAllDay.value_or(false);
            // All-day events bypass the zone check of eventDate, as their days are read in the
            // user's zone.
            const Date start = allDay ? allDayDate(e.start.dateTime) : MicrosoftGraphCalendarClient::eventDate(e.start.dateTime, e.start.timeZone);
            const Date end = allDay ? allDayDate(e.end.dateTime) : MicrosoftGraphCalendarClient::eventDate(e.end.dateTime, e.end.timeZone);
            // Only the end has to lie after now: an event that began an hour ago and ends in ten
            // minutes stays. One ending exactly now goes, as does one of zero or negative length.
            if (!(end > now) || !(end > start)) continue;
            AgendaEvent event;
            // The start is part of the id, so entries that share a Graph id but start at different
            // times stay distinct. An event moved to another start gets a new id.
            event.id = calendar.id + ":" + e.id + ":" + CalendarAgendaReader::startText(start.timeIntervalSince1970);
            event.calendarID = calendar.id;
            // An empty subject is treated like a missing one.
            event.title = bounded(e.subject && !e.subject->empty() ? *e.subject : CalendarAgendaReader::untitled,
                                  CalendarAgendaReader::maximumTitleCharacters);
            event.start = start;
            event.end = end;
            event.allDay = allDay;
            event.location = e.location ? bounded(*e.location, CalendarAgendaReader::maximumLocationCharacters) : std::string();
            snapshot.events.push_back(std::move(event));
        }
    }
    co_return snapshot;
}

}  // namespace

std::string_view MicrosoftGraphCalendarClient::graphHost() { return VANTELLE_GRAPH_HOST; }

// Null is replaced here, so transport_ is set from the start and pages() can use it without a
// check.
MicrosoftGraphCalendarClient::MicrosoftGraphCalendarClient(std::shared_ptr<MicrosoftGraphTransport> transport)
    : transport_(transport ? std::move(transport) : std::make_shared<MicrosoftGraphNetwork>()) {}

Task<AgendaSnapshot> MicrosoftGraphCalendarClient::snapshot(std::string token, std::string accountID, std::string accountLabel,
                                                            Date now) const {
    // The task gets its own share of the transport and owns the strings, so it does not depend on
    // this client staying alive.
    return cancelledWithCaller(readAccount(transport_, std::move(token), std::move(accountID), std::move(accountLabel), now));
}

// Decides which addresses may receive the bearer token. The host must match as a whole, so a
// subdomain of the Graph host is refused, and the query is not examined.
bool MicrosoftGraphCalendarClient::trustedURL(const URL& url, const std::optional<std::string>& matchingPath) {
    if (url.scheme() != std::optional<std::string>("https")) return false;
    if (url.host() != std::optional<std::string>(std::string(graphHost()))) return false;
    if (url.port() && *url.port() != 443) return false;
    if (url.user() || url.password()) return false;
    const std::string path = url.path();
    // Searching at position 0 only makes this a prefix test: "/v1.0/me/calendars" passes,
    // "/beta/me" does not.
    if (path.rfind("/v1.0/", 0) != 0) return false;
    return !matchingPath || path == *matchingPath;
}

// "120" gives 120, while "0" and "-5" give 1. "1e999" has the form of a number but overflows to
// infinity, so it falls through to the date reading.
double MicrosoftGraphCalendarClient::retryDelay(const std::optional<std::string>& value, Date now) {
    if (!value) return 60;
    // The whole text must match, which keeps words that strtod would accept, such as "nan", away
    // from it.
    static const std::regex number(R"([+-]?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    if (std::regex_match(*value, number)) {
        const double seconds = std::strtod(value->c_str(), nullptr);
        if (std::isfinite(seconds)) return std::max(seconds, 1.0);
    }
    // A date already past gives a negative difference, which is raised to 1.
    if (auto date = parseHTTPDate(*value)) return std::max(date->timeIntervalSince(now), 1.0);
    return 60;
}

// A "Z" or an offset in the text itself takes precedence, and timeZone is then not looked at.
// Without either, the zone must be a name for UTC, in any letter case.
Date MicrosoftGraphCalendarClient::eventDate(std::string_view dateTime, std::string_view timeZone) {
    std::string text(dateTime);
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    const std::size_t n = text.size();
    // The length test comes first because the indexes are unsigned and would wrap on shorter text.
    // "+02:00" at the end is an offset; the colon test keeps the tail of a bare date, such as
    // "-03-10", from counting as one.
    const bool offset = n >= 6 && (text[n - 6] == '+' || text[n - 6] == '-') && digit(n - 5) && digit(n - 4) && text[n - 3] == ':' &&
                        digit(n - 2) && digit(n - 1);
    const bool zoned = (n > 0 && text.back() == 'Z') || offset;
    if (!zoned) {
        const std::string zone = lowercased(timeZone);
        // Another zone name, such as "Pacific Standard Time", is refused, since appending "Z"
        // would shift the event by hours.
        if (zone != "utc" && zone != "etc/utc" && zone != "gmt") throw MicrosoftCalendarError::invalidResponse();
        text += "Z";
    }
    if (auto date = parseISO8601(text)) return *date;
    throw MicrosoftCalendarError::invalidResponse();
}

MicrosoftGraphCalendarClient::RGB MicrosoftGraphCalendarClient::calendarColor(const std::optional<std::string>& hex) {
    if (hex)
        if (auto color = Color::fromHex(*hex)) return {color->red(), color->green(), color->blue()};
    // The fixed blue used when there is no colour or its text cannot be read.
    return {0.15, 0.45, 0.95};
}

}  // namespace vantelle
