/*
 * Writes small app folders to a temporary directory and checks how Bundle reads their Info.plist,
 * finds resources and locates the bundle around an executable. The fixture owns the directory and
 * captures the log; helpers write the files, and a test then builds a Bundle on the result. The
 * plist is read while the Bundle is constructed, so files have to be in place first. A bad or
 * missing plist shows up as empty values, not as an exception. The main bundle is shared by the
 * whole process, so the test that replaces it also puts it back.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/CasePrinting.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

using vantelletest::PrintTo;

// mkdtemp replaces the X characters in the buffer it is given, so the pattern is a writable string
// and the result points into it. The path is copied from there on return.
fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "vantelle-bundle-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    return made;
}

// Creates missing parent folders, so a test can name a deep path at once. Binary mode and the
// explicit length keep zero bytes, which a binary plist contains.
void writeBytes(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Wraps the body in a plist dictionary without escaping it, so callers pass finished key and value
// elements. An empty body gives a valid, empty dictionary.
std::string infoPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Members are initialised in the order declared: the log capture is there before a test builds its
// first Bundle, and app can be derived from dir.
class BundleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The overload with an error code does not throw for a failed removal, so cleanup cannot
        // turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    LogCapture capture;
    fs::path dir = makeTempDir();
    fs::path app = dir / "Vantelle.app";
};

TEST_F(BundleTest, ReadsTypedValuesFromInfoPlist) {
    writeBytes(app / "Contents/Info.plist",
               infoPlist("<key>CFBundleIdentifier</key><string>com.quenmora.Vantelle</string>"
                         "<key>CFBundleVersion</key><integer>42</integer>"
                         "<key>CFBundleShortVersionString</key><string>1.4</string>"
                         "<key>CFBundleExecutable</key><string>Vantelle</string>"
                         "<key>LSUIElement</key><true/>"
                         "<key>MicrosoftCalendarClientID</key><string>0f8fad5b-d9cb-469f-a165-70867728950e</string>"));
    Bundle bundle(app);
    EXPECT_EQ(bundle.bundleURL(), app);
    EXPECT_EQ(bundle.bundleIdentifier(), "com.quenmora.Vantelle");
    EXPECT_EQ(bundle.string("CFBundleShortVersionString"), "1.4");
    EXPECT_EQ(bundle.string("CFBundleVersion"), std::nullopt);  // a number is not text
    EXPECT_EQ(bundle.object("CFBundleVersion"), PlistValue(42));
    EXPECT_EQ(bundle.boolean("LSUIElement"), true);
    EXPECT_EQ(bundle.string("Missing"), std::nullopt);
    EXPECT_EQ(bundle.executablePath(), app / "Contents/MacOS/Vantelle");
    EXPECT_EQ(bundle.infoDictionary().size(), 6u);
}

TEST_F(BundleTest, ReadsABinaryInfoPlist) {
    plist_t root = plist_new_dict();
    // The dictionary takes over the new string node, so freeing root later frees both. The output
    // buffer is separate and is released only after writeBytes has copied it to disk.
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.quenmora.Vantelle.LoginItem"));
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &out, &length);
    writeBytes(app / "Contents/Info.plist", std::string_view(out, length));
    free(out);
    plist_free(root);
    EXPECT_EQ(Bundle(app).bundleIdentifier(), "com.quenmora.Vantelle.LoginItem");
}

// One spelling of a flag. An expected nullopt means that the value is present but does not count
// as a boolean.
struct FlagCase {
    const char* label;
    const char* xml;
    std::optional<bool> expected;
};

// Inherits the temporary folder and log capture and adds the case as a parameter, so each spelling
// gets its own directory.
class BundleFlagTest : public BundleTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(BundleFlagTest, BooleanAcceptsTheUsualSpellings) {
    writeBytes(app / "Contents/Info.plist", infoPlist(std::string("<key>LSUIElement</key>") + GetParam().xml));
    EXPECT_EQ(Bundle(app).boolean("LSUIElement"), GetParam().expected);
}

// Numbers count only as 1 or 0, so 2 gives no answer instead of true. Text is matched without
// regard to case in the forms tried here. The labels become test name suffixes, so they must be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Spellings, BundleFlagTest,
                         ::testing::Values(FlagCase{"true", "<true/>", true}, FlagCase{"false", "<false/>", false},
                                           FlagCase{"one", "<integer>1</integer>", true},
                                           FlagCase{"zero", "<integer>0</integer>", false},
                                           FlagCase{"two", "<integer>2</integer>", std::nullopt},
                                           FlagCase{"textOne", "<string>1</string>", true},
                                           FlagCase{"textYES", "<string>YES</string>", true},
                                           FlagCase{"textNo", "<string>no</string>", false},
                                           FlagCase{"textOther", "<string>maybe</string>", std::nullopt},
                                           FlagCase{"array", "<array/>", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(BundleTest, FindsResourcesByNameAndExtensionOnly) {
    writeBytes(app / "Contents/Info.plist", infoPlist(""));
    writeBytes(app / "Contents/Resources/OpenSourceLicenses.txt", "licenses");
    writeBytes(app / "Contents/Resources/README", "plain");
    fs::create_directories(app / "Contents/Resources/Folder.txt");
    // This file really exists, one level above Resources. The lookup of "../Secret" below would
    // find it if the name were simply joined to the folder, so nullopt there shows a refusal and
    // not a missing file.
    writeBytes(app / "Contents/Secret.txt", "outside");
    Bundle bundle(app);
    EXPECT_EQ(bundle.resourcePath(), app / "Contents/Resources");
    EXPECT_EQ(bundle.urlForResource("OpenSourceLicenses", "txt"), app / "Contents/Resources/OpenSourceLicenses.txt");
    // The extension may come with or without its dot; both forms lead to the same path.
    EXPECT_EQ(bundle.urlForResource("OpenSourceLicenses", ".txt"), app / "Contents/Resources/OpenSourceLicenses.txt");
    EXPECT_EQ(bundle.urlForResource("README", ""), app / "Contents/Resources/README");
    EXPECT_EQ(bundle.urlForResource("OpenSourceLicenses", "md"), std::nullopt);
    EXPECT_EQ(bundle.urlForResource("Folder", "txt"), std::nullopt);     // not a file
    EXPECT_EQ(bundle.urlForResource("../Secret", "txt"), std::nullopt);  // stays inside Resources
    EXPECT_EQ(bundle.urlForResource("..", ""), std::nullopt);
    EXPECT_EQ(bundle.urlForResource("", "txt"), std::nullopt);
}

// One unusable Info.plist. The bytes are an owned string because some cases are built at run time.
struct BadInfoCase {
    const char* label;
    std::string bytes;
};

class BadInfoPlistTest : public BundleTest, public ::testing::WithParamInterface<BadInfoCase> {};

TEST_P(BadInfoPlistTest, CountsAsEmptyAndLeavesResourcesReachable) {
    writeBytes(app / "Contents/Info.plist", GetParam().bytes);
    writeBytes(app / "Contents/Resources/OpenSourceLicenses.txt", "licenses");
    Bundle bundle(app);
    EXPECT_TRUE(bundle.infoDictionary().empty());
    EXPECT_EQ(bundle.bundleIdentifier(), std::nullopt);
    EXPECT_TRUE(bundle.urlForResource("OpenSourceLicenses", "txt").has_value());
    // Exactly one record, although the dictionary and the identifier were both asked for: the
    // failure is reported once per Bundle, not once per query.
    EXPECT_EQ(capture.records("Bundle").size(), 1u);  // the reason is logged
}

// The truncated case keeps 60 characters: 39 for the XML line with its newline and 21 for the
// opening plist tag, so it ends just before the dictionary. In tooLarge the text value alone has
// maxInfoPlistBytes characters, so the tags around it push an otherwise well-formed file over the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Files, BadInfoPlistTest,
    ::testing::Values(BadInfoCase{"garbage", "not a plist"}, BadInfoCase{"empty", ""},
                      BadInfoCase{"truncated", infoPlist("<key>CFBundleIdentifier</key>").substr(0, 60)},
                      BadInfoCase{"arrayAtTop", "<plist version=\"1.0\"><array><string>x</string></array></plist>"},
                      BadInfoCase{"tooLarge", infoPlist("<key>x</key><string>" +
                                                        std::string(Bundle::maxInfoPlistBytes, 'x') + "</string>")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(BundleTest, APathUnderTheHomeFolderIsPrivateInTheLog) {
    writeBytes(app / "Contents/Info.plist", "not a plist");
    {
        EnvGuard guard({"HOME"});
        // HOME has to change before the Bundle is constructed, as that is when the record is
        // written. With dir as the home folder, the first record hides the path; the second,
        // written after the guard's scope, shows it.
        setenv("HOME", dir.c_str(), 1);
        Bundle bundle(app);
    }
    Bundle outside(app);  // the folder is not under the home folder now
    auto records = capture.records("Bundle");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].text.find(dir.string()), std::string::npos) << records[0].text;
    EXPECT_NE(records[0].text.find("<private> is unreadable"), std::string::npos) << records[0].text;
    EXPECT_NE(records[1].text.find(dir.string()), std::string::npos) << records[1].text;
}

TEST_F(BundleTest, APlainFolderHasNoIdentifierAndAMissingOneIsNoBundle) {
    fs::create_directories(dir / "Plain");
    auto plain = Bundle::atPath(dir / "Plain");
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->bundleIdentifier(), std::nullopt);
    // atPath reports a missing folder as nullopt, while the constructor accepts the same path and
    // gives a bundle without an identifier.
    EXPECT_FALSE(Bundle::atPath(dir / "Nowhere").has_value());
    EXPECT_EQ(Bundle(dir / "Nowhere").bundleIdentifier(), std::nullopt);
}

// Without a Contents folder, the folder itself serves as the place for both Info.plist and
// resources.
TEST_F(BundleTest, AFlatFolderKeepsInfoPlistAndResourcesAtTheTop) {
    writeBytes(dir / "Flat/Info.plist", infoPlist("<key>CFBundleIdentifier</key><string>com.example.flat</string>"));
    writeBytes(dir / "Flat/data.json", "{}");
    Bundle flat(dir / "Flat");
    EXPECT_EQ(flat.bundleIdentifier(), "com.example.flat");
    EXPECT_EQ(flat.urlForResource("data", "json"), dir / "Flat/data.json");
}

// An executable directly in Contents/MacOS belongs to the folder above Contents. For the nested
// login item that is the inner app, not the outer one. Otherwise the bundle is the executable's
// own folder; a MacOS folder without Contents above it, as in /x/MacOS/tool, gets no special
// treatment.
TEST(BundleLocation, TheBundleOfAnExecutableIsTheAppFolderAroundContentsMacOS) {
    struct Case {
        const char* exe;
        const char* bundle;
    };
    for (const Case& c : {Case{"/opt/build/Vantelle.app/Contents/MacOS/Vantelle", "/opt/build/Vantelle.app"},
                          Case{"/b/Vantelle.app/Contents/Library/LoginItems/VantelleLoginItem.app/Contents/MacOS/VantelleLoginItem",
                               "/b/Vantelle.app/Contents/Library/LoginItems/VantelleLoginItem.app"},
                          Case{"/usr/bin/tool", "/usr/bin"}, Case{"/x/MacOS/tool", "/x/MacOS"}}) {
        EXPECT_EQ(Bundle::bundlePathForExecutable(c.exe), fs::path(c.bundle)) << c.exe;
    }
}

TEST_F(BundleTest, TheMainBundleCanBeReplacedAndRestored) {
    const fs::path found = Bundle::main().bundlePath();
    EXPECT_EQ(found, Bundle::bundlePathForExecutable(fs::read_symlink("/proc/self/exe")));
    writeBytes(app / "Contents/Info.plist", infoPlist("<key>CFBundleIdentifier</key><string>com.quenmora.Vantelle</string>"));
    Bundle::setMain(Bundle(app));
    EXPECT_EQ(Bundle::main().bundleIdentifier(), "com.quenmora.Vantelle");
    // Passing nullopt drops the replacement, and main() finds the original path again. The checks
    // before it are non-fatal, so this line is reached even when one of them fails.
    Bundle::setMain(std::nullopt);
    EXPECT_EQ(Bundle::main().bundlePath(), found);
}

}  // namespace
