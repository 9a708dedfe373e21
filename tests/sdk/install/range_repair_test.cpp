// Repair by range against nginx: only the header and the solid blocks that
// hold the damaged files are fetched, counted on our side and in nginx's
// log; a server without ranges and a package of another version are refused
// before anything is written; the file list read over ranges.
//
// v1.7z (make_repair_packages.sh), 16 MiB: Game.exe and eight data files of
// 2 MiB of incompressible bytes in five solid blocks: block 0 Game.exe and
// part1 (2097302 bytes packed), block 1 part2 and part3, block 2 part4 and
// part5, block 3 part6 and part7 (each 4194566 bytes packed), block 4 part8
// (2097285 bytes).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/extractor.h"
#include "archive_test_util.h"
#include "sdk/install/download_peers.h"
#include "sdk/install/block_repair.h"
#include "sdk/install/ranged_source.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using vyrn::archive::Extractor;
using vyrn::archive::FileItem;
using vyrn::sdk::BlockRepair;
using vyrn::test::Nginx;
using vyrn::test::widePath;
namespace fs = std::filesystem;

constexpr std::uint64_t kPairBlockBytes = 4194566;  // packed bytes of blocks 1 to 3

fs::path repairFolder() { return fs::path(VYRN_TEST_REPAIR_FOLDER); }

vyrn::sdk::RangedSource::Settings sourceFor(const std::string& path) {
  vyrn::sdk::RangedSource::Settings settings;
  settings.url = Nginx::http(path);
  return settings;
}

struct LoggedRequest {
  std::string line;
  std::int64_t body = 0;
  std::int64_t all = 0;  // headers included
};

std::vector<LoggedRequest> repairLog() {
  std::istringstream log(vyrn::test::httpGet(Nginx::http("/_log/repair.log")));
  std::vector<LoggedRequest> lines;
  for (std::string line; std::getline(log, line);) {
    LoggedRequest request{line};
    const auto body = line.rfind(" body="), all = line.rfind(" all=");
    if (body == std::string::npos || all == std::string::npos) continue;
    request.body = std::stoll(line.substr(body + 6));
    request.all = std::stoll(line.substr(all + 5));
    lines.push_back(request);
  }
  return lines;
}

// The log lines of requests made after `before` lines, once nginx has
// written `count` of them (it logs a request after answering it).
std::vector<LoggedRequest> newRequests(std::size_t before, std::size_t count) {
  std::vector<LoggedRequest> lines;
  for (int i = 0; i < 100; ++i) {
    lines = repairLog();
    if (lines.size() >= before + count) break;
    std::this_thread::sleep_for(50ms);
  }
  return std::vector<LoggedRequest>(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())),
                                    lines.end());
}

class RangeRepairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.load(vyrn::test::modulePath()).ok());
    // The installed game: the whole package, extracted from a local copy.
    const Extractor extractor(library_);
    ASSERT_TRUE(extractor.extract(widePath(repairFolder() / "v1.7z"), widePath(game())).ok());
    Extractor::Contents contents;
    ASSERT_TRUE(extractor.list(widePath(repairFolder() / "v1.7z"), contents).ok());
    for (const auto& item : contents.items)
      if (!item.isFolder) kept_.push_back({item.relative, item.size, item.crc});
    blocks_ = contents.blocks;
  }

  fs::path game() const { return folder_.path() / "game"; }
  BlockRepair::Settings settings(const std::string& path) const {
    BlockRepair::Settings settings;
    settings.url = Nginx::http(path);
    settings.libraryPath = vyrn::test::modulePath();
    settings.packageSize = static_cast<std::int64_t>(fs::file_size(repairFolder() / "v1.7z"));
    return settings;
  }
  void damage() {
    fs::remove(game() / "data" / "part3.pak");
    fs::resize_file(game() / "data" / "part6.pak", 1000);
  }
  bool damaged() const {
    return !fs::exists(game() / "data" / "part3.pak") && fs::file_size(game() / "data" / "part6.pak") == 1000;
  }

  vyrn::archive::SevenZipLibrary library_;
  vyrn::test::TempFolder folder_;
  std::vector<FileItem> kept_;
  std::vector<vyrn::archive::ByteSpan> blocks_;
};

TEST_F(RangeRepairTest, RestoresDamagedFilesFetchingOnlyTheHeaderAndTheirBlocks) {
  // The block layout the bound below rests on, as the header tells it.
  ASSERT_EQ(blocks_.size(), 5u);
  EXPECT_EQ(blocks_[0].begin, 32u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(blocks_[i].end - blocks_[i].begin, kPairBlockBytes) << i;
  const std::uint64_t packageSize = fs::file_size(repairFolder() / "v1.7z");
  const std::uint64_t header = 32 + (packageSize - blocks_.back().end);

  damage();
  vyrn::test::DebugCapture debug;
  const std::size_t before = repairLog().size();
  BlockRepair repair(settings("/repair/v1.7z"));
  const BlockRepair::Result result = repair.run(kept_, {L"data\\part3.pak", L"data\\part6.pak"}, widePath(game()));
  ASSERT_EQ(result.outcome, BlockRepair::Outcome::Done) << result.error;
  EXPECT_EQ(result.packageSize, static_cast<std::int64_t>(packageSize));

  // Both files exactly; the rest untouched.
  EXPECT_EQ(vyrn::test::snapshot(game()), vyrn::test::snapshot(repairFolder() / "files"));

  // The header, block 1 (part3, its second file) and block 3 (part6, its
  // first: the module stops reading once part6 is whole), and nothing more.
  const std::uint64_t bound = header + 2 * kPairBlockBytes;
  const auto logged = newRequests(before, static_cast<std::size_t>(result.requests));
  ASSERT_EQ(logged.size(), static_cast<std::size_t>(result.requests));
  std::int64_t body = 0, all = 0;
  for (const auto& request : logged) {
    EXPECT_NE(request.line.find(" status=206 "), std::string::npos) << request.line;
    body += request.body;
    all += request.all;
  }
  EXPECT_LE(body, static_cast<std::int64_t>(bound));
  EXPECT_GE(body, static_cast<std::int64_t>(kPairBlockBytes + (2 << 20)));
  EXPECT_EQ(result.bytesFetched, all);
  // A piece is at most 1 MiB: two blocks of 4 MiB take ten requests, the header a few.
  EXPECT_LE(result.requests, 15);

  const auto lines = debug.narrowLines();
  const std::string told = "按需修复了2个文件（data\\part3.pak、data\\part6.pak），下载了" +
                           std::to_string(result.bytesFetched) + "字节，安装包共" + std::to_string(packageSize) + "字节";
  EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end());
}

TEST_F(RangeRepairTest, RefusesWithoutRangesOrForAnotherVersionBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::string path;
    std::int64_t packageSize;  // -1: the list alone decides
    BlockRepair::Outcome outcome;
  };
  const std::int64_t v1Size = static_cast<std::int64_t>(fs::file_size(repairFolder() / "v1.7z"));
  const std::vector<Case> cases = {
      {"server without ranges", "/noranges/v1.7z", v1Size, BlockRepair::Outcome::NoRanges},
      {"same size, another file list", "/repair/v2.7z", -1, BlockRepair::Outcome::OtherVersion},
      {"another size", "/repair/v1.7z", v1Size + 1, BlockRepair::Outcome::OtherVersion},
  };
  damage();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockRepair::Settings repairSettings = settings(c.path);
    repairSettings.packageSize = c.packageSize;
    const BlockRepair::Result result =
        BlockRepair(repairSettings).run(kept_, {L"data\\part3.pak", L"data\\part6.pak"}, widePath(game()));
    EXPECT_EQ(result.outcome, c.outcome) << result.error;
    EXPECT_FALSE(result.repaired());
    EXPECT_TRUE(result.files.empty());
    EXPECT_TRUE(damaged());
    // At most the first buffers of a refused whole-file answer, and the header: never the package.
    EXPECT_LT(result.bytesFetched, 1 << 20);
  }
}

TEST_F(RangeRepairTest, OverTlsOnlyWithATrustedCertificate) {
  damage();
  BlockRepair::Settings repairSettings = settings("");
  repairSettings.url = Nginx::https("localhost", "/repair/v1.7z");
  const std::vector<std::wstring> damagedFiles = {L"data\\part3.pak", L"data\\part6.pak"};
  // nginx's certificate is self-signed: not trusted by the system's store
  // (Wine's TLS does not check certificates: natively only).
#ifndef _WIN32
  const BlockRepair::Result untrusted = BlockRepair(repairSettings).run(kept_, damagedFiles, widePath(game()));
  EXPECT_EQ(untrusted.outcome, BlockRepair::Outcome::Failed);
  EXPECT_TRUE(damaged());
#endif

  repairSettings.caBundlePath = Nginx::certificateFile();
  const BlockRepair::Result trusted = BlockRepair(repairSettings).run(kept_, damagedFiles, widePath(game()));
  ASSERT_EQ(trusted.outcome, BlockRepair::Outcome::Done) << trusted.error;
  EXPECT_EQ(vyrn::test::snapshot(game()), vyrn::test::snapshot(repairFolder() / "files"));
}

TEST_F(RangeRepairTest, ANameNotInThePackageFailsWithoutWriting) {
  damage();
  const BlockRepair::Result result =
      BlockRepair(settings("/repair/v1.7z")).run(kept_, {L"data\\part3.pak", L"data\\missing.pak"}, widePath(game()));
  EXPECT_EQ(result.outcome, BlockRepair::Outcome::Failed);
  EXPECT_TRUE(damaged());
}

TEST(RangedSourceTest, RefusesBytesOfAPackageReplacedAfterItWasOpened) {
  // Same size, one byte changed, another modification time: another ETag.
  const fs::path served = repairFolder() / "swap.7z";
  fs::copy_file(repairFolder() / "v1.7z", served, fs::copy_options::overwrite_existing);
  vyrn::sdk::RangedSource source(sourceFor("/repair/swap.7z"));
  ASSERT_EQ(source.open(), vyrn::sdk::RangedSource::Opened::Ready);
  char bytes[16];
  std::uint32_t got = 0;
  ASSERT_TRUE(source.read(1 << 20, bytes, sizeof bytes, got));

  std::string changed = vyrn::test::readBytes(served);
  changed[3 << 20] ^= 0x55;
  const auto modified = fs::last_write_time(served);
  vyrn::test::writeBytes(served, changed);
  fs::last_write_time(served, modified + 10s);
  EXPECT_FALSE(source.read(3 << 20, bytes, sizeof bytes, got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(source.error(), "服务器上的安装包已更换");
}

TEST(RangedListTest, ReadsEmptyFoldersChineseNamesAndAnEmptyFileFromTheHeader) {
  vyrn::archive::SevenZipLibrary library;
  ASSERT_TRUE(library.load(vyrn::test::modulePath()).ok());
  const Extractor extractor(library);
  vyrn::sdk::RangedSource source(sourceFor("/repair/tree.7z"));
  ASSERT_EQ(source.open(), vyrn::sdk::RangedSource::Opened::Ready);
  Extractor::Contents remote, local;
  ASSERT_TRUE(extractor.list(source, remote).ok());
  ASSERT_TRUE(extractor.list(widePath(repairFolder() / "tree.7z"), local).ok());

  struct Expected {
    std::wstring relative;
    bool isFolder;
    std::uint64_t size;
    bool hasCrc;
  };
  const std::vector<Expected> expected = {
      {L"empty_folder", true, 0, false},
      {L"游戏数据", true, 0, false},
      {L"游戏数据\\存档", true, 0, false},
      {L"游戏数据\\存档\\空的", true, 0, false},
      {L"empty.txt", false, 0, false},
      {L"游戏数据\\存档\\一.sav", false, 5, true},
      {L"游戏数据\\说明.txt", false, 13, true},
  };
  for (const auto* contents : {&remote, &local}) {
    ASSERT_EQ(contents->items.size(), expected.size());
    for (const auto& want : expected) {
      const auto found = std::find_if(contents->items.begin(), contents->items.end(),
                                      [&](const auto& item) { return item.relative == want.relative; });
      ASSERT_NE(found, contents->items.end());
      EXPECT_EQ(found->isFolder, want.isFolder);
      EXPECT_EQ(found->size, want.size);
      EXPECT_EQ(found->crc.has_value(), want.hasCrc);
      EXPECT_EQ(found->block.has_value(), want.hasCrc);
    }
  }
  for (std::size_t i = 0; i < remote.items.size(); ++i) EXPECT_EQ(remote.items[i].crc, local.items[i].crc);
  // Only the header: the first 32 bytes and the file's tail.
  EXPECT_LE(source.bodyBytes(), static_cast<std::int64_t>(source.size()));
  EXPECT_LE(source.requests(), 3);
}

}  // namespace
