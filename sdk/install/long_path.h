#pragma once
// Whether the way to the server is long: an answer that takes kLongPathWait
// or more to begin says a new request per piece would idle its connection
// that long. The one owner of that decision, kept for the whole download:
// it also knows how long answers take on a new connection and on one left
// open, which says how far ahead a successor is asked.

#include <algorithm>
#include <chrono>

namespace vyrn::sdk {

inline constexpr std::chrono::milliseconds kLongPathWait{20};

class LongPath {
 public:
  using Duration = std::chrono::steady_clock::duration;

  // An answer began `wait` after its request; newConnection: its request
  // opened a connection first.
  void answered(Duration wait, bool newConnection) {
    Duration& longest = newConnection ? newAnswer_ : reusedAnswer_;
    longest = std::max(longest, wait);
    long_ = long_ || wait >= kLongPathWait;
  }

  bool isLong() const { return long_; }
  // How long before a piece's end its successor is asked. Before both were
  // seen, a new connection's set-up costs about one answer's wait more.
  Duration lead(bool reused) const {
    if (reused) return reusedAnswer_.count() > 0 ? reusedAnswer_ : newAnswer_ / 2;
    return newAnswer_.count() > 0 ? newAnswer_ : 2 * reusedAnswer_;
  }
  Duration newAnswer() const { return newAnswer_; }

 private:
  bool long_ = false;
  Duration newAnswer_{};
  Duration reusedAnswer_{};
};

}  // namespace vyrn::sdk
