/*
 * Checks that login items are registered by writing desktop entries into an autostart folder, and
 * that status follows those files. Each test gets its own temporary tree with a main bundle and a
 * launcher bundle nested in it. An AutostartLoginItems built from the autostart folder and the
 * main bundle hands out services, found by identifier or as the main application. Tests then
 * register them and read the entry text back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/Files.h"
#include "platform/linux/AutostartLoginItems.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Writes the least a bundle needs here: an identifier, and an executable whose file name matches
// the plist. The folders come first because ofstream does not create them, and the temporary
// streams close at the end of their statements, so the files are complete on return.
void writeBundle(const fs::path& app, const std::string& id, const std::string& exe) {
    fs::create_directories(app / "Contents" / "MacOS");
    std::ofstream(app / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        << "<key>CFBundleIdentifier</key><string>" << id << "</string>"
        << "<key>CFBundleExecutable</key><string>" << exe << "</string></dict></plist>\n";
    std::ofstream(app / "Contents" / "MacOS" / exe) << "#!/bin/sh\n";
}

class AutostartTest : public ::testing::Test {
protected:
    // Process id and test name keep tests that run in parallel out of each other's folders. Must
    // stay declared before the two paths below, which are built from it when the fixture is
    // constructed.
    fs::path root = fs::temp_directory_path() / ("autostart-test-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path bundle = root / "Apps $and more" / "Vantelle.app";
    // SetUp leaves this folder out on purpose of the tests: registering has to create it, and a
    // refused registration can be seen by its absence.
    fs::path autostart = root / "config" / "autostart";

    void SetUp() override {
        fs::remove_all(root);
        writeBundle(bundle, "com.quenmora.Vantelle", "Vantelle");
        writeBundle(bundle / "Contents/Library/LoginItems/VantelleLoginItem.app", "com.quenmora.Vantelle.LoginItem",
                    "VantelleLoginItem");
    }
    void TearDown() override { fs::remove_all(root); }
};

TEST_F(AutostartTest, RegisteringWritesAnEntryThatRunsTheLauncher) {
    AutostartLoginItems items(autostart, bundle);
    auto launcher = items.loginItem("com.quenmora.Vantelle.LoginItem");
    EXPECT_EQ(launcher->status(), LoginItemStatus::notRegistered);
    launcher->registerService();
    EXPECT_EQ(launcher->status(), LoginItemStatus::enabled);

    auto text = files::readUTF8(autostart / "com.quenmora.Vantelle.LoginItem.desktop");
    ASSERT_TRUE(text);
    fs::path exe = bundle / "Contents/Library/LoginItems/VantelleLoginItem.app/Contents/MacOS/VantelleLoginItem";
    // The folder name holds a space and "$": quoted and escaped.
    std::string quoted = exe.string();
    std::string expected;
    for (char c : quoted) {
        if (c == '$') expected += "\\\\";
        expected += c;
        if (c == '%') expected += '%';
    }
    // The start is marked, so that the program started at login keeps to this service.
    EXPECT_NE(text->find("Exec=env VANTELLE_LOGIN_ITEM_SERVICE=autostart \"" + expected + "\"\n"), std::string::npos)
        << *text;
    EXPECT_NE(text->find("[Desktop Entry]\nType=Application\n"), std::string::npos);

    launcher->unregisterService();
    EXPECT_EQ(launcher->status(), LoginItemStatus::notRegistered);
    launcher->unregisterService();  // unregistering twice is harmless
}

TEST_F(AutostartTest, APathWithAPercentSignIsRefusedAtRegistration) {
    // Desktops will not start an Exec line with "%" outside a field code, doubled or not.
    const fs::path odd = root / "Apps 100%" / "Vantelle.app";
    // The outer bundle gets no Info.plist, so the launcher is found through its nested bundle
    // alone.
    writeBundle(odd / "Contents/Library/LoginItems/VantelleLoginItem.app", "com.quenmora.Vantelle.LoginItem",
                "VantelleLoginItem");
    AutostartLoginItems items(autostart, odd);
    auto launcher = items.loginItem("com.quenmora.Vantelle.LoginItem");
    try {
        launcher->registerService();
        ADD_FAILURE() << "registered";
    } catch (const Error& e) {
        // The message has to name the character, so that the user can tell what to rename.
        EXPECT_NE(e.description().find("%"), std::string::npos) << e.description();
    }
    EXPECT_EQ(launcher->status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(fs::exists(autostart / "com.quenmora.Vantelle.LoginItem.desktop"));
}

TEST_F(AutostartTest, UnknownOrUnsafeIdentifiersAreNotFound) {
    AutostartLoginItems items(autostart, bundle);
    // An unknown identifier, a climbing path, a separator and an empty string. loginItem() still
    // returns an object for them, which reports notFound and throws on registering.
    for (std::string id : {"com.example.Other", "../../escape", "a/b", ""}) {
        auto service = items.loginItem(id);
        EXPECT_EQ(service->status(), LoginItemStatus::notFound) << id;
        EXPECT_THROW(service->registerService(), Error) << id;
    }
    // Where "../../escape" would land if joined to the autostart folder: two levels above
    // config/autostart is root.
    EXPECT_FALSE(fs::exists(root / "escape.desktop"));
}

TEST_F(AutostartTest, TheMainApplicationsOwnEntryStartsItAsALoginLaunch) {
    AutostartLoginItems items(autostart, bundle);
    auto main = items.mainApp();
    main->registerService();
    EXPECT_EQ(main->status(), LoginItemStatus::enabled);
    auto text = files::readUTF8(autostart / "com.quenmora.Vantelle.desktop");
    ASSERT_TRUE(text);
    // The newline in the search shows that the flag is the last argument on its line.
    EXPECT_NE(text->find("\"--login-item\"\n"), std::string::npos);
}

TEST_F(AutostartTest, AMainBundleWithoutAnIdentifierHasNoEntryToWrite) {
    const fs::path bare = root / "Bare.app";
    // The bundle exists but has no Info.plist, hence no identifier to name an entry after.
    fs::create_directories(bare / "Contents" / "MacOS");
    AutostartLoginItems items(autostart, bare);
    auto main = items.mainApp();
    EXPECT_EQ(main->status(), LoginItemStatus::notFound);
    EXPECT_THROW(main->registerService(), Error);
    EXPECT_FALSE(fs::exists(autostart));
}

// Without a CFBundleName the bundle folder names the program.
TEST_F(AutostartTest, EntriesAreNamedAfterTheProgramsBundle) {
    AutostartLoginItems items(autostart, bundle);
    items.loginItem("com.quenmora.Vantelle.LoginItem")->registerService();
    auto text = files::readUTF8(autostart / "com.quenmora.Vantelle.LoginItem.desktop");
    ASSERT_TRUE(text);
    // The name comes from the outer bundle's folder without ".app", not from the launcher's. The
    // leading newline keeps a longer key ending in "Name" from matching.
    EXPECT_NE(text->find("\nName=Vantelle\n"), std::string::npos) << *text;
}

}  // namespace
