#pragma once
// The Microsoft source of the agenda: signs accounts in and out, and refreshes every signed-in
// account's calendars and events through the Graph client. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vantelle/calendar/AgendaModel.h"
#include "Vantelle/calendar/MicrosoftGraphCalendarClient.h"
#include "platform/async/Clocks.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/observe/Published.h"
#include "platform/system/SignIn.h"

namespace vantelle {

struct MicrosoftCalendarAccount {
    std::string id;
    std::string label;  // the user name, or "Microsoft account"
    friend bool operator==(const MicrosoftCalendarAccount&, const MicrosoftCalendarAccount&) = default;
};

class MicrosoftCalendarConnection : public platform::ObservableObject {
public:
    inline static const std::vector<std::string> scopes{"Calendars.Read"};
    static constexpr const char* redirectURI = "msauth.com.quenmora.Vantelle://auth";
    static constexpr const char* hasAccountsKey = "microsoftCalendarHasAccounts";
    static constexpr const char* clientIDKey = "MicrosoftCalendarClientID";
    static constexpr const char* keychainSharingGroup = "com.quenmora.Vantelle";

    // Touches neither the sign-in library nor the defaults. Null defaults: the standard ones.
    explicit MicrosoftCalendarConnection(MicrosoftGraphCalendarClient graph = MicrosoftGraphCalendarClient(),
                                         std::shared_ptr<platform::UserDefaults> defaults = nullptr);
    ~MicrosoftCalendarConnection();
    MicrosoftCalendarConnection(const MicrosoftCalendarConnection&) = delete;
    MicrosoftCalendarConnection& operator=(const MicrosoftCalendarConnection&) = delete;

    platform::Published<std::vector<MicrosoftCalendarAccount>> accounts{this, {}};
    platform::Published<std::vector<AgendaCalendar>> calendars{this, {}};
    platform::Published<std::vector<AgendaEvent>> events{this, {}};
    platform::Published<bool> isConnecting{this, false};
    platform::Published<bool> isRefreshing{this, false};
    platform::Published<std::optional<std::string>> errorMessage{this, std::nullopt};
    platform::Published<bool> needsReconnect{this, false};

    bool isConnected() const { return !accounts.get().empty(); }

    // Once per object: restores the accounts of an earlier launch.
    void start();
    // True switches the source on and refreshes when due; false switches it off and empties it.
    void setEnabled(bool enabled);
    void stop();
    // Starts a refresh when one is due; cheap when none is.
    void refreshIfStale();
    // Interactive sign-in; onConnected runs on the main thread before the refresh that follows.
    void connect(std::function<void()> onConnected);
    // Signs out the account with that id (an id from `accounts`).
    void disconnect(const std::string& accountID);

    bool isEnabled() const { return enabled_; }
    bool hasStarted() const { return hasStarted_; }

    // The window that presents the sign-in: the number of the application's key window, else
    // of its main window, when it has content; none without either. The composition root
    // installs it for every connection made afterwards; without it no sign-in can be presented.
    using Presenter = std::function<std::optional<std::uint32_t>()>;
    Presenter presenter;
    static void installPresenter(Presenter presenter);

    // The sign-in host of the Microsoft identity platform, a setting of the build.
    static std::string_view signInHost();

private:
    void invalidateSnapshot();
    // The library's application is asked for synchronously, so its failure comes first.
    static platform::Task<std::string> token(std::shared_ptr<platform::SignInApplication> application,
                                             platform::SignInAccount account, bool forceRefresh);
    static platform::Task<void> refresh(platform::WeakRef<MicrosoftCalendarConnection> weak, std::uint64_t revision,
                                        std::vector<platform::SignInAccount> accounts, platform::Date now);
    void endRefresh(std::uint64_t revision);
    std::shared_ptr<platform::SignInApplication> application();
    void reloadAccounts();

    MicrosoftGraphCalendarClient graph_;
    std::shared_ptr<platform::UserDefaults> defaults_;
    std::shared_ptr<platform::SignInApplication> client_;
    std::vector<platform::SignInAccount> cachedAccounts_;
    platform::Task<void> refreshTask_;
    std::optional<platform::ContinuousInstant> lastRefresh_;
    std::optional<platform::ContinuousInstant> retryAfter_;
    std::uint64_t revision_ = 0;  // wraps
    bool enabled_ = false;
    bool hasStarted_ = false;
    platform::Lifetime<MicrosoftCalendarConnection> lifetime_{this};
};

}  // namespace vantelle
