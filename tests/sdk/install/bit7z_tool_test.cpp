/*
 * Tests Bit7zTool extraction: extract unpacks on a worker thread that outlives the tool, while
 * runExtraction unpacks on the caller's thread. Both report through callbacks that bindCallbacks
 * routes into a shared Outcome under its mutex, recording the calling thread each time. Finish,
 * error and storage error are terminal: they wake Outcome::wait. Failures are checked on standard
 * output, on debug output and by which error callback fires. An archive with nothing to unpack
 * must report no share.
 */
#include "sdk/install/bit7z_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "archive_test_util.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"

namespace ObrelSdk {
namespace {

using vyrn::test::archivePath;
using vyrn::test::archivesFolder;
using vyrn::test::snapshot;
using vyrn::test::widePath;
namespace fs = std::filesystem;

// What the callbacks of one extraction saw; shared with the worker's copy.
struct Outcome {
  // Guards every field below: the callbacks lock it on the worker, and the test locks it before
  // reading.
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::wstring> finished;
  std::optional<std::pair<std::wstring, std::string>> failed;
  std::optional<std::pair<std::wstring, std::string>> storageFailed;
  std::vector<double> shares;
  std::vector<std::wstring> files;
  // One entry per callback call, so the test can check that they all ran on a single thread.
  std::vector<std::thread::id> threads;

  // The caller must already hold the mutex.
  void record() { threads.push_back(std::this_thread::get_id()); }

  // Returns false after 60 s without a terminal callback; the predicate is rechecked, so a notify
  // that came before the wait is not lost.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex);
    return done.wait_for(lock, std::chrono::seconds(60), [&] { return finished || failed || storageFailed; });
  }
};

// Each lambda holds its own copy of the shared_ptr, so the Outcome lives as long as any callback
// the worker may still call.
void bindCallbacks(Bit7zTool& tool, const std::shared_ptr<Outcome>& outcome) {
  tool.mProgressCallback = [outcome](double share) {
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->record();
    outcome->shares.push_back(share);
  };
  tool.mFileCallback = [outcome](std::wstring name) {
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->record();
    outcome->files.push_back(std::move(name));
  };
  tool.mFinishCallback = [outcome](std::wstring archive) {
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->record();
    outcome->finished = std::move(archive);
    outcome->done.notify_all();
  };
  tool.mErrorCallback = [outcome](std::wstring archive, std::string error) {
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->record();
    outcome->failed = std::make_pair(std::move(archive), std::move(error));
    outcome->done.notify_all();
  };
  tool.mStorageErrorCallback = [outcome](std::wstring archive, std::string error) {
    std::lock_guard<std::mutex> lock(outcome->mutex);
    outcome->record();
    outcome->storageFailed = std::make_pair(std::move(archive), std::move(error));
    outcome->done.notify_all();
  };
}

TEST(Bit7zToolTest, ExtractsOnAThreadOfItsOwnAfterTheCallersToolIsGone) {
  vyrn::test::TempFolder temp;
  // Outcome is made outside the inner scope so that it survives the tool's destruction.
  auto outcome = std::make_shared<Outcome>();
  {
    auto tool = std::make_unique<Bit7zTool>();
    tool->mLibraryPath = vyrn::test::modulePath();
    bindCallbacks(*tool, outcome);
    tool->extract(archivePath("tree.7z"), widePath(temp.path() / "game"));
    tool.reset();  // as the download handler discards its tool at once
  }
  ASSERT_TRUE(outcome->wait());

  std::lock_guard<std::mutex> lock(outcome->mutex);
  // On failure, the error text is printed with the assertion.
  ASSERT_FALSE(outcome->failed) << outcome->failed->second;
  EXPECT_EQ(*outcome->finished, archivePath("tree.7z"));  // the archive, not the folder
  EXPECT_EQ(snapshot(temp.path() / "game"), snapshot(archivesFolder() / "tree"));
  ASSERT_FALSE(outcome->shares.empty());
  // The last share reported is exactly 1.0, and every share stays within 0 to 1.
  EXPECT_DOUBLE_EQ(outcome->shares.back(), 1.0);
  for (const double share : outcome->shares) EXPECT_TRUE(share >= 0.0 && share <= 1.0) << share;
  // Six file callbacks for tree.7z.
  EXPECT_EQ(outcome->files.size(), 6u);
  // Every callback ran on the one worker thread, never on the caller's.
  ASSERT_FALSE(outcome->threads.empty());
  for (const auto& id : outcome->threads) {
    EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(id, outcome->threads.front());
  }
}

TEST(Bit7zToolTest, FailuresGoToTheErrorCallbackStandardOutputAndDebugOutput) {
  vyrn::test::TempFolder temp;
  const std::string openError =
      "Cannot open archive file '" + vyrn::platform::fromWide(vyrn::platform::CodePage::Ansi, archivePath("zip-renamed.7z")) + "'";
#ifdef _WIN32
  const std::string loadError = "Cannot load 7-zip library (error 126)";
#else
  const std::string loadError = "Cannot load 7-zip library (error 2)";
#endif
  // A bad archive is one to fetch again; a module that cannot be read (on a
  // full disk it was never written) leaves the archive sound.
  const struct {
    const char* archive;
    std::wstring library;
    std::string error;
    bool storage;
  } cases[] = {
      {"zip-renamed.7z", vyrn::test::modulePath(), openError, false},
      {"corrupt.7z", vyrn::test::modulePath(), "CRC Failed", false},
      {"tree.7z", widePath(temp.path() / "data" / "ob7zxa.dll"), loadError, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    vyrn::test::DebugCapture debug;
    auto outcome = std::make_shared<Outcome>();
    Bit7zTool tool;
    tool.mLibraryPath = c.library;
    bindCallbacks(tool, outcome);

    ::testing::internal::CaptureStdout();
    // runExtraction is synchronous, so every callback has run by the time it returns and no wait
    // is needed.
    tool.runExtraction(archivePath(c.archive), widePath(temp.path() / "game"));
    // The error is printed once, followed by a single newline.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.error + "\n");

    const auto& failed = c.storage ? outcome->storageFailed : outcome->failed;
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->first, archivePath(c.archive));
    EXPECT_EQ(failed->second, c.error);
    // The other error callback must stay empty, so a failure is never reported as both kinds.
    EXPECT_FALSE(c.storage ? outcome->failed : outcome->storageFailed);
    EXPECT_FALSE(outcome->finished);
    EXPECT_TRUE(debug.hasLine(c.error));
    EXPECT_FALSE(fs::exists(temp.path() / "game" / "config.ini"));
  }
}

TEST(Bit7zToolTest, ExtractsWithoutAnyCallbacks) {
  vyrn::test::TempFolder temp;
  Bit7zTool tool;
  tool.mLibraryPath = vyrn::test::modulePath();
  tool.runExtraction(archivePath("tree.7z"), widePath(temp.path() / "game"));
  EXPECT_EQ(snapshot(temp.path() / "game"), snapshot(archivesFolder() / "tree"));
  // With no callbacks bound, extraction still completes and the total size is still taken.
  EXPECT_GT(tool.mTotalSize, 0u);
}

TEST(Bit7zToolTest, NeverReportsAShareOfANothingToUnpackTotal) {
  vyrn::test::TempFolder temp;
  auto outcome = std::make_shared<Outcome>();
  Bit7zTool tool;
  tool.mLibraryPath = vyrn::test::modulePath();
  bindCallbacks(tool, outcome);
  // empties.7z has nothing to unpack in total, yet the finish callback fires and nothing.txt is
  // still created.
  tool.runExtraction(archivePath("empties.7z"), widePath(temp.path() / "game"));
  ASSERT_TRUE(outcome->finished);
  EXPECT_TRUE(outcome->shares.empty());
  EXPECT_TRUE(fs::exists(temp.path() / "game" / "nothing.txt"));

  // Directly: a reported amount before any total gives no share either.
  Bit7zTool fresh;
  bindCallbacks(fresh, outcome);
  // This tool has seen no total yet, so 5 units can be no share of it.
  fresh.onProgress(5);
  EXPECT_TRUE(outcome->shares.empty());
}

}  // namespace
}  // namespace ObrelSdk
