#pragma once
// How many connections a download uses. It starts with the count the last
// attempt settled on (its limits' first count at first) and measures it. While receiving mostly
// waits for the network and storing has time to spare, it adds connections,
// several at once when the machine could take many times the rate it sees
// (a cap on each connection), and keeps them only when they raise the total
// rate by a clear margin; when they do not (one cap shared by all), it goes
// back to the count before and stays there. It adds none while storing holds
// receiving back, or while one more would keep the machine busy more than
// half the time, so a fast unthrottled link keeps its single connection.
//
// One tuner lives for the whole download: the count an attempt settled on
// is where the next one starts, and a server that shed load (429, 503, 514)
// bounds the count to half, raised by one after each clean minute. Never
// more than kMostConnections, successors included (the transfer counts
// those against the same bound).

#include <chrono>
#include <cstdint>

namespace vyrn::sdk {

// Connections to the server at any moment, successors included: more reads
// as a flood to a CDN's per-address rules.
inline constexpr int kMostConnections = 8;

// The connections one download may use: it opens `first` at once and adds
// more, up to `most`, while each raises the rate. Equal numbers leave
// nothing to tune: the count stays that number, even when one fails.
struct ConnectionLimits {
  int first = 1;
  int most = 8;
};

class ConnectionTuner {
 public:
  using Clock = std::chrono::steady_clock;

  // What the tuner looks at, sampled by the transfer as it runs.
  struct Sample {
    Clock::time_point now;
    std::int64_t received = 0;               // bytes received so far in the attempt
    std::chrono::nanoseconds storeWait{0};   // time receiving waited for storing, so far
    std::chrono::nanoseconds storeBusy{0};   // time spent storing, so far
    std::chrono::nanoseconds idle{0};        // time receiving waited for the network, so far
    int receiving = 0;                       // connections that have begun to receive
    std::int64_t remaining = 0;              // bytes not yet received
  };

  // Starts from seed (the count an earlier attempt on this link settled on),
  // or with limits.first when there is none, and tunes within limits.
  explicit ConnectionTuner(ConnectionLimits limits, int seed = 0);

  // A new attempt starts from the proven count and measures again.
  void nextAttempt();
  // The first answer took long to begin (a long path) and nothing is proven
  // yet: every connection added later would come a round trip late, so as
  // many start at once as the bytes missing afford.
  void startAtOnce(std::int64_t remaining);
  // The server serves ranges badly or not at all: one stream from now on.
  void oneStream();
  bool single() const { return most_ == 1; }
  // The most connections allowed now.
  int limit() const { return limit_; }
  // Connections, successors included, that `remaining` bytes are worth; a
  // count the caller fixed is taken as it is.
  int worth(std::int64_t remaining) const { return fixed_ ? kMostConnections : affordable(remaining, limit_); }

  int wanted() const { return wanted_; }
  // The count whose rate has been measured: what the next attempt starts from.
  int proven() const { return proven_; }
  bool settled() const { return phase_ == Phase::Settled; }

  void observe(const Sample& sample);
  // A connection failed: one fewer from now on.
  void connectionLost();
  // The server sheds load (429, 503, 514): half as many, and one more only
  // after a clean minute.
  void throttled(Clock::time_point now = Clock::now());

 private:
  enum class Phase { Warming, Measuring, Settled };
  void beginWindow(const Sample& sample);
  void noteArrival(const Sample& sample);
  bool smooth(const Sample& sample) const;
  void decide(const Sample& sample, double rate);
  int nextCount(const Sample& sample) const;

  // Connections another one is worth: a file of a few pieces uses one or two.
  static int affordable(std::int64_t remaining, int limit);

  int most_;    // the caller's bound, at most kMostConnections
  int limit_;   // the bound now: lower while the server sheds load
  bool fixed_;
  bool throttledOnce_ = false;
  Clock::time_point throttledAt_{};
  int wanted_ = 1;
  int proven_ = 1;            // the count whose rate is known
  double provenRate_ = 0;     // bytes per second with proven_ connections
  Phase phase_ = Phase::Warming;
  Sample countStart_{};  // when all wanted connections had begun to receive
  bool started_ = false;
  Sample windowStart_{};
  // Bytes received at the last sample: a sample with more is an arrival.
  std::int64_t lastReceived_ = 0;
  // How bytes arrived in the window: a smooth flow needs only a short one.
  Clock::time_point lastArrival_{};
  Clock::duration longestGap_{};
  int arrivals_ = 0;
};

}  // namespace vyrn::sdk
