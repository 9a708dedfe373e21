// The local file of a download and what lies beside it, without a server:
// which stored bytes are resumed and which are started over, and a side file
// that cannot be written out for want of space is kept, not called damaged.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "sdk/install/download_peers.h"
#include "sdk/install/partial_download.h"
#include "sdk/install/remote_file.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/temp_folder.h"

namespace {

using vyrn::sdk::PartialDownload;
using vyrn::sdk::RemoteFile;
using vyrn::sdk::SideFile;
using vyrn::sdk::SourceRecord;
using vyrn::test::patternBytes;

const RemoteFile kRemote{"http://127.0.0.1/package.7z", 1000, "\"5f1c-3e8\"", "\"5f1c-3e8\""};

class PartialDownloadTest : public ::testing::Test {
 protected:
  std::string localPath() const { return folder_.narrow() + "\\package.cache"; }
  std::filesystem::path native(const char* suffix = "") const { return vyrn::test::fsPath(localPath() + suffix); }

  vyrn::test::TempFolder folder_;
  vyrn::test::DebugCapture debug_;
};

TEST_F(PartialDownloadTest, StoredBytesAreResumedOnlyForTheFileTheyCameFrom) {
  struct Case {
    const char* what;
    std::optional<RemoteFile> recorded;  // none: no record at all
    std::string recordText;              // written as the record when not empty
    std::int64_t local;
    std::int64_t resumedFrom;
    std::string line;
  };
  RemoteFile otherAddress = kRemote;
  otherAddress.url = "http://127.0.0.1/update.7z";
  RemoteFile otherSize = kRemote;
  otherSize.size = 2000;
  RemoteFile otherVersion = kRemote;
  otherVersion.validator = "\"5f1d-3e8\"";
  RemoteFile noValidator = kRemote;
  noValidator.validator.clear();
  // A CDN's signed link: the query changes at every package query, the file does not.
  RemoteFile signedBefore = kRemote;
  signedBefore.url += "?auth_key=1797240000-0-0-5a7f3c";
  // Signed in its path: every part of the address but the file's name changes.
  RemoteFile pathSigned = kRemote;
  pathSigned.url = "http://127.0.0.1/1797240000/5a7f3c/package.7z";
  RemoteFile otherAddressSigned = otherAddress;
  otherAddressSigned.url += "?auth_key=1797240000-0-0-5a7f3c";
  const std::vector<Case> cases = {
      {"the same file", kRemote, "", 400, 400, ""},
      {"the same file, its link signed anew", signedBefore, "", 400, 400, ""},
      {"the same file, signed anew in its path", pathSigned, "", 400, 400, ""},
      {"another path, signed", otherAddressSigned, "", 400, 0, "本地文件来自另一下载地址，从头下载"},
      {"no record (an earlier launcher)", std::nullopt, "", 400, 400, "本地文件没有来源记录，按原文件续传"},
      {"a record that cannot be read", std::nullopt, "VYRN-SOURCE 1\nhttp://127.0.0.1/package.7z\n", 400, 400,
       "本地文件没有来源记录，按原文件续传"},
      {"another address", otherAddress, "", 400, 0, "本地文件来自另一下载地址，从头下载"},
      {"another size", otherSize, "", 400, 0, "服务器文件大小已变化，从头下载"},
      {"another version", otherVersion, "", 400, 0, "服务器文件已更换（ETag/Last-Modified不同），从头下载"},
      {"recorded without a validator, now with one", noValidator, "", 400, 0,
       "服务器文件已更换（ETag/Last-Modified不同），从头下载"},
      {"longer than the file", kRemote, "", 1200, 0, "本地文件比服务器文件大，从头下载"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    debug_.clear();
    for (const char* suffix : {"", ".parts", ".source"}) std::filesystem::remove(native(suffix));
    vyrn::test::writeBytes(native(), patternBytes(0, c.local));
    if (c.recorded) {
      ASSERT_TRUE(SourceRecord::write(native(".source").wstring(), *c.recorded));
    }
    if (!c.recordText.empty()) vyrn::test::writeBytes(native(".source"), c.recordText);

    PartialDownload local;
    ASSERT_EQ(local.open(localPath(), kRemote), PartialDownload::Opened::Ready);
    EXPECT_EQ(local.prefix(), c.resumedFrom);
    ASSERT_TRUE(local.close());
    EXPECT_EQ(vyrn::test::readBytes(native()), patternBytes(0, c.resumedFrom));
    if (!c.line.empty()) {
      EXPECT_TRUE(debug_.hasLine(c.line)) << c.line;
    }
    // From now on the record names the file the local bytes belong to.
    EXPECT_EQ(SourceRecord::read(native(".source").wstring()), std::optional<RemoteFile>(kRemote));
  }
}

// A disk whose flush takes long (a hard disk with a second's bytes to
// write): storing goes on meanwhile, since the flush and the claim run beside
// it, and the record claims every byte once the attempt ends.
std::atomic<bool> gSlowFlushes{false};
void slowFlush(const char* what, const std::wstring&) {
  if (gSlowFlushes && std::string(what) == "flush") std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

TEST_F(PartialDownloadTest, ASlowFlushNeverHoldsUpStoring) {
  const RemoteFile remote{"http://127.0.0.1/package.7z", 4 * 1024 * 1024, "\"5f1c-4\"", "\"5f1c-4\""};
  const std::string bytes = patternBytes(0, remote.size);
  PartialDownload local;
  ASSERT_EQ(local.open(localPath(), remote), PartialDownload::Opened::Ready);
  vyrn::platform::setFileEventRecorderForTests(&slowFlush);
  gSlowFlushes = true;
  // Undone on every way out, a failed assertion's too: the other tests flush at full speed.
  struct Undo {
    ~Undo() {
      gSlowFlushes = false;
      vyrn::platform::setFileEventRecorderForTests(nullptr);
    }
  } undo;
  // 64 KiB every 20 ms for about 1.3 s: a claim is asked for after a second.
  std::chrono::steady_clock::duration longest{};
  constexpr std::size_t kChunk = 64 * 1024;
  for (std::size_t offset = 0; offset < 64 * kChunk; offset += kChunk) {
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(local.store(static_cast<std::int64_t>(offset), bytes.data() + offset, kChunk));
    longest = std::max(longest, std::chrono::steady_clock::now() - began);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  gSlowFlushes = false;
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 750)
      << "a store waited for the flush (ms)";
  ASSERT_TRUE(local.close());
  std::int64_t claimed = -1;
  ASSERT_TRUE(SourceRecord::read(native(".source").wstring(), &claimed));
  EXPECT_EQ(claimed, static_cast<std::int64_t>(64 * kChunk));
}

// A record claims the bytes that were flushed: bytes past the claim may never
// have reached the disk (a power cut), so they are cut off and fetched again;
// an earlier launcher's record, which claims nothing, resumes the whole file.
TEST_F(PartialDownloadTest, BytesPastTheRecordsClaimAreFetchedAgain) {
  struct Case {
    const char* what;
    std::int64_t claimed;
    std::int64_t resumedFrom;
  };
  for (const Case& c : {Case{"claims 300 of 400", 300, 300}, Case{"claims all", 400, 400},
                        Case{"an earlier launcher's record", -1, 400}}) {
    SCOPED_TRACE(c.what);
    vyrn::test::writeBytes(native(), patternBytes(0, 400));
    ASSERT_TRUE(SourceRecord::write(native(".source").wstring(), kRemote, c.claimed));
    PartialDownload local;
    ASSERT_EQ(local.open(localPath(), kRemote), PartialDownload::Opened::Ready);
    EXPECT_EQ(local.prefix(), c.resumedFrom);
    ASSERT_TRUE(local.close());
    EXPECT_EQ(vyrn::test::readBytes(native()), patternBytes(0, c.resumedFrom));
    std::int64_t claimed = -1;
    ASSERT_TRUE(SourceRecord::read(native(".source").wstring(), &claimed));
    EXPECT_EQ(claimed, c.resumedFrom) << "the record claims what is on the disk now";
  }
}

// Bytes waiting in the side file at the local file's end, and a disk that
// takes no more: the side file stays for when there is room, and the line
// says what happened.
TEST_F(PartialDownloadTest, SideFileThatCannotBeWrittenOutForWantOfSpaceIsKept) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full";
#else
  ASSERT_TRUE(SourceRecord::write(native(".source").wstring(), kRemote));
  SideFile side;
  ASSERT_EQ(side.load(native(".parts").wstring(), kRemote.sideFileKey(), kRemote.size, 0), SideFile::Loaded::None);
  const std::string ahead = patternBytes(0, 300);
  ASSERT_TRUE(side.put(0, ahead.data(), ahead.size()));
  side = SideFile();  // closed with its record in place
  const auto sideBytes = vyrn::test::readBytes(native(".parts"));
  std::filesystem::create_symlink("/dev/full", native());

  PartialDownload local;
  EXPECT_EQ(local.open(localPath(), kRemote), PartialDownload::Opened::StoreFailed);
  local.close();
  EXPECT_TRUE(debug_.hasLine("临时分段文件写入本地文件失败，保留待续"));
  EXPECT_FALSE(debug_.hasLine("临时分段文件中一条记录读回不符，已丢弃该记录"));
  EXPECT_EQ(vyrn::test::readBytes(native(".parts")), sideBytes) << "the side file was not kept as it was";

  // With room again, the same bytes go to the local file.
  std::filesystem::remove(native());
  PartialDownload roomy;
  ASSERT_EQ(roomy.open(localPath(), kRemote), PartialDownload::Opened::Ready);
  EXPECT_EQ(roomy.prefix(), 300);
  ASSERT_TRUE(roomy.close());
  EXPECT_EQ(vyrn::test::readBytes(native()), ahead);
  EXPECT_FALSE(std::filesystem::exists(native(".parts")));
#endif
}

// Bytes ahead in a side file of the same address and size but another ETag,
// with no record beside the archive: another file's bytes, never joined.
TEST_F(PartialDownloadTest, ASideFileOfAnotherVersionWithoutARecordIsDropped) {
  RemoteFile otherVersion = kRemote;
  otherVersion.validator = "\"5f1d-3e8\"";
  SideFile side;
  ASSERT_EQ(side.load(native(".parts").wstring(), otherVersion.sideFileKey(), kRemote.size, 0), SideFile::Loaded::None);
  const std::string ahead = patternBytes(0, 300);
  ASSERT_TRUE(side.put(0, ahead.data(), ahead.size()));
  side = SideFile();

  PartialDownload local;
  ASSERT_EQ(local.open(localPath(), kRemote), PartialDownload::Opened::Ready);
  EXPECT_EQ(local.prefix(), 0);
  EXPECT_TRUE(local.aheadRanges().empty());
  ASSERT_TRUE(local.close());
  EXPECT_TRUE(debug_.hasLine("临时分段文件属于另一文件，已删除"));
  EXPECT_FALSE(std::filesystem::exists(native(".parts")));
}

}  // namespace
