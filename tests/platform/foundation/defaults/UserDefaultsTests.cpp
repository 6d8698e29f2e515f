/*
 * Tests a settings store backed by a property list file: what its reads return, when it saves,
 * what it does with files it cannot use, and whom it tells about changes. File tests share a
 * fixture with a temporary folder, a log capture and a virtual clock. A change reaches the disk
 * when the clock passes the save delay, when synchronize is called or when the store is destroyed;
 * the tests then open a second store, or libplist itself, on the same path. Tests of coercions,
 * domains and observers mostly use a store without a file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/EnvGuard.h"
#include <plist/plist.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/async/VirtualRuntime.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/platform/foundation/defaults/BinaryPlistFixtures.h"
#include "tests/support/CasePrinting.h"

using namespace platform;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using vantelletest::PrintTo;

// mkdtemp replaces the X characters in place, so it needs the string's own writable buffer. The
// returned pointer leads into that buffer, and the path is built from it before the string goes
// away.
fs::path makeTempDir() {
    std::string pattern = (fs::temp_directory_path() / "vantelle-defaults-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    return made;
}

// Sizes the buffer from the file and reads it in one go, zero bytes included. fs::file_size throws
// for a missing file, so a test that expected one fails here and does not compare an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string bytes(fs::file_size(p), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Replaces the content in place. The view lets callers pass bytes with zeros in them, or a
// libplist buffer, without a copy.
void writeBytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads a file straight through libplist, so the checks do not lean on our own reader.
struct RawPlist {
    // Owned here and freed by the destructor. It stays null when libplist cannot parse the bytes,
    // and the lookups below then answer PLIST_NONE or false.
    plist_t root = nullptr;
    explicit RawPlist(const fs::path& p) {
        std::string bytes = readBytes(p);
        plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    }
    ~RawPlist() {
        if (root) plist_free(root);
    }
    plist_type typeOf(const char* key) const {
        // The node still belongs to the tree, so it is not freed here.
        plist_t n = root ? plist_dict_get_item(root, key) : nullptr;
        return n ? plist_get_node_type(n) : PLIST_NONE;
    }
    bool has(const char* key) const { return root && plist_dict_get_item(root, key) != nullptr; }
};

// Gives each test its own folder, log capture and clock, so no test sees another's files, records
// or pending saves.
class UserDefaultsTest : public ::testing::Test {
protected:
    // Runs after the test body, whose local stores are gone by then, so a store's last save cannot
    // bring the folder back. The error_code overload keeps a failed cleanup from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Sorted because directory iteration has no fixed order. Comparing the full list also catches
    // temporary files left behind and copies moved aside.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Delayed saves run only when a test advances this clock. The tests of moved files also rely
    // on its starting time, which shows up in the names as 20260105-090000.
    VirtualRuntime runtime;
    LogCapture capture;
    // Must be declared before file, because members are initialised in declaration order and file
    // is built from it.
    fs::path dir = makeTempDir();
    // Only a path: the file does not exist until a test or a store writes it.
    fs::path file = dir / "com.quenmora.Vantelle.plist";
};

// ---- Reading both file formats.

class FileFormatTest : public UserDefaultsTest, public ::testing::WithParamInterface<bool> {};

// The file is made by libplist and read by the store, so an error shared by our own writer and
// reader cannot hide.
TEST_P(FileFormatTest, ReadsEveryValueKindWrittenByLibplist) {
    const bool binary = GetParam();
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "flag", plist_new_bool(1));
    plist_dict_set_item(root, "off", plist_new_bool(0));
    plist_dict_set_item(root, "count", plist_new_uint(42));
    // The parameter is unsigned, so -7 travels as 2^64 - 7. The read below must give -7 again and
    // not a clamped maximum.
    plist_dict_set_item(root, "negative", plist_new_uint(static_cast<uint64_t>(int64_t{-7})));
    plist_dict_set_item(root, "huge", plist_new_uint(static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
    plist_dict_set_item(root, "ratio", plist_new_real(0.7));
    plist_dict_set_item(root, "name", plist_new_string("Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80"));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_string("@microsoft"));
    plist_array_append_item(list, plist_new_string("*"));
    plist_dict_set_item(root, "ids", list);
    // The length is passed because the data starts with a zero byte.
    plist_dict_set_item(root, "blob", plist_new_data("\x00\x01\xFF", 3));
    // libplist counts from 2001: 789296400 + 978307200 = 1767603600, the Unix time expected below.
    plist_dict_set_item(root, "when", plist_new_date(789296400, 0));  // 2026-01-05 09:00:00 UTC
    plist_t nested = plist_new_dict();
    plist_dict_set_item(nested, "inner", plist_new_uint(1));
    plist_dict_set_item(root, "nested", nested);
    char* out = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &out, &length);
    else
        plist_to_xml(root, &out, &length);
    // The view borrows libplist's buffer, so the file has to be written before the buffer is
    // freed.
    writeBytes(file, std::string_view(out, length));
    free(out);
    // Frees list and nested as well, since each belongs to root once it has been set there.
    plist_free(root);

    UserDefaults defaults(file);
    // One entry for each key set above; a key dropped without notice would show here first.
    ASSERT_EQ(defaults.persistentDomain().size(), 11u);
    EXPECT_EQ(defaults.objectForKey("flag"), PlistValue(true));
    EXPECT_EQ(defaults.objectForKey("off"), PlistValue(false));
    EXPECT_EQ(defaults.objectForKey("count"), PlistValue(42));
    EXPECT_EQ(defaults.objectForKey("negative"), PlistValue(-7));
    EXPECT_EQ(defaults.objectForKey("huge"), PlistValue(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(defaults.objectForKey("ratio"), PlistValue(0.7));
    EXPECT_EQ(defaults.stringForKey("name"), "Caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x98\x80");
    EXPECT_EQ(defaults.stringArrayForKey("ids"), (std::vector<std::string>{"@microsoft", "*"}));
    EXPECT_EQ(defaults.dataForKey("blob"), (PlistValue::Data{0x00, 0x01, 0xFF}));
    // Tested with ASSERT because the next check dereferences both results.
    ASSERT_TRUE(defaults.objectForKey("when") && defaults.objectForKey("when")->ifDate());
    EXPECT_DOUBLE_EQ(defaults.objectForKey("when")->ifDate()->timeIntervalSince1970, 1767603600.0);
    EXPECT_EQ(defaults.objectForKey("nested"), PlistValue(PlistValue::Dictionary{{"inner", PlistValue(1)}}));
    // Kinds survive: a stored boolean is not an integer and vice versa.
    EXPECT_TRUE(defaults.objectForKey("flag")->isBool());
    EXPECT_TRUE(defaults.objectForKey("count")->isInteger());
    EXPECT_TRUE(defaults.objectForKey("ratio")->isReal());
}

// The parameter is the binary flag, so false runs the XML variant. The lambda returns the suffix
// of the test name.
INSTANTIATE_TEST_SUITE_P(Formats, FileFormatTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Binary" : "XML"; });

TEST_F(UserDefaultsTest, WritesXmlThatKeepsEachValueKindAndReadsBackEqual) {
    // The last entry has spaces in its key and a trailing space in its value, which the XML writer
    // and reader must not trim. The empty list has to stay an array and not disappear.
    const PlistValue::Dictionary written{
        {"showSingleWindow", PlistValue(true)},
        {"hoverDelay", PlistValue(0.25)},
        {"previewsPerRow", PlistValue(3)},
        {"windowSortOrder", PlistValue("title")},
        {"calendarAgendaCalendarIDs", PlistValue(std::vector<std::string>{"@nonMicrosoft"})},
        {"emptyList", PlistValue(PlistValue::Array{})},
        {"blob", PlistValue(PlistValue::Data{1, 2, 3})},
        {"nested", PlistValue(PlistValue::Dictionary{{"a", PlistValue(PlistValue::Array{PlistValue(1), PlistValue("x")})}})},
        {"NSWindow Frame VantelleSettingsWindow", PlistValue("100 200 640 480 0 0 1440 900 ")},
    };
    {
        // The scope ends this store before the file is examined, so the checks below see only what
        // was written.
        UserDefaults defaults(file);
        for (const auto& [k, v] : written) defaults.set(k, v);
        // Saves at once, without waiting for the clock.
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_TRUE(readBytes(file).starts_with("<?xml"));
    RawPlist raw(file);
    ASSERT_NE(raw.root, nullptr);
    // Checked per key because a boolean written as the integer 1 would still read as true through
    // the coercing getters.
    EXPECT_EQ(raw.typeOf("showSingleWindow"), PLIST_BOOLEAN);
    EXPECT_EQ(raw.typeOf("hoverDelay"), PLIST_REAL);
    EXPECT_EQ(raw.typeOf("previewsPerRow"), PLIST_UINT);
    EXPECT_EQ(raw.typeOf("windowSortOrder"), PLIST_STRING);
    EXPECT_EQ(raw.typeOf("calendarAgendaCalendarIDs"), PLIST_ARRAY);
    EXPECT_EQ(raw.typeOf("blob"), PLIST_DATA);

    UserDefaults reread(file);
    // Compares the whole domain, so an added key fails as well as a lost or changed one.
    EXPECT_EQ(reread.persistentDomain(), written);
}

TEST_F(UserDefaultsTest, ValuesXmlCannotHoldExactlyAreSavedAsBinaryAndReadBackEqual) {
    // XML dates carry whole seconds only.
    const PlistValue when(Date{1767603600.25});
    {
        UserDefaults defaults(file);
        // The store picks the format itself at each save; the path and its extension stay the
        // same, so a reader has to go by the bytes. The quarter second is exact in a double, which
        // allows the plain equality check below.
        defaults.set("when", when);
        defaults.set("nan", PlistValue(std::nan("")));
        ASSERT_TRUE(defaults.synchronize());
    }
    EXPECT_TRUE(readBytes(file).starts_with("bplist"));
    UserDefaults reread(file);
    EXPECT_EQ(reread.objectForKey("when"), when);
    // doubleForKey gives a plain double, and NaN never equals itself there, unlike inside a
    // PlistValue.
    EXPECT_TRUE(std::isnan(reread.doubleForKey("nan")));
}

TEST_F(UserDefaultsTest, InvalidUtf8TextIsRepairedOnSaveSoTheFileStaysReadable) {
    {
        UserDefaults defaults(file);
        // Neither byte can occur in UTF-8. Each becomes its own U+FFFD, the bytes EF BF BD, so two
        // bad bytes give two replacement characters.
        defaults.set("name", PlistValue(std::string("ok \xFF\xFE end")));
        // Keys are repaired in the same way, so the entry comes back under the repaired name.
        defaults.set(std::string("bad\xC0key"), PlistValue(1));
        ASSERT_TRUE(defaults.synchronize());
    }
    UserDefaults reread(file);
    EXPECT_EQ(reread.stringForKey("name"), "ok \xEF\xBF\xBD\xEF\xBF\xBD end");
    EXPECT_EQ(reread.integerForKey("bad\xEF\xBF\xBDkey"), 1);
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"com.quenmora.Vantelle.plist"});  // nothing moved aside
}

// ---- Coercions.

struct CoercionCase {
    // Used as the test name, so it must be unique and made of letters, digits or underscores.
    const char* label;
    PlistValue stored;
    // The next four are the results of the plain reads, which answer for every kind of value.
    // Where nothing can be converted they give false, zero, or no string.
    bool asBool;
    std::int64_t asInteger;
    double asDouble;
    std::optional<std::string> asString;
    // The strict results, empty when the stored value does not qualify. For the integer 7 the
    // plain read says true, while this stays empty because only 0 and 1 pass as booleans.
    std::optional<bool> optBool;
    std::optional<std::int64_t> optInteger;
    // Whether every element is a string. An empty array qualifies, an array of "a" and 1 does not.
    bool stringList;
};

class CoercionTest : public ::testing::TestWithParam<CoercionCase> {};

TEST_P(CoercionTest, TypedReadsCoerceAsFoundationAndTypedChecksStayStrict) {
    const CoercionCase& c = GetParam();
    // No file is involved, so the table tests the conversions alone and not what a save might
    // change.
    UserDefaults defaults;
    defaults.set("k", c.stored);
    // Numbers are true unless zero. Text is true for "YES", "yes", "true" or a number other than
    // zero, so "12" is true while "0", "abc" and the empty text are false. Containers and data are
    // false.
    EXPECT_EQ(defaults.boolForKey("k"), c.asBool);
    // Reals lose their fraction toward zero, so 2.5 gives 2 and -0.5 gives 0, and 1e300 clamps to
    // the maximum. Text must be a number as a whole, apart from spaces around it: " 3.7 " gives 3,
    // but "12abc" and "0x10" give 0.
    EXPECT_EQ(defaults.integerForKey("k"), c.asInteger);
    // Text follows the same rule as for integers, so "1e3" gives 1000. The text "nan" gives 0 and
    // not a NaN.
    EXPECT_DOUBLE_EQ(defaults.doubleForKey("k"), c.asDouble);
    // Booleans read as "1" and "0", and a real without a fraction is written without a point, 36.0
    // as "36". Arrays, dictionaries and data give no string, not an empty one.
    EXPECT_EQ(defaults.stringForKey("k"), c.asString);
    EXPECT_EQ(defaults.optionalBool("k"), c.optBool);
    // Each holds check is tied to its optional read, so the two cannot come to disagree about what
    // qualifies.
    EXPECT_EQ(defaults.holdsBool("k"), c.optBool.has_value());
    // A real qualifies when it is a whole number within range: 36.0 gives 36, while 2.5 and 1e300
    // give nothing. Text never qualifies, not even "12".
    EXPECT_EQ(defaults.optionalInteger("k"), c.optInteger);
    EXPECT_EQ(defaults.holdsInteger("k"), c.optInteger.has_value());
    EXPECT_EQ(defaults.holdsStringList("k"), c.stringList);
    EXPECT_TRUE(defaults.hasValue("k"));
}

using S = std::optional<std::string>;
using B = std::optional<bool>;
using I = std::optional<std::int64_t>;
constexpr auto none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Table, CoercionTest,
    ::testing::Values(
        // label                 stored                  bool   int   double  string    optBool  optInt  list
        CoercionCase{"true", PlistValue(true), true, 1, 1.0, S("1"), B(true), I(1), false},
        CoercionCase{"false", PlistValue(false), false, 0, 0.0, S("0"), B(false), I(0), false},
        CoercionCase{"int0", PlistValue(0), false, 0, 0.0, S("0"), B(false), I(0), false},
        CoercionCase{"int1", PlistValue(1), true, 1, 1.0, S("1"), B(true), I(1), false},
        CoercionCase{"int7", PlistValue(7), true, 7, 7.0, S("7"), none, I(7), false},
        CoercionCase{"intNeg", PlistValue(-3), true, -3, -3.0, S("-3"), none, I(-3), false},
        CoercionCase{"real", PlistValue(2.5), true, 2, 2.5, S("2.5"), none, none, false},
        CoercionCase{"realNeg", PlistValue(-0.5), true, 0, -0.5, S("-0.5"), none, none, false},
        CoercionCase{"realWhole", PlistValue(36.0), true, 36, 36.0, S("36"), none, I(36), false},
        CoercionCase{"realHuge", PlistValue(1e300), true, std::numeric_limits<std::int64_t>::max(), 1e300,
                     S("1e+300"), none, none, false},
        CoercionCase{"YES", PlistValue("YES"), true, 0, 0.0, S("YES"), none, none, false},
        CoercionCase{"yes", PlistValue("yes"), true, 0, 0.0, S("yes"), none, none, false},
        CoercionCase{"trueText", PlistValue("true"), true, 0, 0.0, S("true"), none, none, false},
        CoercionCase{"NO", PlistValue("NO"), false, 0, 0.0, S("NO"), none, none, false},
        CoercionCase{"numeric", PlistValue("12"), true, 12, 12.0, S("12"), none, none, false},
        CoercionCase{"numericSpaced", PlistValue(" 3.7 "), true, 3, 3.7, S(" 3.7 "), none, none, false},
        CoercionCase{"exponent", PlistValue("1e3"), true, 1000, 1000.0, S("1e3"), none, none, false},
        CoercionCase{"zeroText", PlistValue("0"), false, 0, 0.0, S("0"), none, none, false},
        CoercionCase{"abc", PlistValue("abc"), false, 0, 0.0, S("abc"), none, none, false},
        CoercionCase{"trailingJunk", PlistValue("12abc"), false, 0, 0.0, S("12abc"), none, none, false},
        CoercionCase{"hexText", PlistValue("0x10"), false, 0, 0.0, S("0x10"), none, none, false},
        CoercionCase{"nanText", PlistValue("nan"), false, 0, 0.0, S("nan"), none, none, false},
        CoercionCase{"empty", PlistValue(""), false, 0, 0.0, S(""), none, none, false},
        CoercionCase{"stringArray", PlistValue(std::vector<std::string>{"a", "b"}), false, 0, 0.0, none, none, none, true},
        CoercionCase{"emptyArray", PlistValue(PlistValue::Array{}), false, 0, 0.0, none, none, none, true},
        CoercionCase{"mixedArray", PlistValue(PlistValue::Array{PlistValue("a"), PlistValue(1)}), false, 0, 0.0, none,
                     none, none, false},
        CoercionCase{"dictionary", PlistValue(PlistValue::Dictionary{{"a", PlistValue(1)}}), false, 0, 0.0, none, none,
                     none, false},
        CoercionCase{"data", PlistValue(PlistValue::Data{1}), false, 0, 0.0, none, none, none, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The plain reads cannot tell a missing key from a stored false or 0. Callers that need the
// difference have to use hasValue or the optional reads.
TEST(UserDefaultsReads, AnAbsentKeyReadsFalseZeroAndNothing) {
    UserDefaults defaults;
    EXPECT_FALSE(defaults.hasValue("missing"));
    EXPECT_FALSE(defaults.boolForKey("missing"));
    EXPECT_EQ(defaults.integerForKey("missing"), 0);
    EXPECT_EQ(defaults.doubleForKey("missing"), 0.0);
    EXPECT_EQ(defaults.stringForKey("missing"), std::nullopt);
    EXPECT_EQ(defaults.stringArrayForKey("missing"), std::nullopt);
    EXPECT_EQ(defaults.optionalBool("missing"), std::nullopt);
    EXPECT_EQ(defaults.optionalInteger("missing"), std::nullopt);
    EXPECT_EQ(defaults.optionalDouble("missing"), std::nullopt);
}

TEST(UserDefaultsReads, TypedChecksAndPlainReadsSeeRegisteredValuesToo) {
    UserDefaults defaults;
    // The registered domain sits below the written one, and nothing has been written here, so each
    // read below falls through to it.
    defaults.registerDefaults({{"agendaHours", PlistValue("24")}, {"previewsPerRow", PlistValue(3)}});
    // A text is no integer for the check, though a plain read parses it.
    EXPECT_FALSE(defaults.holdsInteger("agendaHours"));
    EXPECT_EQ(defaults.integerForKey("agendaHours"), 24);
    EXPECT_EQ(defaults.optionalInteger("previewsPerRow"), 3);
    // An integer is accepted as a double, so 3 reads as 3.0.
    EXPECT_EQ(defaults.optionalDouble("previewsPerRow"), 3.0);
}

// ---- Domains.

TEST_F(UserDefaultsTest, RegisteredValuesAreReadButNeverWritten) {
    {
        UserDefaults defaults(file);
        // Fallback values live in memory only. If they were saved, a later change of a default
        // would never reach users who already have a file.
        defaults.registerDefaults({{"showSingleWindow", PlistValue(true)},
                                   {"thumbnailWidth", PlistValue(240.0)},
                                   {"windowSortOrder", PlistValue("creationAscending")}});
        EXPECT_TRUE(defaults.boolForKey("showSingleWindow"));
        EXPECT_EQ(defaults.doubleForKey("thumbnailWidth"), 240.0);
        EXPECT_FALSE(defaults.hasUnsavedChanges());  // registering is no change to save
        defaults.set("hoverDelay", PlistValue(0.5));
        ASSERT_TRUE(defaults.synchronize());
        // Three registered values and one written. The file checked below holds just the written
        // one.
        EXPECT_EQ(defaults.dictionaryRepresentation().size(), 4u);
    }
    RawPlist raw(file);
    ASSERT_NE(raw.root, nullptr);
    EXPECT_EQ(plist_dict_get_size(raw.root), 1u);
    EXPECT_TRUE(raw.has("hoverDelay"));
    EXPECT_FALSE(raw.has("showSingleWindow"));

    UserDefaults reread(file);
    // The second store has registered nothing, so the key is absent. Each new store has to be
    // given its defaults again.
    EXPECT_FALSE(reread.hasValue("showSingleWindow"));
}

TEST(UserDefaultsDomains, PersistentValueSeesOnlyWhatWasWritten) {
    UserDefaults defaults;
    defaults.registerDefaults({{"windowSortOrder", PlistValue("creationAscending")}});
    EXPECT_EQ(defaults.objectForKey("windowSortOrder"), PlistValue("creationAscending"));
    // persistentValue skips the fallback, which is how a caller can tell a stored choice from a
    // default.
    EXPECT_EQ(defaults.persistentValue("windowSortOrder"), std::nullopt);

    defaults.set("windowSortOrder", PlistValue("title"));
    EXPECT_EQ(defaults.persistentValue("windowSortOrder"), PlistValue("title"));
    EXPECT_EQ(defaults.stringForKey("windowSortOrder"), "title");
    // Writing covers the registered value but leaves it in place.
    EXPECT_EQ(defaults.registeredDefaults().at("windowSortOrder"), PlistValue("creationAscending"));

    // Removes only the written value, so the registered one shows through again instead of the key
    // becoming empty.
    defaults.removeObject("windowSortOrder");
    EXPECT_EQ(defaults.persistentValue("windowSortOrder"), std::nullopt);
    EXPECT_EQ(defaults.stringForKey("windowSortOrder"), "creationAscending");
}

TEST(UserDefaultsDomains, RegisteringMergesAndTheLaterValueWins) {
    UserDefaults defaults;
    defaults.registerDefaults({{"a", PlistValue(1)}, {"b", PlistValue(2)}});
    // Adds to what is registered and does not replace it: "a" is still 1 afterwards, while "b"
    // goes from 2 to 3.
    defaults.registerDefaults({{"b", PlistValue(3)}});
    EXPECT_EQ(defaults.integerForKey("a"), 1);
    EXPECT_EQ(defaults.integerForKey("b"), 3);
}

TEST(UserDefaultsDomains, AnInMemoryStoreWritesNothing) {
    UserDefaults defaults;
    defaults.set("k", PlistValue(1));
    EXPECT_EQ(defaults.filePath(), std::nullopt);
    // Without a path there is nothing to save, so a change never counts as unsaved and synchronize
    // succeeds without doing anything.
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_TRUE(defaults.synchronize());
}

// ---- Saving.

TEST_F(UserDefaultsTest, SavesOnceTheDelayHasPassedSinceTheFirstUnsavedChange) {
    // The delay is 0.5 seconds from the first unsaved change. The change at 0.3 does not restart
    // it: at 0.49 there is still no file, and at 0.5 both values are saved. If each change
    // restarted the delay, the save would move to 0.8 and a steady run of changes could hold it
    // off without end.
    UserDefaults defaults(file);
    defaults.set("a", PlistValue(1));
    runtime.advance(0.3);
    defaults.set("b", PlistValue(2));  // rides along with the pending save
    runtime.advance(0.19);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(defaults.hasUnsavedChanges());

    runtime.advance(0.01);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    // A second store reads only what is on disk. It changes nothing, so destroying it does not
    // write to the file under test.
    EXPECT_EQ(UserDefaults(file).persistentDomain(),
              (PlistValue::Dictionary{{"a", PlistValue(1)}, {"b", PlistValue(2)}}));
    // The write went through a temporary file that is gone now.
    EXPECT_EQ(folderEntries(), std::vector<std::string>{"com.quenmora.Vantelle.plist"});

    // A later change starts a new delay.
    defaults.set("c", PlistValue(3));
    // The new delay counts from the change to "c", so after 0.49 seconds the file still holds the
    // earlier state, even though the first store already returns the new value.
    runtime.advance(0.49);
    EXPECT_FALSE(UserDefaults(file).hasValue("c"));
    runtime.advance(0.01);
    EXPECT_TRUE(UserDefaults(file).hasValue("c"));
}

TEST_F(UserDefaultsTest, CreatesTheMissingFolderOnSave) {
    // Two folder levels are missing, so creating only the last one would not be enough.
    fs::path nested = dir / "config" / "Vantelle" / "com.quenmora.Vantelle.plist";
    UserDefaults defaults(nested);
    defaults.set("k", PlistValue("v"));
    runtime.advance(0.5);
    EXPECT_EQ(UserDefaults(nested).stringForKey("k"), "v");
}

TEST_F(UserDefaultsTest, DestroyingTheStoreSavesWhatIsPending) {
    {
        UserDefaults defaults(file);
        // Only the final state counts: "k" is set and removed before any save, so it must not
        // appear in the file.
        defaults.set("k", PlistValue(true));
        defaults.removeObject("k");
        defaults.set("j", PlistValue(2.5));
    }
    EXPECT_EQ(UserDefaults(file).persistentDomain(), (PlistValue::Dictionary{{"j", PlistValue(2.5)}}));
    // The store is already gone here. A delayed save still queued and pointing at it would run
    // now.
    runtime.runUntilIdle();  // the cancelled delayed save finds nothing to do
}

TEST_F(UserDefaultsTest, AFailedSaveIsTriedAgainOnTheNextChange) {
    // A regular file stands where the parent folder belongs, so creating the folder fails,
    // whatever rights the test runs with.
    fs::path blocker = dir / "blocker";
    writeBytes(blocker, "a file where the folder should be");
    fs::path target = blocker / "com.quenmora.Vantelle.plist";
    UserDefaults defaults(target);
    defaults.set("a", PlistValue(1));  // no exception reaches the caller
    runtime.advance(0.5);
    // A failed save leaves the changes marked as unsaved; clearing the mark would lose "a" for
    // good.
    EXPECT_TRUE(defaults.hasUnsavedChanges());
    EXPECT_EQ(capture.records("Defaults").size(), 1u);  // the failure is logged
    EXPECT_FALSE(defaults.synchronize());

    fs::remove(blocker);
    // This change starts a new delay. The save writes the whole domain, so "a" from the failed
    // attempt arrives together with "b".
    defaults.set("b", PlistValue(2));
    runtime.advance(0.5);
    EXPECT_FALSE(defaults.hasUnsavedChanges());
    EXPECT_EQ(UserDefaults(target).persistentDomain(),
              (PlistValue::Dictionary{{"a", PlistValue(1)}, {"b", PlistValue(2)}}));
}

TEST_F(UserDefaultsTest, AMissingFileIsAnEmptyStoreAndNothingIsCreatedUntilAChange) {
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.persistentDomain().empty());
    // Twice the save delay: opening a store on a missing file must not schedule a save.
    runtime.advance(1.0);
    EXPECT_TRUE(folderEntries().empty());
}

// ---- Unreadable files.

struct CorruptCase {
    const char* label;
    std::string bytes;
    std::size_t sparseSize = 0;  // when set, a sparse file of this size instead of the bytes
};

// Combines the fixture's folder, clock and log capture with one corrupt file for each instance.
class CorruptFileTest : public UserDefaultsTest, public ::testing::WithParamInterface<CorruptCase> {};

// The arrays sit inside the top dictionary, which is depth 0, so the innermost one is at the given
// depth. A depth of 300 is therefore over the limit of 256.
std::string nestedArrays(int depth) {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</dict></plist>";
}

// The whole reaction happens in the constructor: the file is renamed with a time stamp, one error
// is logged, and the store starts empty on a path that is free again.
TEST_P(CorruptFileTest, IsMovedAsideUnchangedAndTheStoreStartsEmpty) {
    const CorruptCase& c = GetParam();
    if (c.sparseSize) {
        int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file with zeros that need not take up disk space, so a file over the size
        // limit is quick to make.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.sparseSize)), 0);
        ::close(fd);
    } else {
        writeBytes(file, c.bytes);
    }
    // Must be read before the store opens, since opening moves the file away.
    const std::string original = readBytes(file);
    // The stamp is the virtual clock's time, which no test step has moved yet.
    const fs::path aside = dir / "com.quenmora.Vantelle.plist.corrupt-20260105-090000";

    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.persistentDomain().empty());
    auto records = capture.records("Defaults");
    // Exactly one record, so a bad file is reported once and not again at every step of handling
    // it.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, LogLevel::error);
    // The log gives the new path, so a user can find the kept copy.
    EXPECT_THAT(records[0].text, ::testing::HasSubstr("moved to " + aside.string()));
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(readBytes(aside), original);
    EXPECT_FALSE(fs::exists(file));

    // The store works normally afterwards and the kept copy stays untouched.
    defaults.set("k", PlistValue(1));
    // Saving is allowed again because the unusable file no longer occupies the path.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(file).integerForKey("k"), 1);
    // Checked a second time after the save, which must go to the usual path and not to the kept
    // copy.
    EXPECT_EQ(readBytes(aside), original);
}

// An empty file counts as corrupt, unlike a missing one. The two AtTop cases are valid property
// lists, but their top value is no dictionary and so cannot serve as a store. The truncated binary
// ends after its 8-byte header and one 3-byte object, before any offset table.
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptFileTest,
    ::testing::Values(CorruptCase{"garbage", "this is not a property list \x01\x02"},
                      CorruptCase{"empty", ""},
                      CorruptCase{"truncatedXml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"},
                      CorruptCase{"truncatedBinary", std::string("bplist00\xD1\x01\x02", 11)},
                      CorruptCase{"arrayAtTop",
                                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
                      CorruptCase{"stringAtTop", "<?xml version=\"1.0\"?><plist version=\"1.0\"><string>x</string></plist>"},
                      CorruptCase{"nestedTooDeeply", nestedArrays(300)},
                      // Deep enough to overflow libplist's stack if it ever saw them.
                      CorruptCase{"xmlNested200000Deep", nestedArrays(200000)},
                      CorruptCase{"binaryNested200000Deep", plistfixtures::nestedBinaryArrays(200000)},
                      CorruptCase{"tooLarge", "", 17u * 1024 * 1024}),
    [](const auto& info) { return std::string(info.param.label); });

// The clock stands still between the two stores, so both moves arrive at the same stamped name.
// The second gets the suffix "-2"; a plain rename would replace the first kept copy.
TEST_F(UserDefaultsTest, ASecondCorruptFileInTheSameSecondGetsItsOwnName) {
    writeBytes(file, "first");
    { UserDefaults defaults(file); }
    writeBytes(file, "second");
    { UserDefaults defaults(file); }
    EXPECT_EQ(readBytes(dir / "com.quenmora.Vantelle.plist.corrupt-20260105-090000"), "first");
    EXPECT_EQ(readBytes(dir / "com.quenmora.Vantelle.plist.corrupt-20260105-090000-2"), "second");
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    // A folder cannot be read as a file, which says nothing about its content. It is therefore
    // neither moved aside nor replaced, and the store gives up saving instead.
    fs::create_directory(file);  // a folder where the file should be
    fs::path inside = file / "keep.txt";
    writeBytes(inside, "keep");
    UserDefaults defaults(file);
    EXPECT_TRUE(defaults.persistentDomain().empty());
    defaults.set("k", PlistValue(1));
    EXPECT_EQ(defaults.integerForKey("k"), 1);  // still usable in memory
    // Past the save delay, so an automatic save would have happened by now. synchronize then has
    // to report failure, because the value exists only in memory.
    runtime.advance(1.0);
    EXPECT_FALSE(defaults.synchronize());
    // The same path still works, so the folder was not renamed either.
    EXPECT_EQ(readBytes(inside), "keep");
    EXPECT_THAT(capture.records("Defaults").at(0).text, ::testing::HasSubstr("not saved this session"));
}

TEST_F(UserDefaultsTest, PathsUnderTheHomeFolderArePrivateInTheLog) {
    EnvGuard guard({"HOME"});
    // Makes the temporary folder the home folder. This has to come before the store is opened,
    // because the constructor already writes the log record.
    setenv("HOME", dir.c_str(), 1);
    writeBytes(file, "garbage");
    UserDefaults defaults(file);
    auto records = capture.records("Defaults");
    ASSERT_EQ(records.size(), 1u);
    // The record of a moved file normally gives full paths, as the corrupt file tests expect.
    // Under the home folder they would reveal the user's name, so a placeholder stands in for
    // them.
    EXPECT_THAT(records[0].text, ::testing::Not(::testing::HasSubstr(dir.string())));
    EXPECT_THAT(records[0].text, ::testing::HasSubstr("<private>"));
    EXPECT_THAT(records[0].text, ::testing::HasSubstr("is unreadable"));
}

// ---- Values the file cannot hold, and integers it holds too large.

TEST_F(UserDefaultsTest, TextWithANulIsRefusedWhereItIsSet) {
    // The length is given because a bare pointer would end the text at the NUL.
    const std::string withNul("a\0b", 3);
    UserDefaults defaults(file);
    defaults.set("kept", PlistValue("x"));
    // The next three calls put the NUL in a value, in a key and inside an array. Each is dropped
    // with a log record, and none throws.
    defaults.set("k", PlistValue(withNul));
    defaults.set(withNul, PlistValue(1));
    defaults.set("list", PlistValue(PlistValue::Array{PlistValue("ok"), PlistValue(withNul)}));
    EXPECT_FALSE(defaults.hasValue("k"));
    // The array is refused as a whole; storing it without the bad element would change the
    // caller's data silently.
    EXPECT_FALSE(defaults.hasValue("list"));
    EXPECT_EQ(defaults.persistentDomain().size(), 1u);
    EXPECT_EQ(capture.records("Defaults").size(), 3u);
    // The property list writer throws on such text. One stored value of this kind would make every
    // later save fail and take "kept" down with it.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(file).persistentDomain(), (PlistValue::Dictionary{{"kept", PlistValue("x")}}));
}

TEST_F(UserDefaultsTest, IntegersTooLargeForTheirTypeSaturate) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // The numbers lie beyond the signed 64-bit range, two above and one below;
    // 18446744073709551615 is 2^64 - 1.
    writeBytes(file, "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                     "<key>previewsPerRow</key><integer>99999999999999999999</integer>"
                     "<key>agendaHours</key><integer>-99999999999999999999</integer>"
                     "<key>thumbnailWidth</key><integer>18446744073709551615</integer>"
                     "</dict></plist>");
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.integerForKey("previewsPerRow"), max);
    // Once clamped, the value is an ordinary integer, so the strict read accepts it too.
    EXPECT_EQ(defaults.optionalInteger("previewsPerRow"), max);
    EXPECT_EQ(defaults.integerForKey("agendaHours"), min);
    EXPECT_EQ(defaults.integerForKey("thumbnailWidth"), max);
    // A clamped number does not make the file corrupt: nothing is logged, and the other settings
    // remain usable.
    EXPECT_TRUE(capture.records("Defaults").empty());

    // High half 1 and low half 0 make 2^64, the smallest positive number that needs more than 64
    // bits. The first store has no unsaved change, so it will not write over this file later.
    writeBytes(file, plistfixtures::binaryDictionary("previewsPerRow", plistfixtures::integer16(1, 0)));
    EXPECT_EQ(UserDefaults(file).integerForKey("previewsPerRow"), max);
}

// ---- Observation.

TEST(UserDefaultsObservation, ReportsEachChangeOfTheValueAReadWouldReturn) {
    VirtualRuntime runtime;
    UserDefaults defaults;
    std::vector<std::optional<PlistValue>> seen;
    // Observing does not report the current value, only later changes. The second observer, on
    // another key, has to stay silent throughout.
    Subscription s = defaults.observe("mode", [&](const std::optional<PlistValue>& v) { seen.push_back(v); });
    std::vector<std::optional<PlistValue>> other;
    Subscription o = defaults.observe("other", [&](const std::optional<PlistValue>& v) { other.push_back(v); });

    defaults.set("mode", PlistValue("a"));
    defaults.set("mode", PlistValue("a"));                       // same value: nothing to report
    defaults.registerDefaults({{"mode", PlistValue("fallback")}});  // hidden behind the written value
    defaults.removeObject("mode");                               // the registered value shows again
    defaults.registerDefaults({{"mode", PlistValue("fallback2")}});
    defaults.registerDefaults({{"mode", PlistValue("fallback2")}});
    defaults.removeObject("mode");  // nothing written: no change
    // Seven calls, three reports: the first write, the fallback that appears when the written
    // value is removed, and the change of the then visible fallback. The rest leave the value a
    // read would return as it was.
    EXPECT_EQ(seen, (std::vector<std::optional<PlistValue>>{PlistValue("a"), PlistValue("fallback"),
                                                            PlistValue("fallback2")}));
    EXPECT_TRUE(other.empty());

    // After cancelling, the next write must not reach the observer, so the count stays at three.
    s.cancel();
    defaults.set("mode", PlistValue("b"));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(UserDefaultsObservation, ReportsRemovalAsNoValue) {
    UserDefaults defaults;
    // Set before observing, so the removal is the only change reported.
    defaults.set("k", PlistValue(1));
    std::vector<std::optional<PlistValue>> seen;
    Subscription s = defaults.observe("k", [&](const std::optional<PlistValue>& v) { seen.push_back(v); });
    defaults.removeObject("k");
    // Nothing is registered for the key, so its removal arrives as an empty optional and is not
    // left out.
    EXPECT_EQ(seen, (std::vector<std::optional<PlistValue>>{std::nullopt}));
}

TEST(UserDefaultsObservation, PublisherDeliversTheCurrentValueThenChangesAndOutlivingTheStoreIsSafe) {
    std::vector<std::optional<PlistValue>> seen;
    // Declared outside the inner scope so that the subscription outlives the store.
    Subscription s;
    {
        UserDefaults defaults;
        defaults.set("k", PlistValue(1));
        // Unlike observe, the publisher first delivers the value it finds, so 1 arrives before the
        // change to 2.
        s = defaults.publisher("k").sink([&](const std::optional<PlistValue>& v) { seen.push_back(v); });
        defaults.set("k", PlistValue(2));
    }
    // Destroying the store sends no final value.
    EXPECT_EQ(seen, (std::vector<std::optional<PlistValue>>{PlistValue(1), PlistValue(2)}));
    // Cancelling now must not reach into the store, which no longer exists.
    s.cancel();
}

TEST(UserDefaultsObservation, AnObserverMayWriteAndCancelItselfWhileBeingNotified) {
    UserDefaults defaults;
    std::vector<std::int64_t> seen;
    // Declared before it is assigned because the lambda captures it by reference and cancels it
    // from inside.
    Subscription s;
    s = defaults.observe("k", [&](const std::optional<PlistValue>& v) {
        // -1 would mark a missing value or one that is no integer; neither happens here.
        seen.push_back(v && v->ifInteger() ? *v->ifInteger() : -1);
        // Changes the store while it is still notifying, so the notification must not depend on
        // state that a nested write alters.
        defaults.set("echo", *v);
        // Ends the subscription whose callback is running, so the callback has to stay alive until
        // it returns. The write of 6 below then goes unseen.
        s.cancel();
    });
    defaults.set("k", PlistValue(5));
    defaults.set("k", PlistValue(6));
    EXPECT_EQ(seen, std::vector<std::int64_t>{5});
    EXPECT_EQ(defaults.integerForKey("echo"), 5);
}

// ---- The standard location.


TEST(UserDefaultsLocation, FollowsXdgConfigHomeThenHomeAndFailsWithoutEither) {
    EnvGuard guard({"XDG_CONFIG_HOME", "HOME"});
    // The program's bundle names the folder and the file.
    const fs::path bundle = fs::temp_directory_path() / ("defaults-location-" + std::to_string(::getpid())) / "Vantelle.app";
    fs::create_directories(bundle / "Contents");
    // The bundle name becomes the folder and the identifier, with ".plist" added, the file name,
    // as the paths expected below show.
    files::writeAtomically(bundle / "Contents" / "Info.plist",
                           serializePropertyList(PlistValue(PlistValue::Dictionary{
                                                     {"CFBundleIdentifier", PlistValue("com.quenmora.Vantelle")},
                                                     {"CFBundleName", PlistValue("Vantelle")}}),
                                                 PropertyListFormat::xml));
    // The main bundle is shared by the whole process, so it has to be put back afterwards.
    Bundle::setMain(Bundle(bundle));
    // A destructor does the reset so that it also happens when an exception ends the test early.
    struct Restore {
        ~Restore() { Bundle::setMain(std::nullopt); }
    } restore;
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(UserDefaults::standardFilePath(), fs::path("/cfg/Vantelle/com.quenmora.Vantelle.plist"));
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // ignored, as the XDG rules say
    EXPECT_EQ(UserDefaults::standardFilePath(), fs::path("/home/u/.config/Vantelle/com.quenmora.Vantelle.plist"));
    unsetenv("XDG_CONFIG_HOME");
    // Unset and relative lead to the same place, the .config folder under HOME.
    EXPECT_EQ(UserDefaults::standardFilePath(), fs::path("/home/u/.config/Vantelle/com.quenmora.Vantelle.plist"));
    unsetenv("HOME");
    // With neither variable there is no sensible base folder, so the call throws and does not
    // return a path relative to the working directory.
    EXPECT_THROW(UserDefaults::standardFilePath(), FileError);
}

TEST(UserDefaultsLocation, TheStandardStoreCanBeReplaced) {
    // Has no file, so the test never touches real settings.
    auto mine = std::make_shared<UserDefaults>();
    UserDefaults::setStandard(mine);
    EXPECT_EQ(UserDefaults::standard().get(), mine.get());
    // Drops the replacement again, because the standard store is shared by the whole process and
    // later tests must not find this one.
    UserDefaults::setStandard(nullptr);
}

}  // namespace
