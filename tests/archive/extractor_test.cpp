/*
 * Tests the 7-Zip extraction layer against archives in the test folder. It covers how safeItemPath
 * maps item names to relative backslash paths, how Extractor reports output, callbacks, failure
 * texts, causes and footprints, and the error texts SevenZipLibrary gives when loading fails. The
 * fixture loads the module for each test, and its extract helper records every total, progress and
 * file callback along with the thread it ran on, so a test can check values, order and thread
 * afterwards. Output is compared with snapshot() of the folder the archive was packed from.
 */
#include "archive/extractor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <thread>
#include <vector>

#include "archive/item_path.h"
#include "archive/library.h"
#include "archive_test_util.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"

namespace vyrn::archive {
namespace {

using test::archivePath;
using test::archivesFolder;
using test::snapshot;
using test::widePath;
namespace fs = std::filesystem;

// Accepted names come back with backslashes and without "." segments or repeated separators.
// Refused names include empty and dot-only names, any ".." segment, absolute, UNC and drive paths,
// alternate streams, segments ending in dots or spaces, and device names with or without an
// extension. Names that only contain a device word, such as "console" or "com10", pass.
TEST(ItemPathTest, KeepsNamesBelowTheFolderAndRefusesEveryWayOut) {
  const struct {
    const wchar_t* name;
    const wchar_t* expected;  // null: refused
  } cases[] = {
      {L"a.txt", L"a.txt"},
      {L"bin/plugins/x.dll", L"bin\\plugins\\x.dll"},
      {L"bin\\x.dll", L"bin\\x.dll"},
      {L"./a//b/./c", L"a\\b\\c"},
      {L"游戏/数据.txt", L"游戏\\数据.txt"},
      {L"a..b/..c", L"a..b\\..c"},
      {L"", nullptr},
      {L".", nullptr},
      {L"../evil", nullptr},
      {L"a/../../evil", nullptr},
      {L"a\\..\\b", nullptr},
      {L"/etc/passwd", nullptr},
      {L"\\Windows\\evil.dll", nullptr},
      {L"\\\\server\\share\\x", nullptr},
      {L"C:\\evil.dll", nullptr},
      {L"C:evil.dll", nullptr},
      {L"file.txt:stream", nullptr},
      {L"a/... /b", nullptr},
      {L"a/. ./b", nullptr},
      {L"NUL", nullptr},
      {L"bin/com1.dll", nullptr},
      {L"Aux .log/x", nullptr},
      {L"lpt\u00B9", nullptr},
      {L"CONOUT$", nullptr},
      {L"console/com10/lpt.txt/nul_", L"console\\com10\\lpt.txt\\nul_"},
  };
  // Each failure message prints the name in UTF-8, so the Chinese names stay readable in the log.
  for (const auto& c : cases) {
    const auto result = safeItemPath(c.name);
    if (c.expected == nullptr) {
      EXPECT_FALSE(result.has_value()) << platform::fromWide(platform::CodePage::Utf8, c.name);
    } else {
      ASSERT_TRUE(result.has_value()) << platform::fromWide(platform::CodePage::Utf8, c.name);
      EXPECT_EQ(*result, c.expected);
    }
  }
  // The file functions stop at a NUL: "..\0x" would name the parent folder.
  for (const std::wstring& name : {std::wstring(L"..\0x", 4), std::wstring(L"a/\0", 3), std::wstring(L"a\0", 2)})
    EXPECT_FALSE(safeItemPath(name).has_value()) << name.size();
}

class ExtractorTest : public ::testing::Test {
 protected:
  // Every test in the fixture needs the module, and an ASSERT in SetUp stops the test before its
  // body runs if loading fails.
  void SetUp() override { ASSERT_TRUE(library_.load(test::modulePath()).ok()); }

  // Extracts into the temp folder's "out", recording every callback.
  Status extract(const char* archive) {
    // Each call makes a fresh Extractor, but the recording vectors belong to the fixture, so
    // several calls in one test add to the same records.
    Extractor extractor(library_);
    extractor.setTotalCallback([this](std::uint64_t total) {
      threads_.push_back(std::this_thread::get_id());
      totals_.push_back(total);
    });
    extractor.setProgressCallback([this](std::uint64_t done) {
      threads_.push_back(std::this_thread::get_id());
      progress_.push_back(done);
    });
    extractor.setFileCallback([this](const std::wstring& name) {
      threads_.push_back(std::this_thread::get_id());
      files_.push_back(name);
    });
    return extractor.extract(archivePath(archive), widePath(out()));
  }

  fs::path out() const { return temp_.path() / "out"; }

  SevenZipLibrary library_;
  test::TempFolder temp_;
  std::vector<std::thread::id> threads_;
  std::vector<std::uint64_t> totals_;
  std::vector<std::uint64_t> progress_;
  std::vector<std::wstring> files_;
};

TEST_F(ExtractorTest, UnpacksTheWholeTreeAndReportsOnTheCallingThread) {
  test::DebugCapture debug;
  const Status status = extract("tree.7z");
  ASSERT_TRUE(status.ok()) << status.error;

  // Nested and empty folders, empty files and Chinese names come out as packed.
  EXPECT_EQ(snapshot(out()), snapshot(archivesFolder() / "tree"));

  // The expected total is the sum of the regular file sizes in the source tree, so folders and
  // empty files add nothing; the total callback must fire exactly once with that value.
  std::uint64_t totalBytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(archivesFolder() / "tree"))
    if (entry.is_regular_file()) totalBytes += entry.file_size();
  ASSERT_EQ(totals_, std::vector<std::uint64_t>{totalBytes});
  ASSERT_FALSE(progress_.empty());
  // Progress is cumulative: it never decreases and ends at the total.
  EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
  EXPECT_EQ(progress_.back(), totalBytes);

  // Callback order is not asserted, so the names are sorted. Backslashes become slashes so the
  // expected names can be written in one form.
  std::sort(files_.begin(), files_.end());
  const std::vector<std::wstring> expectedFiles = {L"bin/numbers.txt", L"bin/plugins/deep/plugin.dat", L"config.ini",
                                                   L"empty.txt", L"游戏数据/存档/一.sav", L"游戏数据/说明.txt"};
  std::vector<std::wstring> normalized;
  for (auto name : files_) {
    std::replace(name.begin(), name.end(), L'\\', L'/');
    normalized.push_back(name);
  }
  EXPECT_EQ(normalized, expectedFiles);

  // Every recorded callback must have run on the thread that called extract.
  for (const auto& id : threads_) EXPECT_EQ(id, std::this_thread::get_id());
  const auto wide = debug.wideLines();
  // The debug output must carry the archive path as one whole line.
  EXPECT_NE(std::find(wide.begin(), wide.end(), archivePath("tree.7z")), wide.end());
}

TEST_F(ExtractorTest, UnpacksAnExecutableThroughTheBcj2Filter) {
  const Status status = extract("bcj2.7z");
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(snapshot(out()), snapshot(archivesFolder() / "exe"));
}

// A module built wrong (a codec's sources mixed up with another's) still
// loads and opens archives; only the archives of that codec come out wrong.
TEST_F(ExtractorTest, UnpacksThroughEveryCoderAndFilterTheModuleCarries) {
  const auto expected = snapshot(archivesFolder() / "methods" / "files");
  for (const char* method :
       {"copy", "lzma", "ppmd", "bzip2", "deflate", "delta", "bcj", "arm64", "arm", "armt", "ppc", "sparc", "ia64"}) {
    // The output is cleared before each method, so a file left by an earlier archive cannot hide
    // one missing from this one.
    fs::remove_all(out());
    const Status status = extract(("methods/" + std::string(method) + ".7z").c_str());
    ASSERT_TRUE(status.ok()) << method << ": " << status.error;
    EXPECT_EQ(snapshot(out()), expected) << method;
  }
}

TEST_F(ExtractorTest, ReplacesPackedFilesOfAnExistingInstallationAndKeepsTheRest) {
  fs::create_directories(out() / "bin");
  // The old configuration is longer than the packed one, so the snapshot differs unless the
  // replaced file is truncated rather than written over in place.
  test::writeBytes(out() / "config.ini", "old configuration, much longer than the new one\n");
  test::writeBytes(out() / "bin" / "numbers.txt", "old");
  // Read-only files of the old installation are replaced all the same.
  fs::permissions(out() / "bin" / "numbers.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Files and folders that are not in the archive must survive; the expected snapshot below adds
  // them.
  test::writeBytes(out() / "user.cfg", "mine");
  fs::create_directories(out() / "screenshots");

  const Status status = extract("tree.7z");
  ASSERT_TRUE(status.ok()) << status.error;

  auto expected = snapshot(archivesFolder() / "tree");
  expected["user.cfg"] = "mine";
  expected["screenshots"] = "<folder>";
  EXPECT_EQ(snapshot(out()), expected);
}

TEST_F(ExtractorTest, AnArchiveOfEmptyItemsCreatesThemWithATotalOfZero) {
  const Status status = extract("empties.7z");
  ASSERT_TRUE(status.ok()) << status.error;
  EXPECT_EQ(snapshot(out()), snapshot(archivesFolder() / "empties"));
  // Each total reported for empty items must be zero.
  for (const auto total : totals_) EXPECT_EQ(total, 0u);
}

TEST_F(ExtractorTest, FailuresAreReportedAsTexts) {
  // The expected texts embed the archive path in the ANSI code page, as the extractor's error
  // texts give it.
  const std::string zipPath = platform::fromWide(platform::CodePage::Ansi, archivePath("zip-renamed.7z"));
  const std::string truncatedPath = platform::fromWide(platform::CodePage::Ansi, archivePath("truncated.7z"));
  const std::string missingPath = platform::fromWide(platform::CodePage::Ansi, archivePath("missing.7z"));
  const struct {
    const char* archive;
    std::string error;
    Status::Cause cause = Status::Cause::Archive;
  } cases[] = {
      {"zip-renamed.7z", "Cannot open archive file '" + zipPath + "'"},
      {"truncated.7z", "Cannot open archive file '" + truncatedPath + "'"},
      {"missing.7z", "Cannot open archive file '" + missingPath + "'"},
      // No password handler: the encrypted item cannot be decoded, by any copy.
      {"password.7z", "Unsupported Method", Status::Cause::Unsupported},
      {"corrupt.7z", "CRC Failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    // The output is cleared so the config.ini check below reflects only this case's archive.
    fs::remove_all(out());
    const Status status = extract(c.archive);
    EXPECT_EQ(status.error, c.error);
    EXPECT_EQ(status.cause, c.cause);
    // A file that failed its check is not left behind.
    EXPECT_FALSE(fs::exists(out() / "config.ini"));
  }
}

// What an extraction asks of the volume, from the header alone: every
// unpacked byte into an empty folder, only what grows over an installation.
// An archive that is there but cannot be read (here a folder: it opens, and
// every read fails) is the disk's failure, with the system's reason: the
// archive is not in question and must not be fetched again.
TEST_F(ExtractorTest, AnArchiveThatCannotBeReadIsTheDisksFailure) {
  // A folder that fopen cannot open leaves no way to build an archive that opens but cannot be
  // read, so the test is skipped there.
  std::FILE* folder = std::fopen(temp_.path().string().c_str(), "rb");
  if (!folder) GTEST_SKIP() << "folders cannot be opened as files here";
  std::fclose(folder);
  const fs::path unreadable = temp_.path() / "unreadable.7z";
  fs::create_directories(unreadable);
  const Status status = Extractor(library_).extract(widePath(unreadable), widePath(out()));
  EXPECT_EQ(status.error, "Cannot read archive file");
  EXPECT_EQ(status.cause, Status::Cause::Storage);
  // The reason must be the system's text for EISDIR, the error a read of a folder gives.
  EXPECT_EQ(status.reason, std::strerror(EISDIR));
}

TEST_F(ExtractorTest, MeasuresWhatTheOutputFolderMustTake) {
  std::uint64_t treeBytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(archivesFolder() / "tree"))
    if (entry.is_regular_file()) treeBytes += entry.file_size();
  Extractor extractor(library_);
  Extractor::Footprint footprint;
  // Into a folder that does not exist yet, growth equals every unpacked byte, and measuring
  // creates nothing.
  ASSERT_TRUE(extractor.measure(archivePath("tree.7z"), widePath(out()), footprint).ok());
  EXPECT_EQ(footprint.unpacked, treeBytes);
  EXPECT_EQ(footprint.growth, treeBytes);
  EXPECT_FALSE(fs::exists(out())) << "nothing is written";

  ASSERT_TRUE(extract("tree.7z").ok());
  const std::uint64_t numbers = fs::file_size(out() / "bin" / "numbers.txt");
  // If numbers.txt unpacks to N bytes and the existing copy holds 1000, growth is N - 1000,
  // because every other file already has its full size.
  fs::resize_file(out() / "bin" / "numbers.txt", 1000);  // an older, shorter copy
  ASSERT_TRUE(extractor.measure(archivePath("tree.7z"), widePath(out()), footprint).ok());
  EXPECT_EQ(footprint.unpacked, treeBytes);
  EXPECT_EQ(footprint.growth, numbers - 1000);

  // A broken archive fails measure with the same opening text that extract gives.
  const Status broken = extractor.measure(archivePath("truncated.7z"), widePath(out()), footprint);
  EXPECT_EQ(broken.error.rfind("Cannot open archive file", 0), 0u) << broken.error;
}

TEST_F(ExtractorTest, RefusesArchivesWithItemsOutsideTheOutputFolder) {
  // The output folder is nested so that "../evil.txt" stays inside the temp folder.
  const fs::path nestedOut = temp_.path() / "install" / "game";
  for (const char* archive : {"traversal-relative.7z", "traversal-absolute.7z"}) {
    SCOPED_TRACE(archive);
    Extractor extractor(library_);
    const Status status = extractor.extract(archivePath(archive), widePath(nestedOut));
    EXPECT_NE(status.error.find("Refused archive item outside the output folder"), std::string::npos) << status.error;
    EXPECT_NE(status.error.find("evil.txt"), std::string::npos) << status.error;
    // Nothing at all is written, not even the harmless item.
    EXPECT_FALSE(fs::exists(temp_.path() / "install" / "evil.txt"));
    // The whole archive is refused before anything is written, so even the harmless items are
    // absent.
    EXPECT_FALSE(fs::exists(nestedOut / "good.txt"));
    EXPECT_FALSE(fs::exists(nestedOut / "inner" / "good.txt"));
  }
}

// Each case checks that the error text carries the platform's code, and that a failed load leaves
// the library not loaded.
TEST(SevenZipLibraryTest, LoadFailuresCarryTheSystemErrorCode) {
#ifdef _WIN32
  const int missingCode = 126;     // ERROR_MOD_NOT_FOUND
  const int brokenCode = 193;      // ERROR_BAD_EXE_FORMAT
  const int noEntryCode = 127;     // ERROR_PROC_NOT_FOUND
#else
  const int missingCode = 2;       // ENOENT
  const int brokenCode = 8;        // ENOEXEC
  const int noEntryCode = 38;      // ENOSYS
#endif
  test::TempFolder temp;
  // The file begins with the "MZ" executable signature but is not a loadable module, which gives
  // the bad-format code rather than the not-found one.
  const fs::path broken = temp.path() / "ob7zxa.dll";
  test::writeBytes(broken, "MZ but not a library");

  const struct {
    std::wstring path;
    std::string error;
  } cases[] = {
      {widePath(temp.path() / "absent.dll"), "Cannot load 7-zip library (error " + std::to_string(missingCode) + ")"},
      {widePath(broken), "Cannot load 7-zip library (error " + std::to_string(brokenCode) + ")"},
      {widePath(fs::path(VYRN_TEST_NO_ENTRY_LIBRARY)),
       "Cannot get CreateObject (error " + std::to_string(noEntryCode) + ")"},
  };
  for (const auto& c : cases) {
    SevenZipLibrary library;
    EXPECT_EQ(library.load(c.path).error, c.error);
    EXPECT_FALSE(library.loaded());
  }
}

}  // namespace
}  // namespace vyrn::archive
