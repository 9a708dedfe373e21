// What makes an install all or nothing at the file level: every file written
// aside, flushed, then renamed into place, the last item only once all others
// are; a cancel or a late failure leaves no file cut short; and the package's
// file list, read back and compared with the folder.

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "archive/extractor.h"
#include "archive/library.h"
#include "archive_test_util.h"
#include "platform/files.h"
#include "sdk/install/file_list.h"
#include "sdk/install/game_check.h"
#include "sdk/install/install_journal.h"
#include "support/temp_folder.h"

namespace vyrn::archive {
namespace {

using test::archivePath;
using test::archivesFolder;
using test::snapshot;
using test::widePath;
namespace fs = std::filesystem;

// The file events of the platform layer, in order.
std::mutex gEventsMutex;
std::vector<std::pair<std::string, std::wstring>> gEvents;
void recordEvent(const char* what, const std::wstring& path) {
  std::lock_guard<std::mutex> lock(gEventsMutex);
  gEvents.emplace_back(what, path);
}

class WholeInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.load(test::modulePath()).ok());
    gEvents.clear();
  }
  void TearDown() override { platform::setFileEventRecorderForTests(nullptr); }
  fs::path out() const { return temp_.path() / "out"; }
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(out()))
      if (entry.path().extension() == ".vyrn-new") names.push_back(entry.path().string());
    return names;
  }

  SevenZipLibrary library_;
  test::TempFolder temp_;
};

// A power cut must never find a renamed file whose bytes are not on the disk:
// each file's flush comes before its rename, and the last item is renamed
// after every other file is in place. The list is heard before any write.
TEST_F(WholeInstall, EachFileIsFlushedBeforeItReplacesItsNameAndTheLastItemGoesLast) {
  Extractor extractor(library_);
  std::vector<FileItem> listed;
  extractor.setListCallback([&](const std::vector<FileItem>& files) {
    listed = files;
    recordEvent("list", L"");
    return true;
  });
  extractor.setLastItem(L"CONFIG.INI");
  platform::setFileEventRecorderForTests(recordEvent);
  ASSERT_TRUE(extractor.extract(archivePath("tree.7z"), widePath(out())).ok());
  platform::setFileEventRecorderForTests(nullptr);
  EXPECT_EQ(snapshot(out()), snapshot(archivesFolder() / "tree"));
  EXPECT_TRUE(leftovers().empty());

  ASSERT_FALSE(gEvents.empty());
  EXPECT_EQ(gEvents.front().first, "list");
  EXPECT_EQ(listed.size(), 6u);
  std::vector<std::wstring> replaced;
  for (std::size_t i = 0; i < gEvents.size(); ++i) {
    if (gEvents[i].first != "replace") continue;
    const std::wstring& target = gEvents[i].second;
    replaced.push_back(target);
    // The flush of this file's staging copy came earlier.
    const auto flushed = std::find(gEvents.begin(), gEvents.begin() + i,
                                   std::make_pair(std::string("flush"), stagingPath(target)));
    EXPECT_NE(flushed, gEvents.begin() + i) << platform::fromWide(platform::CodePage::Utf8, target);
  }
  ASSERT_EQ(replaced.size(), 6u);
  EXPECT_EQ(replaced.back(), widePath(out()) + L"\\config.ini");
}

// Game.exe first in the archive, a CRC failure in a later file: the new
// Game.exe never reaches its place (the old one stays), the file that failed
// is gone and no staging file is left.
TEST_F(WholeInstall, ALateCrcFailureNeverPutsTheLastItemInPlace) {
  fs::create_directories(out());
  test::writeBytes(out() / "Game.exe", "old game");
  Extractor extractor(library_);
  extractor.setLastItem(L"Game.exe");
  const Status status = extractor.extract(archivePath("late-crc.7z"), widePath(out()));
  EXPECT_EQ(status.error, "CRC Failed");
  EXPECT_EQ(test::readBytes(out() / "Game.exe"), "old game");
  EXPECT_FALSE(fs::exists(out() / "data.bin"));
  EXPECT_TRUE(leftovers().empty());
}

// A cancel (the window closed) stops at the next step: files finished stay
// whole, the one being written goes, nothing is left under a staging name.
TEST_F(WholeInstall, ACancelStopsCleanlyBetweenFiles) {
  std::atomic<bool> cancel{false};
  Extractor extractor(library_);
  extractor.setCancelFlag(&cancel);
  extractor.setLastItem(L"bin\\numbers.txt");
  extractor.setFileCallback([&](const std::wstring&) { cancel = true; });
  const Status status = extractor.extract(archivePath("tree.7z"), widePath(out()));
  EXPECT_EQ(status.cause, Status::Cause::Cancelled);
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(fs::exists(out() / "bin" / "numbers.txt"));
  const auto expected = snapshot(archivesFolder() / "tree");
  for (const auto& [name, content] : snapshot(out())) {
    ASSERT_EQ(expected.count(name), 1u) << name;
    EXPECT_EQ(content, expected.at(name)) << name;
  }
}

std::uint32_t crcOf(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The list of a package with empty folders, Chinese names and a 0-byte file:
// every file and no folder, sizes and CRC32s as the files have them, kept
// whole through a write and a read; a list cut short is no list.
TEST_F(WholeInstall, TheFileListHoldsEveryFileOfTheHeaderAndReadsBackWhole) {
  std::vector<FileItem> files;
  ASSERT_TRUE(Extractor(library_).listFiles(archivePath("tree.7z"), files).ok());
  std::map<std::string, std::string> expected;
  for (const auto& [name, content] : snapshot(archivesFolder() / "tree"))
    if (content != "<folder>") expected[name] = content;
  ASSERT_EQ(files.size(), expected.size());
  for (const FileItem& file : files) {
    std::wstring generic = file.relative;
    std::replace(generic.begin(), generic.end(), L'\\', L'/');
    const std::string name = platform::fromWide(platform::CodePage::Utf8, generic);
    ASSERT_EQ(expected.count(name), 1u) << name;
    EXPECT_EQ(file.size, expected[name].size()) << name;
    if (!expected[name].empty()) {
      ASSERT_TRUE(file.crc.has_value()) << name;
      EXPECT_EQ(*file.crc, crcOf(expected[name])) << name;
    }
  }

  sdk::FileList list;
  list.package = {"https://cdn.example/vyrn.7z", 1234, "\"etag\"", {}};
  list.files = files;
  const std::wstring path = sdk::FileList::pathIn(widePath(temp_.path()));
  ASSERT_TRUE(list.write(path));
  const auto read = sdk::FileList::read(path);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->package, list.package);
  ASSERT_EQ(read->files.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(read->files[i].relative, files[i].relative);
    EXPECT_EQ(read->files[i].size, files[i].size);
    EXPECT_EQ(read->files[i].crc, files[i].crc);
  }
  const fs::path listFile = temp_.path() / "vyrn.files";
  fs::resize_file(listFile, fs::file_size(listFile) - 5);
  EXPECT_FALSE(sdk::FileList::read(path).has_value());
}

// The quick check sees a deleted and a cut-short file; only the full check
// sees a byte changed within the same size.
TEST_F(WholeInstall, TheQuickCheckSeesSizesTheFullCheckSeesBytes) {
  ASSERT_TRUE(Extractor(library_).extract(archivePath("tree.7z"), widePath(out())).ok());
  sdk::FileList list;
  ASSERT_TRUE(Extractor(library_).listFiles(archivePath("tree.7z"), list.files).ok());
  const sdk::GameCheck check(list, widePath(out()));
  EXPECT_TRUE(check.quick().empty());
  EXPECT_TRUE(check.full(nullptr).empty());

  fs::remove(out() / "config.ini");
  fs::resize_file(out() / "bin" / "numbers.txt", 100);
  std::string plugin = test::readBytes(out() / "bin" / "plugins" / "deep" / "plugin.dat");
  plugin[0] ^= 1;
  test::writeBytes(out() / "bin" / "plugins" / "deep" / "plugin.dat", plugin);

  auto sorted = [](std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(sorted(check.quick()), (std::vector<std::wstring>{L"bin\\numbers.txt", L"config.ini"}));
  std::vector<double> shares;
  EXPECT_EQ(sorted(check.full([&](double share) { shares.push_back(share); })),
            (std::vector<std::wstring>{L"bin\\numbers.txt", L"bin\\plugins\\deep\\plugin.dat", L"config.ini"}));
  ASSERT_FALSE(shares.empty());
  EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
  EXPECT_DOUBLE_EQ(shares.back(), 1.0);
}

// The journal names the package while it exists, is a mark without one for
// an archive that had no record, and goes at its clear.
TEST(InstallJournal, NamesThePackageUntilCleared) {
  test::TempFolder temp;
  const sdk::InstallJournal journal(widePath(temp.path()));
  EXPECT_FALSE(journal.exists());
  const sdk::RemoteFile package{"https://cdn.example/vyrn.7z", 1234, "\"etag\"", {}};
  ASSERT_TRUE(journal.begin(package));
  EXPECT_TRUE(fs::exists(temp.path() / "vyrn.install"));
  ASSERT_TRUE(journal.package().has_value());
  EXPECT_EQ(*journal.package(), package);
  ASSERT_TRUE(journal.clear());
  EXPECT_FALSE(journal.exists());

  ASSERT_TRUE(journal.begin(std::nullopt));
  EXPECT_TRUE(journal.exists());
  EXPECT_FALSE(journal.package().has_value());
  EXPECT_TRUE(journal.clear());
}

}  // namespace
}  // namespace vyrn::archive
