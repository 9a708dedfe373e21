#include "sdk/install/connection_tuner.h"

#include <algorithm>

namespace vyrn::sdk {
namespace {

using std::chrono::milliseconds;

// A new TCP connection needs a moment before its rate means anything.
constexpr auto kWarmUp = milliseconds(150);
// Long enough to smooth a server's paced bursts (a rate cap often sends a
// socket buffer at a time, then waits).
constexpr auto kWindow = milliseconds(400);
// An added connection must raise the total rate by this share.
constexpr double kGainPerConnection = 0.10;
// Storing held receiving back for this share of a window, or was busy for
// this share of it: the disk, not the network, is the limit.
constexpr double kStoreWaitShare = 0.2;
constexpr double kStoreBusyShare = 0.5;
// Receiving waited for the network less than this share of a window: the
// machine, not the link, is the limit.
constexpr double kIdleShare = 0.6;
// Another connection is worth its set-up only with this much left for each.
constexpr std::int64_t kBytesPerConnection = 8 * 1024 * 1024;

double seconds(ConnectionTuner::Clock::duration span) { return std::chrono::duration<double>(span).count(); }

}  // namespace

ConnectionTuner::ConnectionTuner(int fixed, int limit)
    : limit_(fixed > 0 ? fixed : std::max(1, limit)), fixed_(fixed > 0) {
  if (fixed > 0) {
    wanted_ = proven_ = fixed;
    phase_ = Phase::Settled;
  }
}

void ConnectionTuner::connectionLost() {
  if (fixed_) return;
  // A probe that loses a connection has shown nothing; otherwise one fewer.
  wanted_ = wanted_ > proven_ ? proven_ : std::max(1, wanted_ - 1);
  proven_ = wanted_;
  phase_ = Phase::Settled;
}

void ConnectionTuner::beginWindow(const Sample& sample) {
  windowStart_ = sample;
  phase_ = Phase::Measuring;
}

void ConnectionTuner::observe(const Sample& sample) {
  if (phase_ == Phase::Settled) return;
  if (!started_) {
    if (sample.received == 0) return;
    started_ = true;
    phaseStart_ = sample.now;
  }
  if (phase_ == Phase::Warming) {
    if (sample.receiving >= wanted_ && sample.now - phaseStart_ >= kWarmUp) beginWindow(sample);
    return;
  }
  const double elapsed = seconds(sample.now - windowStart_.now);
  const auto bytes = static_cast<double>(sample.received - windowStart_.received);
  const bool probing = wanted_ > proven_;
  const double needed = provenRate_ * (1.0 + kGainPerConnection * (wanted_ - proven_));
  // A probe that already brought more than a whole window at the needed
  // rate has shown its gain; a failing one has to run the full window.
  const bool shown = probing && bytes >= needed * seconds(kWindow);
  // A probe is given two windows before it counts as failed: one burst more
  // or less in a single window is not a verdict on a connection.
  const auto length = probing ? 2 * kWindow : kWindow;
  if (!shown && sample.now - windowStart_.now < length) return;
  decide(sample, bytes / std::max(elapsed, 1e-3));
}

void ConnectionTuner::decide(const Sample& sample, double rate) {
  const bool probing = wanted_ > proven_;
  if (probing && rate < provenRate_ * (1.0 + kGainPerConnection * (wanted_ - proven_))) {
    wanted_ = proven_;
    phase_ = Phase::Settled;
    return;
  }
  // A new connection's first burst is not its steady rate: no connection
  // adds more than an equal share.
  if (probing) rate = std::min(rate, provenRate_ * wanted_ / proven_);
  proven_ = wanted_;
  provenRate_ = rate;
  const double window = seconds(sample.now - windowStart_.now);
  const double storeWait = seconds(sample.storeWait - windowStart_.storeWait);
  const double storeBusy = seconds(sample.storeBusy - windowStart_.storeBusy);
  const double idle = seconds(sample.idle - windowStart_.idle);
  const bool localLimit = storeWait > kStoreWaitShare * window || storeBusy > kStoreBusyShare * window ||
                          idle < kIdleShare * window;
  if (localLimit || wanted_ >= limit_ || sample.remaining < kBytesPerConnection * (wanted_ + 1)) {
    phase_ = Phase::Settled;
    return;
  }
  ++wanted_;
  phase_ = Phase::Warming;
  phaseStart_ = sample.now;
}

}  // namespace vyrn::sdk
