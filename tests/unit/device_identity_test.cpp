/*
 * Tests the device identity code with the local application-data folder redirected to a temporary
 * one: the launcher's folder and its data.cof file, reuse of a stored uuid, generating and storing
 * one when the value is empty or missing, and creating the folder on first start. The same file
 * also covers KeyValueFile's key-ordered save, generateUuid's shape and uniqueness, and how
 * makeDirs splits a path into folders.
 */
#include "device/device_identity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "device/key_value_file.h"
#include "device/make_dirs.h"
#include "device/text_encoding.h"
#include "platform/code_page.h"
#include "platform/known_folders.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/temp_folder.h"

namespace vyrn {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::writeBytes;

// Lower-case hex in 8-4-4-4-12 groups, matched as the whole string; both generateUuid results and
// ids that getDeviceId writes must fit it.
const std::regex kDeviceIdPattern("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");

// Points the profile's local application-data folder at a temporary one, so
// the tests never touch the real profile's files.
class DataFolderTest : public ::testing::Test {
 protected:
  // On Windows the temporary path is already wide; elsewhere its narrow text is read as UTF-8 and
  // widened. folder_ is read back through getAppDataFolder, so the tests follow wherever that
  // function puts the folder.
  void SetUp() override {
#ifdef _WIN32
    platform::setLocalAppDataFolderForTests(temp_.path().wstring());
#else
    platform::setLocalAppDataFolderForTests(platform::toWide(platform::CodePage::Utf8, temp_.narrow()));
#endif
    folder_ = test::fsPath(getAppDataFolder(nullptr));
    identity_ = folder_ / "data.cof";
  }
  // Clearing the redirection after each test keeps later tests from being sent to this test's
  // temporary folder.
  void TearDown() override { platform::setLocalAppDataFolderForTests({}); }
  // The folder is created first, because getAppDataFolder does not create it.
  void writeIdentity(const std::string& bytes) {
    fs::create_directories(folder_);
    writeBytes(identity_, bytes);
  }

  test::TempFolder temp_;
  fs::path folder_;
  fs::path identity_;
};

TEST_F(DataFolderTest, TheFolderLiesInTheRedirectedProfile) {
  EXPECT_EQ(folder_, temp_.path() / "VYRN_HARROWEN");
}

TEST_F(DataFolderTest, DataFolderIsTheProfilesLocalAppDataWithTheLaunchersKey) {
  test::DebugCapture capture;
  const std::string folder = getAppDataFolder(nullptr);
  EXPECT_EQ(folder_.filename(), fs::path(L"VYRN_HARROWEN"));
  EXPECT_NE(folder.back(), '\\');
  // getAppDataFolder writes exactly one debug line, the folder as wide text, and that line
  // converted to ANSI must equal the returned string.
  ASSERT_EQ(capture.wideLines().size(), 1u);  // the folder, as wide text
  EXPECT_EQ(wideToAnsi(capture.wideLines()[0]), folder);
  EXPECT_FALSE(fs::exists(folder_)) << "asking for the folder must not create it";
}

TEST_F(DataFolderTest, StoredIdentityFilesGiveTheirId) {
  struct Case {
    const char* content;
    const char* id;
  };
  const Case cases[] = {
      {"uuid=abc", "abc"},
      {"# comment\r\nuuid=abc\r\n", "abc"},
      {"uuid=a=b\r\n", "a=b"},
      {"uuid=first\r\nuuid=second\r\n", "first"},
      {"zone=3\nuuid=lf-only", "lf-only"},
      {"\r\n\r\nuuid=after-empty-lines\r\n", "after-empty-lines"},
      {"uuid\r\n", "uuid"},  // a line without "=" is its own key and value
  };
  // Each case overwrites the same file, so each getDeviceId call sees only that case's content.
  for (const auto& c : cases) {
    writeIdentity(c.content);
    EXPECT_EQ(getDeviceId(nullptr), c.id) << c.content;
    EXPECT_EQ(readBytes(identity_), c.content) << "a stored id must not rewrite the file";
  }
}

// An empty uuid value counts as missing: a new id takes its place, zone=3 is kept, and a second
// call returns the stored id instead of making another.
TEST_F(DataFolderTest, MissingIdIsGeneratedAndStoredWithTheOtherEntries) {
  writeIdentity("uuid=\r\nzone=3\r\n");
  const std::string id = getDeviceId(nullptr);
  EXPECT_TRUE(std::regex_match(id, kDeviceIdPattern)) << id;
  EXPECT_EQ(readBytes(identity_), "uuid=" + id + "\r\nzone=3\r\n");
  EXPECT_EQ(getDeviceId(nullptr), id);
}

// The empty first uuid wins and is replaced, the second uuid line is dropped, and the rewritten
// entries come out sorted by key: a, b, uuid.
TEST_F(DataFolderTest, DuplicateKeysCollapseWhenRewritten) {
  writeIdentity("uuid=\r\nuuid=ignored\r\nb=2\r\na=1\r\n");
  const std::string id = getDeviceId(nullptr);
  EXPECT_EQ(readBytes(identity_), "a=1\r\nb=2\r\nuuid=" + id + "\r\n");
}

TEST_F(DataFolderTest, EmptyIdentityFileGetsANewId) {
  writeIdentity("");
  const std::string id = getDeviceId(nullptr);
  EXPECT_TRUE(std::regex_match(id, kDeviceIdPattern));
  EXPECT_EQ(readBytes(identity_), "uuid=" + id + "\r\n");
}

// With no folder at all, the debug output names the file and then a line reporting it absent, and
// the id must still be there on a second call. No file with ".part" appended may be left beside
// it.
TEST_F(DataFolderTest, FirstStartCreatesTheFolderSoTheIdIsKept) {
  test::DebugCapture capture;
  const std::string id = getDeviceId(nullptr);
  const std::string path = getAppDataFolder(nullptr) + "\\data.cof";
  EXPECT_TRUE(capture.hasLine(path));
  EXPECT_TRUE(capture.hasLine(path + " 不存在"));
  EXPECT_EQ(readBytes(identity_), "uuid=" + id + "\r\n");
  EXPECT_EQ(getDeviceId(nullptr), id);
  EXPECT_FALSE(fs::exists(identity_.wstring() + L".part"));
}

// Keys sort by byte value, so "B" (0x42) comes before "a" (0x61); a second set on "a" replaces its
// value, and loading the saved file gives back the same entries.
TEST(KeyValueFile, WritesEntriesInByteOrderOfKeys) {
  test::TempFolder temp;
  KeyValueFile file;
  file.set("b", "2");
  file.set("B", "upper");
  file.set("a", "1=1");
  file.set("a", "replaced");
  const std::string path = temp.narrow() + "\\kv.cof";
  ASSERT_TRUE(file.save(path));
  EXPECT_EQ(readBytes(temp.path() / "kv.cof"), "B=upper\r\na=replaced\r\nb=2\r\n");
  EXPECT_EQ(KeyValueFile(path).entries(), file.entries());
}

// save must neither create the missing folder nor leave any file behind, so the temporary folder
// stays empty.
TEST(KeyValueFile, SaveIntoMissingFolderFailsWithoutLeavingFiles) {
  test::TempFolder temp;
  KeyValueFile file;
  file.set("uuid", "x");
  EXPECT_FALSE(file.save(temp.narrow() + "\\missing\\data.cof"));
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// A single repeat among 1000 ids would leave the set with fewer than 1000 entries.
TEST(GenerateUuid, HasTheDeviceIdShapeAndDiffers) {
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = generateUuid();
    ASSERT_TRUE(std::regex_match(id, kDeviceIdPattern)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
}

// Only the part up to the last separator becomes folders; the trailing name counts as a file and
// is not created.
TEST(MakeDirs, CreatesTheFoldersAlongAPath) {
  test::TempFolder temp;
  const std::string base = temp.narrow();
  EXPECT_EQ(makeDirs(base + "\\a\\b\\file.bin"), 0);
  EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b"));
  EXPECT_FALSE(fs::exists(temp.path() / "a" / "b" / "file.bin"));

  EXPECT_EQ(makeDirs(base + "\\c\\d"), 0);  // no final separator: d is a file name
  EXPECT_TRUE(fs::is_directory(temp.path() / "c"));
  EXPECT_FALSE(fs::exists(temp.path() / "c" / "d"));

  // Forward slashes separate folders too, and a trailing one makes f a folder.
  EXPECT_EQ(makeDirs(base + "/e/f/"), 0);
  EXPECT_TRUE(fs::is_directory(temp.path() / "e" / "f"));
}

TEST(MakeDirs, ChineseFolderNamesWhoseSecondByteIsABackslash) {
  test::TempFolder temp;
  // "\x95\x5C" is one character of code page 936 whose second byte is "\".
  const std::string name = "\xB5\xE7\x95\x5C";
  // Splitting at every backslash byte would cut this character in two; the whole name must become
  // one folder, checked through fsPath's reading of the narrow path.
  EXPECT_EQ(makeDirs(temp.narrow() + "\\" + name + "\\x\\"), 0);
  EXPECT_TRUE(fs::is_directory(test::fsPath(temp.narrow() + "\\" + name + "\\x")));
}

TEST(MakeDirs, RefusesLongPathsAndReportsFailures) {
  test::TempFolder temp;
  // A 260-character path is refused with -1.
  EXPECT_EQ(makeDirs(std::string(260, 'a')), -1);
  writeBytes(temp.path() / "file", "x");
  EXPECT_NE(makeDirs(temp.narrow() + "\\file\\sub\\"), 0);  // a file stands where a folder must go
}

}  // namespace
}  // namespace vyrn
