#pragma once
// How many connections a download uses. It starts with one and adds one at a
// time while every added connection raises the total rate by a clear margin;
// when one does not, it goes back to the count before and stays there. It
// never adds one while storing, not receiving, is what holds the download
// back, or while receiving keeps the thread busy without a pause (the link
// delivers as fast as this machine takes it), so a fast unthrottled link
// keeps its single connection.

#include <chrono>
#include <cstdint>

namespace vyrn::sdk {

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

  // fixed > 0: always that many connections. 0: adaptive, up to limit.
  ConnectionTuner(int fixed, int limit);

  int wanted() const { return wanted_; }
  bool settled() const { return phase_ == Phase::Settled; }

  void observe(const Sample& sample);
  // A connection failed: one fewer from now on.
  void connectionLost();

 private:
  enum class Phase { Warming, Measuring, Settled };
  void beginWindow(const Sample& sample);
  void decide(const Sample& sample, double rate);

  const int limit_;
  const bool fixed_;
  int wanted_ = 1;
  int proven_ = 1;            // the count whose rate is known
  double provenRate_ = 0;     // bytes per second with proven_ connections
  Phase phase_ = Phase::Warming;
  Clock::time_point phaseStart_{};
  bool started_ = false;
  Sample windowStart_{};
};

}  // namespace vyrn::sdk
