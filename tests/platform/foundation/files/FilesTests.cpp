/*
 * Exercises the file helpers in platform::files against a real file system and compares their
 * error messages word for word. Each FilesTest case works in a temporary folder of its own, made
 * while the fixture is built and deleted in TearDown. Input files are written through a plain
 * stream, so a reading test does not rest on the writing helper it sits beside. The environment
 * and UTF-8 cases need no folder and run as plain tests over tables of inputs.
 */
#include <gtest/gtest.h>

#include "tests/support/EnvGuard.h"
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Files.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// mkdtemp writes the chosen name over the trailing X characters, so it needs a mutable buffer. The
// pointer it returns leads into `pattern`, and the returned path copies the text before that
// string is destroyed.
fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "vantelle-files-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    return made;
}

// The length comes from the view and the stream is binary, so zero bytes and line ends reach the
// disk unchanged.
void writeBytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Keeps the order of its input, so comparing the result with a list checks the sorting as well as
// the names.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(p.filename().string());
    return out;
}

class FilesTest : public ::testing::Test {
protected:
    void TearDown() override {
        // With an error_code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir = makeTempDir();
};

// Only a FileError becomes text; another exception type passes through and fails the test.
template <class F>
std::string errorText(F&& f) {
    try {
        f();
    } catch (const FileError& e) {
        return e.description();
    }
    // A call that unexpectedly succeeds yields this text, which then shows up in the failed
    // comparison.
    return "(no error)";
}


TEST(FilesLocations, ApplicationSupportIsTheXdgDataFolderAndNeverARelativePath) {
    EnvGuard guard({"XDG_DATA_HOME", "HOME"});
    struct Case {
        const char* data;
        const char* home;
        const char* expected;  // nullptr: an error
    };
    // An absolute XDG_DATA_HOME wins even without HOME. Unset, empty or relative, it gives way to
    // HOME: "rel/data" with "/home/u" ends as "/home/u/.local/share". If HOME is unusable in the
    // same ways, the call must throw.
    for (const Case& c : {Case{"/data", "/home/u", "/data"}, Case{nullptr, "/home/u", "/home/u/.local/share"},
                          Case{"", "/home/u", "/home/u/.local/share"}, Case{"rel/data", "/home/u", "/home/u/.local/share"},
                          Case{"/data", nullptr, "/data"}, Case{nullptr, nullptr, nullptr}, Case{nullptr, "", nullptr},
                          Case{nullptr, "relative-home", nullptr}}) {
        // Unset and empty are separate cases, so a null must remove the variable. The 1 lets
        // setenv overwrite what the previous case left.
        if (c.data) setenv("XDG_DATA_HOME", c.data, 1); else unsetenv("XDG_DATA_HOME");
        if (c.home) setenv("HOME", c.home, 1); else unsetenv("HOME");
        std::string label = std::string(c.data ? c.data : "(unset)") + " / " + (c.home ? c.home : "(unset)");
        if (c.expected) {
            EXPECT_EQ(files::applicationSupportDirectory(), fs::path(c.expected)) << label;
        } else {
            EXPECT_THROW(files::applicationSupportDirectory(), FileError) << label;
        }
    }
}

TEST_F(FilesTest, CreatesFoldersWithTheirParentsAndAcceptsAnExistingOne) {
    fs::path deep = dir / "Vantelle" / "Panel Background" / "Cache";
    files::createDirectory(deep);
    EXPECT_TRUE(files::isDirectory(deep));
    EXPECT_NO_THROW(files::createDirectory(deep));
    EXPECT_NO_THROW(files::createDirectory(deep, false));
    EXPECT_THROW(files::createDirectory(dir / "a" / "b", false), FileError);  // no parent
}

TEST_F(FilesTest, AFileInThePlaceOfAFolderIsAnErrorNamingIt) {
    writeBytes(dir / "Cache", "x");
    // The temporary folder's name is random, so the expected message is assembled from dir's last
    // component.
    EXPECT_EQ(errorText([&] { files::createDirectory(dir / "Cache"); }),
              "The file \u201CCache\u201D couldn\u2019t be saved in the folder \u201C" + dir.filename().string() +
                  "\u201D because a file with the same name already exists.");
    EXPECT_THROW(files::createDirectory(dir / "Cache" / "inner"), FileError);
}

TEST_F(FilesTest, RemovesFilesAndWholeFoldersAndReportsAMissingItem) {
    files::createDirectory(dir / "Panel Background" / "Cache");
    writeBytes(dir / "Panel Background" / "Cache" / "a.png", "a");
    writeBytes(dir / "name.txt", "n");
    fs::create_symlink(dir / "Panel Background", dir / "link");
    files::removeItem(dir / "link");  // the link goes, not what it points to
    // Had the removal followed the link, a.png would be gone by now.
    EXPECT_TRUE(files::fileExists(dir / "Panel Background" / "Cache" / "a.png"));
    files::removeItem(dir / "Panel Background");
    files::removeItem(dir / "name.txt");
    EXPECT_FALSE(files::fileExists(dir / "Panel Background"));
    EXPECT_FALSE(files::fileExists(dir / "name.txt"));
    // name.txt was removed a few lines up, so this second removal meets a missing item, which is
    // an error and not a silent success.
    EXPECT_EQ(errorText([&] { files::removeItem(dir / "name.txt"); }),
              "\u201Cname.txt\u201D couldn\u2019t be removed because it doesn\u2019t exist.");
}

TEST_F(FilesTest, ListsAFolderSortedAndPassesOnAFailure) {
    // Written out of order, so a sorted listing cannot merely echo the order of creation.
    for (const char* n : {"b.png", "a.png", "c"}) writeBytes(dir / n, n);
    EXPECT_EQ(names(files::contentsOfDirectory(dir)), (std::vector<std::string>{"a.png", "b.png", "c"}));
    EXPECT_EQ(errorText([&] { files::contentsOfDirectory(dir / "Cache"); }),
              "The folder \u201CCache\u201D doesn\u2019t exist.");
    EXPECT_THROW(files::contentsOfDirectory(dir / "c"), FileError);
}

TEST_F(FilesTest, AtomicWriteReplacesTheFileKeepsItsModeAndLeavesNoTemporaryFile) {
    fs::path target = dir / "source.png";
    files::writeAtomically(target, "first");
    EXPECT_EQ(files::readFile(target), "first");
    ::chmod(target.c_str(), 0600);
    // The explicit length of 7 keeps the embedded zero; built from the bare literal, the string
    // would stop at "sec".
    files::writeAtomically(target, std::string("sec\0ond", 7));
    EXPECT_EQ(files::readFile(target), std::string("sec\0ond", 7));
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds. The mode set before the second
    // write must survive the replacement.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A leftover temporary file would appear here as a second name.
    EXPECT_EQ(names(files::contentsOfDirectory(dir)), std::vector<std::string>{"source.png"});
}

TEST_F(FilesTest, AtomicWriteIntoAMissingFolderFailsAndCreatesNothing) {
    // The message names the missing folder, not the file that was to be written.
    EXPECT_EQ(errorText([&] { files::writeAtomically(dir / "missing" / "name.txt", "x"); }),
              "The folder \u201Cmissing\u201D doesn\u2019t exist.");
    EXPECT_TRUE(files::contentsOfDirectory(dir).empty());
}

TEST_F(FilesTest, ReadsUtf8TextAndGivesNothingWhenMissingInvalidOrTooLarge) {
    writeBytes(dir / "name.txt", "Sunset \xC3\xA9t\xC3\xA9.png");
    // 0xE9 would open a three-byte UTF-8 sequence, but "t" cannot continue one, so the text is
    // invalid.
    writeBytes(dir / "latin1.txt", "\xE9t\xE9");
    EXPECT_EQ(files::readUTF8(dir / "name.txt"), "Sunset \xC3\xA9t\xC3\xA9.png");
    EXPECT_EQ(files::readUTF8(dir / "latin1.txt"), std::nullopt);
    EXPECT_EQ(files::readUTF8(dir / "missing.txt"), std::nullopt);
    EXPECT_EQ(files::readUTF8(dir), std::nullopt);
    // The name takes 16 bytes, over the limit of 4. readUTF8 turns this into an empty optional,
    // while readFile below throws with the reason.
    EXPECT_EQ(files::readUTF8(dir / "name.txt", 4), std::nullopt);
    EXPECT_EQ(errorText([&] { files::readFile(dir / "name.txt", 4); }),
              "The file \u201Cname.txt\u201D couldn\u2019t be opened because it is too large.");
    EXPECT_EQ(errorText([&] { files::readFile(dir / "missing.txt"); }),
              "The file \u201Cmissing.txt\u201D couldn\u2019t be opened because there is no such file.");
}

TEST(FilesText, Utf8ValidationRejectsOverlongSurrogateAndOutOfRangeForms) {
    struct Case {
        std::string bytes;
        bool valid;
        std::string repaired;
    };
    // Every rejected byte becomes its own U+FFFD (EF BF BD): the two bytes C0 AF give two marks,
    // the four bytes of F4 90 80 80, which would encode a value above U+10FFFF, give four. Valid
    // input, embedded zero included, comes back unchanged.
    for (const Case& c : {Case{"plain", true, "plain"}, Case{"\xC3\xA9", true, "\xC3\xA9"},
                          Case{"\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
                          Case{"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong "/"
                          Case{"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
                          Case{"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                          Case{"ab\xC3", false, "ab\xEF\xBF\xBD"},  // cut short
                          Case{std::string("a\0b", 3), true, std::string("a\0b", 3)}}) {
        EXPECT_EQ(files::isValidUTF8(c.bytes), c.valid) << c.repaired;
        EXPECT_EQ(files::repairingUTF8(c.bytes), c.repaired);
        EXPECT_TRUE(files::isValidUTF8(files::repairingUTF8(c.bytes)));
    }
}

}  // namespace
