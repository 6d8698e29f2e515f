#pragma once
// Whether a browser window is a private (incognito) one, told from its title and accessibility
// description, and the title with the private-mode decorations removed, with which the catalog
// recognises a public window that looks like a private one. Text-based: only the browsers and
// labels listed here are known.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/Accessibility.h"

namespace vantelle::PrivateBrowserWindowDetection {

// The windows of every other application are never private.
inline constexpr std::array<std::string_view, 9> browsers{
    "com.apple.Safari",
    "com.apple.SafariTechnologyPreview",
    "com.google.Chrome",
    "com.google.Chrome.beta",
    "com.google.Chrome.canary",
    "com.microsoft.edgemac",
    "com.microsoft.edgemac.Beta",
    "org.mozilla.firefox",
    "org.mozilla.firefoxdeveloperedition",
};

// Lower-case, in this order: the comparison title strips them in turn.
inline constexpr std::array<std::string_view, 28> labels{
    "incognito",
    "private browsing",
    "private window",
    "无痕模式",
    "無痕模式",
    "隐私浏览",
    "隱私瀏覽",
    "私密瀏覽",
    "无痕浏览",
    "無痕瀏覽",
    "隐私窗口",
    "私密視窗",
    "无痕窗口",
    "無痕視窗",
    "navigation privée",
    "navigation privee",
    "navegación privada",
    "incógnito",
    "navegação privativa",
    "navegação anônima",
    "navegação anónima",
    "inkognito",
    "privater modus",
    "シークレット モード",
    "プライベートブラウズ",
    "プライベートブラウジング",
    "시크릿 모드",
    "사생활 보호 모드",
};

bool isBrowser(std::optional<std::string_view> bundleIdentifier);

// Trimmed of white space and newlines at both ends and lower-cased (in NFC, so that labels
// compare as plain strings).
std::string normalized(std::string_view text);

// False for an absent bundle identifier or one that is not a listed browser. Edge has rules of
// its own and ignores the labels.
bool hasPrivateLabel(std::optional<std::string_view> bundleIdentifier, std::string_view title,
                     std::string_view description);

// Reads the window's description only for a listed browser.
bool isPrivateWindow(std::optional<std::string_view> bundleIdentifier, std::string_view title,
                     const platform::AXElement& element);

// The normalised title without a trailing private-mode label, and with " - inprivate - "
// collapsed to " - ".
std::string comparisonTitle(std::string_view title);

}  // namespace vantelle::PrivateBrowserWindowDetection
