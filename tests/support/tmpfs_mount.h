#pragma once
// A small tmpfs of the test's own, to meet a full disk for real: mounted on
// a folder, grown or shrunk on the test's word, unmounted when the test ends
// on every path. Needs the right to mount (root); where that is missing,
// mounted() is false and error() says why, so the test can skip.

#include <sys/mount.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

namespace vyrn::test {

class TmpfsMount {
 public:
  TmpfsMount(std::filesystem::path folder, std::int64_t bytes) : folder_(std::move(folder)) {
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    if (made) {
      error_ = "cannot create " + folder_.string() + ": " + made.message();
      return;
    }
    if (::mount("vyrn-test", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, sizeOption(bytes).c_str()) != 0) {
      error_ = "cannot mount a tmpfs on " + folder_.string() + ": " + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~TmpfsMount() {
    // Lazily: a file a worker still holds open must not keep it mounted.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& folder() const { return folder_; }

  // mount -o remount,size=: what is stored stays.
  bool resize(std::int64_t bytes) {
    return ::mount("vyrn-test", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                   sizeOption(bytes).c_str()) == 0;
  }

 private:
  static std::string sizeOption(std::int64_t bytes) { return "size=" + std::to_string(bytes); }

  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace vyrn::test
