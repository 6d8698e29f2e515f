#pragma once
// The Microsoft sign-in library as the calendar connection uses it: an authority, a public-client
// application, accounts and tokens. Completions may come on any thread.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* MSALErrorDomain = "MSALErrorDomain";
inline constexpr long MSALErrorInteractionRequired = -50002;
inline constexpr long MSALErrorUserCanceled = -50005;

struct SignInAccount {
    std::optional<std::string> identifier;
    std::optional<std::string> username;
    std::uint64_t handle = 0;  // the library's account object
    friend bool operator==(const SignInAccount&, const SignInAccount&) = default;
};

struct SignInResult {
    std::vector<std::string> scopes;
    std::string accessToken;
    SignInAccount account;
};

struct SignInConfiguration {
    std::string clientID;
    std::string redirectURI;
    std::string authority;
    std::string keychainSharingGroup;
};

// (result, error): either, or neither.
using SignInCompletion = std::function<void(std::optional<SignInResult>, std::exception_ptr)>;

class SignInApplication {
public:
    virtual ~SignInApplication() = default;
    virtual std::vector<SignInAccount> allAccounts() = 0;  // throws on failure
    // `presenter`: the number of the own window whose content presents the sign-in.
    virtual void acquireTokenInteractively(const std::vector<std::string>& scopes, int promptType, int webviewType,
                                           std::uint32_t presenter, SignInCompletion completion) = 0;
    virtual void acquireTokenSilently(const std::vector<std::string>& scopes, const SignInAccount& account,
                                      bool forceRefresh, SignInCompletion completion) = 0;
    virtual void removeAccount(const SignInAccount& account) = 0;  // throws on failure
};

class SignIn {
public:
    virtual ~SignIn() = default;
    // Throws when the URL is not an authority.
    virtual std::string createAuthority(const std::string& url) = 0;
    virtual void setLogLevel(int level) = 0;
    // Throws when the application cannot be made.
    virtual std::shared_ptr<SignInApplication> makeApplication(const SignInConfiguration& configuration) = 0;
};

}  // namespace platform
