// The world's OS version, locale, region and time zone are the process's while the machine is
// installed, and the earlier values come back when it goes.
#include <gtest/gtest.h>

#include "platform/foundation/Locale.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/sim/Scenario.h"
#include "platform/sim/SimSystemPins.h"
#include "tests/support/SimTest.h"

namespace platform::sim::testing {
namespace {

class SystemPins : public vantelletest::SimTest {};

World worldWith(const char* system) {
    return parseScenario(std::string(R"({"screens": [{"id": 1, "frame": [0, 0, 1440, 900]}], "system": )") + system + "}",
                         "pins.json");
}

TEST_F(SystemPins, TheWorldsSettingsAreTheProcesssWhileInstalledAndComeBackAfter) {
    auto& info = ProcessInfo::processInfo();
    info.setOperatingSystemVersion({26, 0, 0});
    Locale::setCurrent(Locale("fr_FR"));
    TimeZone::setCurrent(*TimeZone::named("Asia/Tokyo"));

    useWorld(worldWith(R"({"osVersion": "15.1", "locale": "de_DE", "region": "AT", "timeZone": "America/New_York"})"));
    EXPECT_EQ(info.operatingSystemVersion(), (OperatingSystemVersion{15, 1, 0}));
    EXPECT_FALSE(info.isOperatingSystemAtLeast({26, 0, 0}));
    EXPECT_EQ(Locale::current().identifier(), "de_AT") << "the region setting overrides the language's own";
    EXPECT_EQ(TimeZone::current().identifier(), "America/New_York");
    // What the system interfaces answer is what the process sees.
    EXPECT_EQ(mac->systemInfo().operatingSystemVersion(), info.operatingSystemVersion());

    // A locale change on the running machine reaches the process too.
    mac->setLocale("en_GB", "GB");
    EXPECT_EQ(Locale::current().identifier(), "en_GB");

    // A second machine replacing the first pins its own values; the originals still come back.
    useWorld(worldWith(R"({"osVersion": "26.1", "locale": "ja_JP", "region": "", "timeZone": "Europe/Berlin"})"));
    EXPECT_EQ(info.operatingSystemVersion(), (OperatingSystemVersion{26, 1, 0}));
    EXPECT_EQ(Locale::current().identifier(), "ja_JP");
    EXPECT_EQ(TimeZone::current().identifier(), "Europe/Berlin");

    uninstallMac();
    EXPECT_EQ(info.operatingSystemVersion(), (OperatingSystemVersion{26, 0, 0}));
    EXPECT_EQ(Locale::current().identifier(), "fr_FR");
    EXPECT_EQ(TimeZone::current().identifier(), "Asia/Tokyo");
    Locale::resetCurrent();
    TimeZone::resetCurrent();
}

TEST(SystemPinsLocale, TheRegionReplacesTheLocalesRegionAndKeepsItsScript) {
    struct Case {
        const char* locale;
        const char* region;
        const char* expected;
    };
    for (const Case& c : {Case{"en_US", "US", "en_US"}, Case{"de_DE", "CH", "de_CH"}, Case{"en", "DE", "en_DE"},
                          Case{"zh_Hans_CN", "TW", "zh_Hans_TW"}, Case{"es_ES", "", "es_ES"}}) {
        SystemSettings s;
        s.locale = c.locale;
        s.region = c.region;
        EXPECT_EQ(effectiveLocaleIdentifier(s), c.expected) << c.locale << " + " << c.region;
    }
}

}  // namespace
}  // namespace platform::sim::testing
