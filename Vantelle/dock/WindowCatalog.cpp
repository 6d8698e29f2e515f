/*
 * Builds an application's window list by reading the window server and accessibility separately,
 * pairing the two greedily by frame and title, and turning pairs and leftovers into records. A
 * listing runs in one go: windowsIn checks that the catalog still exists, listWindows takes both
 * readings, joinWindowLists does the join, and the thumbnail loader gets the finished records
 * last. The steps of the join refer to windows by position, and otherSpace and taken run parallel
 * to serverWindows, so neither the candidates nor the server list may be reordered or trimmed
 * between steps. The warm-up uses the same join but passes its records to a separate capture call.
 * The first-seen numbers and the thumbnail loader outlive a single listing.
 */
#include "Vantelle/dock/WindowCatalog.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>

#include "Vantelle/dock/AXUtilities.h"
#include "Vantelle/dock/PrivateBrowserWindowDetection.h"
#include "Vantelle/dock/WindowDisplayInfo.h"
#include "Vantelle/dock/WindowSpaces.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Text.h"
#include "platform/system/System.h"

namespace vantelle {

using platform::AXElement;
using platform::Rect;
namespace ax = platform::ax;
namespace Detection = PrivateBrowserWindowDetection;

namespace {

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass the
// comparison. Empty text counts as ASCII.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// String equality as the titles' own text type has it: canonical equivalence.
bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Differing ASCII strings cannot be canonically equivalent, so the costlier comparison is left
    // to text such as "é", which may be one code point or an "e" with a combining accent.
    if (isASCII(a) && isASCII(b)) return false;
    return platform::canonicallyEqual(a, b);
}

// Each separator begins and ends with a space, so a plain hyphen inside a word does not count.
// hasApplicationNameSuffix relies on the leading space for its byte-wise prefix test.
constexpr std::string_view applicationNameSeparators[] = {" - ", " — ", " – ", " | "};

// The view points into the target's own string, so it, and the JoinContext that holds it, must not
// outlive the target.
std::optional<std::string_view> bundleOf(const DockTarget& target) {
    if (!target.bundleIdentifier) return std::nullopt;
    return std::string_view(*target.bundleIdentifier);
}

// A flag that some answers carry as a Boolean and others as a number.
std::optional<bool> flag(const platform::Value* value) {
    // An absent value and one of another type both give nullopt, which leaves the default to the
    // caller.
    if (!value) return std::nullopt;
    if (auto b = value->boolean()) return b;
    if (auto n = value->number()) return *n != 0;
    return std::nullopt;
}

}  // namespace

// ---- Listing ----------------------------------------------------------------------------------

platform::Task<WindowRecords> WindowCatalog::windows(DockTarget target, WindowQueryOptions options) {
    // The body starts on a later turn; by then only the weak reference may be trusted.
    return windowsIn(alive_.weak(), std::move(target), std::move(options));
}

// Static, with its arguments by value: they are kept in the coroutine frame until the body runs,
// and no raw `this` is carried across the wait.
platform::Task<WindowRecords> WindowCatalog::windowsIn(platform::WeakRef<WindowCatalog> self, DockTarget target,
                                                      WindowQueryOptions options) {
    // The raw pointer is good for the rest of the body because nothing below suspends. A co_await
    // added here would need a fresh check after it.
    WindowCatalog* catalog = self.get();
    if (!catalog) co_return WindowRecords{};
    co_return catalog->listWindows(target, options);
}

WindowRecords WindowCatalog::listWindows(const DockTarget& target, const WindowQueryOptions& options) {
    // Runs before the process check, so a target without a process identifier also goes through
    // beginListing.
    beginThumbnailWork();
    if (!target.processIdentifier) return WindowRecords{};
    const std::int32_t pid = *target.processIdentifier;

    // One reading serves both the join and the thumbnail step, so the two agree on which window
    // ids exist.
    const auto serverWindows = windowServerWindows(pid);

    auto& accessibility = platform::system().accessibility();
    const AXElement application = accessibility.createApplication(pid);
    // Attribute reads wait for the other application to answer, and this runs on the main thread,
    // so the limit is set before the first read.
    accessibility.setMessagingTimeout(application, AXUtilities::defaultMessagingTimeout);
    const auto axWindows = AXUtilities::elements(application, ax::windows);

    WindowRecords records = joinWindowLists(target, pid, axWindows, serverWindows, options);
    prepareThumbnails(records, pid, serverWindows, options);
    return records;
}

std::vector<WindowCatalog::WindowServerCandidate> WindowCatalog::windowServerWindows(std::int32_t pid) const {
    std::vector<WindowServerCandidate> result;
    // Not on-screen-only: windows on other Spaces and minimized windows are wanted too.
    const auto list = platform::system().windowServer().copyWindowInfo(platform::kCGWindowListExcludeDesktopElements,
                                                                       platform::kCGNullWindowID);
    // A list that could not be read gives the same empty result as a process without windows.
    if (!list) return result;
    for (const auto& entry : *list) {
        if (!entry.dictionary()) continue;
        const platform::Value* owner = entry.find(platform::kCGWindowOwnerPID);
        if (!owner || owner->int32() != pid) continue;
        const platform::Value* layer = entry.find(platform::kCGWindowLayer);
        // Ordinary windows sit on layer 0; menus and floating panels use others. An entry without
        // a layer is dropped as well.
        if (!layer || layer->number() != 0.0) continue;
        const platform::Value* number = entry.find(platform::kCGWindowNumber);
        const auto id = number ? number->uint32() : std::nullopt;
        if (!id) continue;
        const platform::Value* boundsValue = entry.find(platform::kCGWindowBounds);
        const auto bounds = boundsValue ? platform::rectFromDictionary(*boundsValue) : std::nullopt;
        // Both limits are exclusive: 81 × 51 passes, 80 × 600 does not. Written as a negated
        // "greater than", the test also drops sizes that are not a number.
        if (!bounds || !(bounds->width() > minimumWidth && bounds->height() > minimumHeight)) continue;

        WindowServerCandidate candidate;
        candidate.id = *id;
        // macOS leaves out the names of other applications' windows without Screen Recording
        // permission. The title then stays empty, and titleMatchPenalty has a middle value for
        // that case.
        if (const platform::Value* name = entry.find(platform::kCGWindowName); name && name->string())
            candidate.title = *name->string();
        candidate.frame = *bounds;
        // The window server may omit this key for a window that is off screen, so a missing flag
        // means false.
        candidate.isOnScreen = flag(entry.find(platform::kCGWindowIsOnscreen)).value_or(false);
        result.push_back(std::move(candidate));
    }
    return result;
}

// The listing is a join: the application's accessibility windows (what can be raised, titled,
// minimized) paired with the process's window-server windows (ids, capture, on-screen state),
// plus the window-server windows on other Spaces that accessibility does not report.
WindowRecords WindowCatalog::joinWindowLists(const DockTarget& target, std::int32_t pid,
                                             const std::vector<AXElement>& windows,
                                             const std::vector<WindowServerCandidate>& serverWindows,
                                             const WindowQueryOptions& options) {
    const JoinContext context{bundleOf(target), Detection::isBrowser(bundleOf(target)),
                              options.privateBrowserMode != WindowPrivacyMode::preview};
    // The order of these steps is fixed: the pairing needs the other-Space marks, and it fills
    // `taken`, which appendOtherSpaceRecords reads to avoid listing a window twice.
    const std::vector<AXWindowCandidate> candidates = accessibilityCandidates(windows, options, context);
    const std::vector<bool> otherSpace = otherSpaceEntries(serverWindows, options);
    std::vector<bool> taken(serverWindows.size(), false);
    std::vector<WindowPair> pairs = pairWithServerWindows(candidates, serverWindows, otherSpace, taken);

    WindowRecords records = pairedRecords(target, pid, candidates, serverWindows, otherSpace, std::move(pairs), options, context);
    appendOtherSpaceRecords(records, target, pid, serverWindows, otherSpace, taken, options, context);

    // A zero anchor (the warm-up has no Dock icon) keeps every display.
    if (!options.includeOtherDisplays && target.anchorFrame != Rect::zero())
        records = WindowQueryOptions::restrictedToDisplay(records, target.anchorFrame, WindowDisplayInfo::current());

    // Sorting comes last. The frontmost flag was already set from accessibility order, so it stays
    // with the same window whatever sort order is chosen.
    return sorted(std::move(records), options.sortOrder);
}

std::vector<WindowCatalog::AXWindowCandidate> WindowCatalog::accessibilityCandidates(
    const std::vector<AXElement>& windows, const WindowQueryOptions& options, const JoinContext& context) {
    // The window server cannot tell a minimized window from one on another Space: both are off
    // screen. So while other Spaces are listed, minimized windows take part in the pairing even
    // when they are not to be shown: each claims its own entry, which would otherwise come out a
    // second time (or, when minimized windows are not wanted, at all) as an other-Space window.
    // Those not to be shown get the mode `hide` and are filtered out after the pairing.
    const bool pairsMinimized = options.includeMinimized || options.includeOtherSpaces;

    std::vector<AXWindowCandidate> candidates;
    candidates.reserve(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        const AXElement& element = windows[i];
        // A frame that cannot be read becomes the zero rectangle, which fails the size test in
        // isActionableWindow, so such a window is left out.
        const Rect frame = AXUtilities::frame(element).value_or(Rect::zero());
        const bool minimized = AXUtilities::boolean(element, ax::minimized).value_or(false);
        const std::string role = AXUtilities::string(element, ax::role).value_or("");
        const std::string subrole = AXUtilities::string(element, ax::subrole).value_or("");
        // Passes pairsMinimized, not options.includeMinimized, so that minimized windows needed
        // only for the pairing get through.
        if (!isActionableWindow(role, subrole, frame, minimized, pairsMinimized)) continue;
        // With includeMinimized off and includeOtherSpaces on, a minimized window gets here solely
        // to claim its server entry.
        const bool claimsOnly = minimized && !options.includeMinimized;
        std::string title = AXUtilities::string(element, ax::title).value_or("");
        bool isPrivate = false;
        // The description is read only when it can change the outcome.
        if (context.restrictsPrivate && context.browser && !claimsOnly) {
            const std::string description = AXUtilities::string(element, ax::description).value_or("");
            isPrivate = Detection::hasPrivateLabel(context.bundle, title, description);
        }
        const WindowPrivacyMode mode = options.mode(minimized, isPrivate);
        const bool main = AXUtilities::boolean(element, ax::main).value_or(false);
        // The stored index is the position in the application's own list, not in `candidates`. If
        // the second of three windows is skipped, the candidates at 0 and 1 carry the indices 0
        // and 2. Synthetic ids and the final accessibility order depend on it.
        candidates.push_back({i, element, std::move(title), frame, minimized, mode, main});
    }
    return candidates;
}

std::vector<bool> WindowCatalog::otherSpaceEntries(const std::vector<WindowServerCandidate>& serverWindows,
                                                   const WindowQueryOptions& options) {
    // Windows on Spaces that no display shows.
    std::vector<bool> otherSpace(serverWindows.size(), false);
    // When Spaces cannot be queried, or no current Space is reported, every mark stays false:
    // without knowing which Spaces are shown, nothing can be called elsewhere. On-screen entries
    // are not queried at all.
    if (options.includeOtherSpaces && WindowSpaces::isAvailable()) {
        const auto current = WindowSpaces::currentSpaceIDs();
        if (!current.empty())
            for (std::size_t s = 0; s < serverWindows.size(); ++s)
                if (!serverWindows[s].isOnScreen) otherSpace[s] = WindowSpaces::isOnOtherSpace(serverWindows[s].id, current);
    }
    return otherSpace;
}

std::vector<WindowCatalog::WindowPair> WindowCatalog::pairWithServerWindows(
    const std::vector<AXWindowCandidate>& candidates, const std::vector<WindowServerCandidate>& serverWindows,
    const std::vector<bool>& otherSpace, std::vector<bool>& taken) {
    // Greedy pairing against a shrinking pool, titled and low-hash candidates first.
    std::vector<std::size_t> matchingOrder(candidates.size());
    // Indices are sorted instead of the candidates because WindowPair stores positions in the
    // unsorted vector.
    std::iota(matchingOrder.begin(), matchingOrder.end(), std::size_t{0});
    // Early candidates choose from the fuller pool, so those with a title to compare go first and
    // untitled ones take what is left. Full ties keep accessibility order.
    std::stable_sort(matchingOrder.begin(), matchingOrder.end(), [&](std::size_t a, std::size_t b) {
        return candidateHasHigherMatchingPriority(candidates[a], candidates[b]);
    });

    std::vector<WindowPair> pairs;
    pairs.reserve(candidates.size());
    for (std::size_t c : matchingOrder) {
        const AXWindowCandidate& candidate = candidates[c];
        std::optional<std::size_t> best;
        double bestScore = 0;
        for (std::size_t s = 0; s < serverWindows.size(); ++s) {
            if (taken[s]) continue;
            const WindowServerCandidate& entry = serverWindows[s];
            // An other-Space entry may also be a minimized window's own (see accessibilityCandidates).
            const bool eligible = otherSpace[s] || (candidate.minimized ? !entry.isOnScreen : entry.isOnScreen);
            // The frame test is a gate, not part of the score: an identical title cannot pair two
            // windows whose frames do not fit.
            if (!eligible || !isCredibleFrameMatch(candidate.frame, entry.frame)) continue;
            // Lower is better, and one point of offset weighs as much as one point of penalty.
            // Take an entry "Report" at (10, 20) sized 800 × 600 and a candidate "Report - Notes"
            // at (12, 20) sized 800 × 596: 200 + 2 + 0 + 0 + 4 = 206. That beats an untitled entry
            // with the exact frame, which scores 400.
            const double score = titleMatchPenalty(entry.title, candidate.title) +
                                 std::abs(candidate.frame.minX() - entry.frame.minX()) +
                                 std::abs(candidate.frame.minY() - entry.frame.minY()) +
                                 std::abs(candidate.frame.width() - entry.frame.width()) +
                                 std::abs(candidate.frame.height() - entry.frame.height());
            if (!best || prefersServerMatch(score, entry.id, bestScore, serverWindows[*best].id)) {
                best = s;
                bestScore = score;
            }
        }
        // A candidate that finds no entry is kept only when it is minimized. Any other gets no
        // pair and so drops out of the listing.
        if (best) {
            taken[*best] = true;
            pairs.push_back({c, best});
        } else if (candidate.minimized) {
            pairs.push_back({c, std::nullopt});  // known only to accessibility
        }
    }
    return pairs;
}

WindowRecords WindowCatalog::pairedRecords(const DockTarget& target, std::int32_t pid,
                                           const std::vector<AXWindowCandidate>& candidates,
                                           const std::vector<WindowServerCandidate>& serverWindows,
                                           const std::vector<bool>& otherSpace, std::vector<WindowPair> pairs,
                                           const WindowQueryOptions& options, const JoinContext& context) {
    // A minimized window is restored through accessibility, onto the current Space, so it does
    // not count as being on another Space even when its entry lies there.
    auto isOnOtherSpace = [&](const WindowPair& p) {
        return p.entry && otherSpace[*p.entry] && !candidates[p.candidate].minimized;
    };

    // Filtering waits until the pairing is done. The entries of the pairs erased here stay marked
    // in `taken`, so they do not come back as other-Space windows.
    std::erase_if(pairs, [&](const WindowPair& p) {
        const AXWindowCandidate& candidate = candidates[p.candidate];
        if (candidate.mode == WindowPrivacyMode::hide) return true;
        // A pair without an entry counts as off screen.
        const bool onScreen = p.entry && serverWindows[*p.entry].isOnScreen;
        return !options.includesWindow(onScreen, candidate.minimized, isOnOtherSpace(p));
    });
    // The pairs arrive in matching order; this puts them back in accessibility order, which the
    // search for the front window and the first-seen numbers below rely on.
    std::stable_sort(pairs.begin(), pairs.end(), [&](const WindowPair& a, const WindowPair& b) {
        return candidates[a.candidate].originalIndex < candidates[b.candidate].originalIndex;
    });

    // The first main window that is not minimized wins, otherwise the first that is not minimized.
    // `front` is a position in the filtered, sorted pairs, so it must be found after both steps.
    // If every window is minimized it stays empty and no record is marked frontmost.
    std::optional<std::size_t> front;
    for (std::size_t k = 0; k < pairs.size() && !front; ++k)
        if (candidates[pairs[k].candidate].main && !candidates[pairs[k].candidate].minimized) front = k;
    for (std::size_t k = 0; k < pairs.size() && !front; ++k)
        if (!candidates[pairs[k].candidate].minimized) front = k;

    // A public window of a browser that has private windows is not captured when it could be
    // mistaken for one of them (same frame, same title once the private label is removed).
    const bool guardsPrivate = context.restrictsPrivate && context.browser;
    // Searches all candidates, not just the remaining pairs, so a private window that is hidden
    // from the list still blocks the capture of a public one that resembles it.
    auto isAmbiguous = [&](const AXWindowCandidate& candidate) {
        if (!guardsPrivate || candidate.mode != WindowPrivacyMode::preview) return false;
        return std::any_of(candidates.begin(), candidates.end(), [&](const AXWindowCandidate& restricted) {
            // Comparing the minimized state also matters because minimized windows that merely
            // claim an entry carry the mode `hide`; without it they could block a visible window
            // with the same title and frame.
            return restricted.mode != WindowPrivacyMode::preview && restricted.minimized == candidate.minimized &&
                   isPrivacyAmbiguous(candidate.title, candidate.frame, restricted.title, restricted.frame);
        });
    };

    // Numbers are requested for paired windows too, although their rank uses the window id. A
    // window that later loses its entry then falls back on the number from its first sighting.
    std::vector<std::uint64_t> firstSeen;
    firstSeen.reserve(pairs.size());
    for (const WindowPair& p : pairs)
        firstSeen.push_back(creationOrder(pid, stableCreationIdentity(candidates[p.candidate].element.hash())));

    WindowRecords records;
    records.reserve(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const WindowPair& p = pairs[k];
        const AXWindowCandidate& candidate = candidates[p.candidate];
        const WindowServerCandidate* entry = p.entry ? &serverWindows[*p.entry] : nullptr;
        const bool ambiguous = isAmbiguous(candidate);
        // With an entry, only ambiguity forbids capture. Without one there is no window id to go
        // by, so a browser whose private windows are restricted gets no capture, while a text
        // editor in the same position does.
        const bool capture = entry ? !ambiguous : !ambiguous && (!context.restrictsPrivate || !context.browser);
        // Title and frame come from accessibility even when the entry has its own. Without an
        // entry, the id is derived from originalIndex, which differs for each window of a listing.
        records.push_back(WindowRecord::make({
            .id = entry ? entry->id : WindowRecord::syntheticID(candidate.originalIndex),
            .ownerPID = pid,
            .ownerName = target.title,
            .title = candidate.title,
            .frame = candidate.frame,
            .isOnScreen = entry && entry->isOnScreen,
            .isMinimized = candidate.minimized,
            .isFrontmost = front == k,
            .observedCreationOrder = creationRank(entry ? std::optional(entry->id) : std::nullopt, firstSeen[k]),
            .axElement = candidate.element,
            .presentationMode = candidate.mode,
            .allowsThumbnailCapture = capture,
            .isOnOtherSpace = isOnOtherSpace(p),
        }));
    }
    return records;
}

void WindowCatalog::appendOtherSpaceRecords(WindowRecords& records, const DockTarget& target, std::int32_t pid,
                                            const std::vector<WindowServerCandidate>& serverWindows,
                                            const std::vector<bool>& otherSpace, const std::vector<bool>& taken,
                                            const WindowQueryOptions& options, const JoinContext& context) {
    // Windows on other Spaces that accessibility does not report.
    for (std::size_t s = 0; s < serverWindows.size(); ++s) {
        // Entries taken by minimized windows that are not to be shown are skipped here as well,
        // which is the purpose of letting those windows take part in the pairing.
        if (taken[s] || !otherSpace[s]) continue;
        const WindowServerCandidate& entry = serverWindows[s];
        WindowPrivacyMode mode = WindowPrivacyMode::preview;
        // The window server offers no description, so the title alone has to reveal a private
        // window.
        if (context.restrictsPrivate && Detection::hasPrivateLabel(context.bundle, entry.title, ""))
            mode = options.privateBrowserMode;
        if (mode == WindowPrivacyMode::hide) continue;
        // No accessibility element is set, as none was found. The rank is the window id, the same
        // value creationRank gives a paired window, so both kinds sort together. Because only the
        // title decided the mode, no window of a browser is captured here while private windows
        // are restricted.
        records.push_back(WindowRecord::make({
            .id = entry.id,
            .ownerPID = pid,
            .ownerName = target.title,
            .title = entry.title,
            .frame = entry.frame,
            .isOnScreen = false,
            .isMinimized = false,
            .isFrontmost = false,
            .observedCreationOrder = entry.id,
            .presentationMode = mode,
            .allowsThumbnailCapture = context.browser ? !context.restrictsPrivate : true,
            .isOnOtherSpace = true,
        }));
    }
}

// ---- Rules ------------------------------------------------------------------------------------

bool WindowCatalog::isActionableWindow(std::string_view role, std::string_view subrole, const Rect& frame, bool minimized,
                                       bool includeMinimized) {
    if (role != "AXWindow") return false;
    // The size test applies to minimized windows too, and exactly 80 × 50 is refused.
    if (!(frame.width() > minimumWidth && frame.height() > minimumHeight)) return false;
    if (minimized && !includeMinimized) return false;
    // A subrole that could not be read arrives as an empty string and is refused.
    return subrole == "AXStandardWindow" || subrole == "AXDialog" || subrole == "AXSystemDialog";
}

// Both tests are needed. A 400 × 300 window inside an 800 × 600 one is fully covered, yet the
// sizes differ by 400 + 300 = 700, far above 80. At (0, 0) with 800 × 600 against (0, 40) with 800
// × 560, the coverage is 1 and the difference 40, so they match.
bool WindowCatalog::isCredibleFrameMatch(const Rect& a, const Rect& b) {
    const Rect overlap = a.intersection(b);
    if (overlap.isNull()) return false;
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    // Rules out a division by zero below for frames without area.
    if (!(smaller > 0)) return false;
    // For two 1000 × 800 frames, a sideways shift of 100 leaves a coverage of 0.9 and passes; a
    // shift of 130 leaves 0.87 and fails.
    if (overlap.width() * overlap.height() / smaller < credibleOverlap) return false;
    return std::abs(a.width() - b.width()) + std::abs(a.height() - b.height()) <= credibleSizeDifference;
}

double WindowCatalog::titleMatchPenalty(std::string_view a, std::string_view b) {
    // Tested before equality, so two empty titles cost 400, not 0. A missing title says nothing:
    // it ranks behind a match by suffix but ahead of a title known to differ.
    if (a.empty() || b.empty()) return emptyTitlePenalty;
    if (sameText(a, b)) return 0;
    // Tried both ways round, because either source may be the one that appends the application's
    // name.
    if (hasApplicationNameSuffix(a, b) || hasApplicationNameSuffix(b, a)) return applicationNameSuffixPenalty;
    return differentTitlePenalty;
}

bool WindowCatalog::hasApplicationNameSuffix(std::string_view title, std::string_view of) {
    // In NFC a canonical prefix is a byte prefix here: what follows it starts with a space, which
    // always begins a new character, so the title is also longer in characters.
    std::string titleNFC, ofNFC;
    // The normalized strings are declared outside this block because the two views are pointed at
    // them and read until the end of the function.
    if (!isASCII(title) || !isASCII(of)) {
        titleNFC = platform::nfc(title);
        ofNFC = platform::nfc(of);
        title = titleNFC;
        of = ofNFC;
    }
    // "Report - Notes" against "Report" leaves " - Notes" and matches; "Reports" leaves "s" and
    // does not. Equal titles fail the length test, and titleMatchPenalty has dealt with empty ones
    // before calling.
    if (title.size() <= of.size() || !title.starts_with(of)) return false;
    const std::string_view rest = title.substr(of.size());
    return std::any_of(std::begin(applicationNameSeparators), std::end(applicationNameSeparators),
                       [&](std::string_view separator) { return rest.starts_with(separator); });
}

bool WindowCatalog::prefersServerMatch(double lhsScore, std::uint32_t lhsID, double rhsScore, std::uint32_t rhsID) {
    if (lhsScore != rhsScore) return lhsScore < rhsScore;
    // Tied scores go to the lower id, so the choice does not depend on the server's front-to-back
    // order, which changes whenever a window is raised.
    return lhsID < rhsID;
}

// Two candidates equal in both respects compare false either way, as the sort requires of its
// comparison.
bool WindowCatalog::prefersCandidate(bool lhsHasTitle, std::uint64_t lhsHash, bool rhsHasTitle, std::uint64_t rhsHash) {
    if (lhsHasTitle != rhsHasTitle) return lhsHasTitle;
    return lhsHash < rhsHash;
}

bool WindowCatalog::candidateHasHigherMatchingPriority(const AXWindowCandidate& lhs, const AXWindowCandidate& rhs) {
    return prefersCandidate(!lhs.title.empty(), lhs.element.hash(), !rhs.title.empty(), rhs.element.hash());
}

bool WindowCatalog::isPrivacyAmbiguous(std::string_view publicTitle, const Rect& publicFrame, std::string_view restrictedTitle,
                                       const Rect& restrictedFrame) {
    if (!isCredibleFrameMatch(publicFrame, restrictedFrame)) return false;
    // The limit of 200 lets equal comparison titles (0) and a suffix difference (200) count as
    // ambiguous, while different titles (800) do not.
    return titleMatchPenalty(Detection::comparisonTitle(publicTitle), Detection::comparisonTitle(restrictedTitle)) <=
           applicationNameSuffixPenalty;
}

// Elements with equal hashes get the same identity and, within one process, share a first-seen
// number.
std::string WindowCatalog::stableCreationIdentity(std::uint64_t accessibilityElementHash) {
    return "ax-object:" + std::to_string(accessibilityElementHash);
}

// A window with id 4210 that was seen third ranks 4210; without an id it ranks 3. Both kinds of
// rank are compared directly when sorting by creation.
std::uint64_t WindowCatalog::creationRank(std::optional<std::uint32_t> windowServerID, std::uint64_t firstSeenRank) {
    return windowServerID ? std::uint64_t(*windowServerID) : firstSeenRank;
}

WindowRecords WindowCatalog::sorted(WindowRecords records, WindowSortOrder order) {
    using Ptr = std::shared_ptr<WindowRecord>;
    switch (order) {
        case WindowSortOrder::creationAscending:
            std::stable_sort(records.begin(), records.end(), [](const Ptr& a, const Ptr& b) {
                if (a->observedCreationOrder() != b->observedCreationOrder())
                    return a->observedCreationOrder() < b->observedCreationOrder();
                return a->id() < b->id();
            });
            break;
        case WindowSortOrder::creationDescending:
            // Only the rank is reversed. Ties still go to the lower id, so this is not simply the
            // ascending list read backwards.
            std::stable_sort(records.begin(), records.end(), [](const Ptr& a, const Ptr& b) {
                if (a->observedCreationOrder() != b->observedCreationOrder())
                    return a->observedCreationOrder() > b->observedCreationOrder();
                return a->id() < b->id();
            });
            break;
        case WindowSortOrder::title: {
            // Built once, so every comparison of the sort uses the same locale; a change halfway
            // would make the order inconsistent.
            const platform::LocalizedStandardComparator compare(platform::Locale::current());
            std::stable_sort(records.begin(), records.end(), [&](const Ptr& a, const Ptr& b) {
                if (const int c = compare.compare(a->title(), b->title()); c != 0) return c < 0;
                return a->id() < b->id();
            });
            break;
        }
    }
    return records;
}

// ---- First-seen numbers -------------------------------------------------------------------------

std::uint64_t WindowCatalog::creationOrder(std::int32_t pid, std::string_view identity) {
    // The process id is part of the key, so equal hashes in two applications stay apart: process
    // 501 with hash 1234 gives "501:ax-object:1234".
    std::string key = std::to_string(pid);
    key += ':';
    key += identity;
    if (auto it = observedCreationOrders_.find(key); it != observedCreationOrders_.end()) return it->second;
    const std::uint64_t number = nextCreationOrder_++;
    observedCreationOrders_.emplace(std::move(key), number);
    // The 5001st key empties the whole map, the new key included; the caller still gets its number
    // from the local copy. The counter is not reset, so a window seen again afterwards receives a
    // new, higher number and no earlier number is reused.
    if (observedCreationOrders_.size() > maxObservedCreationOrders) observedCreationOrders_.clear();
    return number;
}

// ---- Thumbnails ---------------------------------------------------------------------------------

void WindowCatalog::beginThumbnailWork() { thumbnails_.beginListing(); }

void WindowCatalog::prepareThumbnails(const WindowRecords& records, std::int32_t pid,
                                      const std::vector<WindowServerCandidate>& serverWindows, const WindowQueryOptions& options) {
    // The ids come from the server's list, not from the records, so they include windows that the
    // options, the privacy modes or the display restriction removed.
    std::set<std::uint32_t> ids;
    for (const auto& w : serverWindows) ids.insert(w.id);
    thumbnails_.prepareThumbnails(records, pid, ids, options);
}

void WindowCatalog::cancelThumbnailWork() { thumbnails_.cancelThumbnailWork(); }

void WindowCatalog::endPreviewSession() { thumbnails_.endPreviewSession(); }

void WindowCatalog::forgetApplication(std::int32_t pid) { thumbnails_.forgetApplication(pid); }

void WindowCatalog::purgeThumbnails() { thumbnails_.purgeThumbnails(); }

bool WindowCatalog::hasPendingThumbnails() const { return thumbnails_.hasPendingThumbnails(); }

void WindowCatalog::cancelThumbnailPreparation(const WindowRecords& records) { thumbnails_.cancelThumbnailPreparation(records); }

platform::Task<void> WindowCatalog::warmThumbnails(platform::RunningApplication application, WindowQueryOptions options,
                                                   double skippingCapturesNewerThan) {
    // The body starts on a later turn; by then only the weak reference may be trusted. The
    // warm-up stops with the task that asked for it.
    return platform::cancelledWithCaller(
        warmThumbnailsIn(alive_.weak(), std::move(application), std::move(options), skippingCapturesNewerThan));
}

platform::Task<void> WindowCatalog::warmThumbnailsIn(platform::WeakRef<WindowCatalog> self,
                                                     platform::RunningApplication application, WindowQueryOptions options,
                                                     double skippingCapturesNewerThan) {
    WindowCatalog* catalog = self.get();
    // The calling task may have been cancelled between the request and this turn, so that is
    // checked before any work.
    if (!catalog || platform::isCancelled()) co_return;
    auto& machine = platform::system();
    // Without the permission it returns before the cache is touched, so pictures already held are
    // kept.
    if (!machine.windowServer().preflightScreenCaptureAccess()) co_return;
    const std::int32_t pid = application.processIdentifier;
    // The application as it is now: it may have quit since it was queued.
    const auto current = machine.workspace().runningApplication(pid);
    // The application passed in is checked as well as the current one, since the system can give
    // the process id of an ended process to a new one. The regular activation policy is that of
    // applications with a Dock icon.
    if (!current || current->isTerminated || application.isTerminated ||
        current->activationPolicy != platform::ActivationPolicy::regular)
        co_return;

    DockTarget target;
    target.identity = current->bundleIdentifier ? *current->bundleIdentifier : "pid-" + std::to_string(pid);
    target.title = current->localizedName.value_or("");
    target.bundleIdentifier = current->bundleIdentifier;
    target.processIdentifier = pid;
    target.anchorFrame = Rect::zero();  // no display restriction
    target.kind = DockTarget::Kind::application;

    const auto serverWindows = catalog->windowServerWindows(pid);
    WindowThumbnailLoader& thumbnails = catalog->thumbnails_;
    // With no windows left, the application's pictures are dropped and accessibility is not asked
    // at all.
    if (serverWindows.empty()) {
        thumbnails.forgetApplication(pid);
        co_return;
    }
    // Taken from all server windows before the options are applied, so a window that is merely
    // filtered out is not treated as closed.
    std::set<std::uint32_t> ids;
    for (const auto& w : serverWindows) ids.insert(w.id);
    thumbnails.thumbnailCache().retainWindows(pid, ids);

    auto& accessibility = machine.accessibility();
    const AXElement element = accessibility.createApplication(pid);
    accessibility.setMessagingTimeout(element, AXUtilities::defaultMessagingTimeout);
    const auto axWindows = AXUtilities::elements(element, ax::windows);
    // The join draws on the same first-seen numbers as a normal listing, so a window first met
    // during a warm-up keeps its number when the panel lists it later.
    const WindowRecords records = catalog->joinWindowLists(target, pid, axWindows, serverWindows, options);

    // `options` may be moved here because the join above was its last reader.
    platform::Task<void> capturing = thumbnails.warmThumbnails(records, pid, std::move(options), skippingCapturesNewerThan);
    // The body can suspend here, and the catalog may be gone when it resumes, so nothing after
    // this line may use `catalog` or `thumbnails` without checking `self` again. `records` and the
    // task live in the coroutine frame until the capture ends.
    co_await capturing;
}

}  // namespace vantelle
