#pragma once
// Which windows the hovered application has, in which order, and how each may be shown. The
// catalog joins the window server's list (reliable ids, on-screen state and bounds) with the
// application's accessibility windows (roles, titles, minimized state, the element to act on),
// pairing them by frame and title; it adds minimized windows that only accessibility knows and
// windows on other Spaces that only the window server knows, applies the privacy modes, keeps to
// the Dock's display when asked and orders the result.
//
// One catalog lives as long as the program, on the main thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Vantelle/core/SettingEnumerations.h"
#include "Vantelle/dock/DockTarget.h"
#include "Vantelle/dock/WindowQueryOptions.h"
#include "Vantelle/dock/WindowRecord.h"
#include "Vantelle/dock/WindowThumbnailLoader.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/graphics/Geometry.h"
#include "platform/system/Accessibility.h"
#include "platform/system/Workspace.h"

namespace vantelle {

class WindowCatalog {
public:
    // Window-server windows and accessibility windows no larger than this are never listed.
    static constexpr double minimumWidth = 80;
    static constexpr double minimumHeight = 50;
    // A credible frame match covers this much of the smaller frame...
    static constexpr double credibleOverlap = 0.88;
    // ...and the widths and heights differ by at most this much in sum.
    static constexpr double credibleSizeDifference = 80;
    // Title penalties of a window-server window against an accessibility window.
    static constexpr double emptyTitlePenalty = 400;
    static constexpr double applicationNameSuffixPenalty = 200;
    static constexpr double differentTitlePenalty = 800;
    // The first-seen map is emptied when it grows past this many keys.
    static constexpr std::size_t maxObservedCreationOrders = 5000;
    // The warm-up leaves pictures younger than this alone.
    static constexpr double defaultWarmUpSkip = 5;

    WindowCatalog() = default;
    WindowCatalog(const WindowCatalog&) = delete;
    WindowCatalog& operator=(const WindowCatalog&) = delete;

    // The windows of the target's application, built for these options: an empty list without a
    // process identifier or once the catalog is gone. Call it on the main thread: the task starts
    // on the main queue's next turn and then runs to its end without suspending. It raises no
    // error.
    platform::Task<WindowRecords> windows(DockTarget target, WindowQueryOptions options);

    // ---- Thumbnails ----

    // Captures the application's windows into the cache in the background (never touching a
    // record the panel shows): nothing without Screen Recording, for an application without a
    // Dock icon or one that quit; an application without windows loses its pictures. Pictures
    // younger than the skip time are kept. Stops when the calling task is cancelled.
    platform::Task<void> warmThumbnails(platform::RunningApplication application, WindowQueryOptions options,
                                        double skippingCapturesNewerThan = defaultWarmUpSkip);
    // The panel went away: the listing's capture work stops and the cache's session advances.
    void endPreviewSession();
    void forgetApplication(std::int32_t pid);
    // No running thumbnail work, no current records, no cached picture.
    void purgeThumbnails();
    // A record of the latest listing still waits for its first picture.
    bool hasPendingThumbnails() const;
    // Stops the thumbnail work only when `records` are the latest listing's.
    void cancelThumbnailPreparation(const WindowRecords& records);

    WindowThumbnailCache& thumbnailCache() { return thumbnails_.thumbnailCache(); }
    const WindowThumbnailCache& thumbnailCache() const { return thumbnails_.thumbnailCache(); }
    const WindowRecords& thumbnailRecords() const { return thumbnails_.thumbnailRecords(); }

    // ---- Rules the listing applies ----

    // A standard window, dialog or system dialog larger than 80 × 50; a minimized one only when
    // minimized windows are included.
    static bool isActionableWindow(std::string_view role, std::string_view subrole, const platform::Rect& frame,
                                   bool minimized, bool includeMinimized);
    static bool isCredibleFrameMatch(const platform::Rect& a, const platform::Rect& b);
    static double titleMatchPenalty(std::string_view a, std::string_view b);
    // `title` is `of` followed by " - ", " — ", " – " or " | " and more (an application name).
    static bool hasApplicationNameSuffix(std::string_view title, std::string_view of);
    // The lower score, then the lower window id.
    static bool prefersServerMatch(double lhsScore, std::uint32_t lhsID, double rhsScore, std::uint32_t rhsID);
    // A titled candidate first, then the lower element hash.
    static bool prefersCandidate(bool lhsHasTitle, std::uint64_t lhsHash, bool rhsHasTitle, std::uint64_t rhsHash);
    // A public window that a restricted one could be taken for: credible frames and comparison
    // titles that are equal or differ only by an application-name suffix.
    static bool isPrivacyAmbiguous(std::string_view publicTitle, const platform::Rect& publicFrame,
                                   std::string_view restrictedTitle, const platform::Rect& restrictedFrame);
    static std::string stableCreationIdentity(std::uint64_t accessibilityElementHash);
    // The window-server id when there is one, else the first-seen number.
    static std::uint64_t creationRank(std::optional<std::uint32_t> windowServerID, std::uint64_t firstSeenRank);
    // Stable; ties go to the lower id in every order.
    static WindowRecords sorted(WindowRecords records, WindowSortOrder order);

    // ---- First-seen numbers ----

    // The number of a process's accessibility object, handed out on first sight and kept across
    // listings (until the map outgrows its bound and starts again).
    std::uint64_t creationOrder(std::int32_t pid, std::string_view identity);
    std::uint64_t nextCreationOrder() const { return nextCreationOrder_; }
    std::size_t observedCreationOrderCount() const { return observedCreationOrders_.size(); }

private:
    struct WindowServerCandidate {
        std::uint32_t id = 0;
        std::string title;
        platform::Rect frame;  // top-left origin
        bool isOnScreen = false;
    };

    struct AXWindowCandidate {
        std::size_t originalIndex = 0;  // in the application's "AXWindows"
        platform::AXElement element;
        std::string title;
        platform::Rect frame;
        bool minimized = false;
        WindowPrivacyMode mode = WindowPrivacyMode::preview;
        bool main = false;
    };

    static bool candidateHasHigherMatchingPriority(const AXWindowCandidate& lhs, const AXWindowCandidate& rhs);

    // The process's layer-0 windows in the window server's order (front to back), on every Space.
    std::vector<WindowServerCandidate> windowServerWindows(std::int32_t pid) const;
    // An accessibility window and the window-server entry it was paired with, if any.
    struct WindowPair {
        std::size_t candidate;
        std::optional<std::size_t> entry;
    };
    // What the join's steps share about the application.
    struct JoinContext {
        std::optional<std::string_view> bundle;
        bool browser = false;
        bool restrictsPrivate = false;
    };

    // The join of the accessibility and window-server windows, filtered, restricted to the
    // display and ordered: the final list. Its steps follow.
    WindowRecords joinWindowLists(const DockTarget& target, std::int32_t pid,
                                  const std::vector<platform::AXElement>& windows,
                                  const std::vector<WindowServerCandidate>& serverWindows,
                                  const WindowQueryOptions& options);
    // The actionable accessibility windows with their privacy modes.
    static std::vector<AXWindowCandidate> accessibilityCandidates(const std::vector<platform::AXElement>& windows,
                                                                  const WindowQueryOptions& options,
                                                                  const JoinContext& context);
    // Per window-server entry: whether it lies on a Space that no display shows.
    static std::vector<bool> otherSpaceEntries(const std::vector<WindowServerCandidate>& serverWindows,
                                               const WindowQueryOptions& options);
    // Greedy pairing; marks the entries it takes.
    static std::vector<WindowPair> pairWithServerWindows(const std::vector<AXWindowCandidate>& candidates,
                                                         const std::vector<WindowServerCandidate>& serverWindows,
                                                         const std::vector<bool>& otherSpace, std::vector<bool>& taken);
    // The records of the pairs that the options keep, in accessibility order.
    WindowRecords pairedRecords(const DockTarget& target, std::int32_t pid,
                                const std::vector<AXWindowCandidate>& candidates,
                                const std::vector<WindowServerCandidate>& serverWindows,
                                const std::vector<bool>& otherSpace, std::vector<WindowPair> pairs,
                                const WindowQueryOptions& options, const JoinContext& context);
    // Other-Space windows that accessibility does not report.
    static void appendOtherSpaceRecords(WindowRecords& records, const DockTarget& target, std::int32_t pid,
                                        const std::vector<WindowServerCandidate>& serverWindows,
                                        const std::vector<bool>& otherSpace, const std::vector<bool>& taken,
                                        const WindowQueryOptions& options, const JoinContext& context);

    // The thumbnail pipeline's hooks around a listing: the first runs before anything else, the
    // second gets the final records and the window-server windows that the listing read.
    void beginThumbnailWork();
    void prepareThumbnails(const WindowRecords& records, std::int32_t pid,
                           const std::vector<WindowServerCandidate>& serverWindows, const WindowQueryOptions& options);
    void cancelThumbnailWork();
    static platform::Task<WindowRecords> windowsIn(platform::WeakRef<WindowCatalog> self, DockTarget target,
                                                   WindowQueryOptions options);
    // The listing itself, run to its end on the main thread.
    WindowRecords listWindows(const DockTarget& target, const WindowQueryOptions& options);
    static platform::Task<void> warmThumbnailsIn(platform::WeakRef<WindowCatalog> self,
                                                 platform::RunningApplication application, WindowQueryOptions options,
                                                 double skippingCapturesNewerThan);

    std::uint64_t nextCreationOrder_ = 1;
    std::unordered_map<std::string, std::uint64_t> observedCreationOrders_;
    // The thumbnail fields: the cache, the window-list source, the tasks and records of the
    // latest listing.
    WindowThumbnailLoader thumbnails_;

    platform::Lifetime<WindowCatalog> alive_{this};
};

}  // namespace vantelle
