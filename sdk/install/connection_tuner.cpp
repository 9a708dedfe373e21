#include "sdk/install/connection_tuner.h"

#include <algorithm>
#include <cmath>

#include "sdk/install/piece_planner.h"

namespace vyrn::sdk {
namespace {

using std::chrono::milliseconds;

// A new TCP connection's first flight comes at once, whatever the cap: its
// rate means something only a moment after it began to receive.
constexpr auto kWarmUp = milliseconds(5);
// A flow whose bytes arrive often and without a long pause (a cap paced by
// TCP) shows its rate in a short window; one that comes in bursts (a server
// that sends a socket buffer at a time, then waits) needs a longer one.
constexpr auto kShortWindow = milliseconds(50);
constexpr auto kLongWindow = milliseconds(400);
constexpr int kSmoothArrivals = 4;
// Room for more shows sooner, on any flow: it is judged over whole periods of
// the flow (from one arrival to another), and a wrong guess costs only a
// probe, whose verdict takes the window that fits the flow.
constexpr auto kRoomWindow = milliseconds(25);
// Added connections must raise the total rate by this share each.
constexpr double kGainPerConnection = 0.10;
// Storing held receiving back for this share of a window: the disk, not the
// network, is the limit.
constexpr double kStoreWaitShare = 0.2;
// Connections are added only while the machine would stay at most this busy
// (receiving or storing): busy a quarter of the time with one, it could take
// two. A machine busier than that is the limit itself, not the link.
constexpr double kBusyAfterAdding = 0.5;

// A server that shed load gets one more connection only after this long without.
constexpr std::chrono::seconds kCleanSpell{60};

double seconds(ConnectionTuner::Clock::duration span) { return std::chrono::duration<double>(span).count(); }

}  // namespace

ConnectionTuner::ConnectionTuner(ConnectionLimits limits, int seed)
    : most_(std::clamp(limits.most, 1, kMostConnections)),
      limit_(most_),
      fixed_(std::clamp(limits.first, 1, limit_) == limit_) {
  wanted_ = proven_ = fixed_ ? limit_ : std::clamp(seed > 0 ? seed : limits.first, 1, limit_);
  if (fixed_) phase_ = Phase::Settled;
}

void ConnectionTuner::nextAttempt() {
  wanted_ = proven_ = std::min(proven_, limit_);
  started_ = false;
  lastReceived_ = 0;
  // A fixed count or a single stream has nothing to measure.
  phase_ = fixed_ || limit_ == 1 ? Phase::Settled : Phase::Warming;
}

int ConnectionTuner::affordable(std::int64_t remaining, int limit) {
  // Two pieces' worth for each while few are left, a piece's worth each
  // with a couple to spare once there are many: a file of a few pieces
  // keeps to one or two connections, a larger one gets them all at once.
  const std::int64_t pieces = remaining / kPieceBytes;
  return static_cast<int>(std::clamp<std::int64_t>(std::max(pieces / 2, pieces - 2), 1, limit));
}

void ConnectionTuner::startAtOnce(std::int64_t remaining) {
  if (fixed_ || wanted_ > 1 || proven_ > 1) return;
  wanted_ = proven_ = affordable(remaining, limit_);
  countStart_ = {};
  started_ = false;
  phase_ = Phase::Warming;
}

void ConnectionTuner::oneStream() {
  most_ = limit_ = wanted_ = proven_ = 1;
  fixed_ = true;
  phase_ = Phase::Settled;
}

void ConnectionTuner::connectionLost() {
  if (fixed_) return;
  // A probe that loses a connection has shown nothing; otherwise one fewer.
  wanted_ = wanted_ > proven_ ? proven_ : std::max(1, wanted_ - 1);
  proven_ = wanted_;
  phase_ = Phase::Settled;
}

void ConnectionTuner::throttled(Clock::time_point now) {
  limit_ = std::max(1, std::min(limit_, wanted_) / 2);
  wanted_ = proven_ = limit_;
  phase_ = Phase::Settled;
  throttledOnce_ = true;
  throttledAt_ = now;
}

void ConnectionTuner::beginWindow(const Sample& sample) {
  windowStart_ = sample;
  lastArrival_ = sample.now;
  lastReceived_ = sample.received;
  longestGap_ = {};
  arrivals_ = 0;
  phase_ = Phase::Measuring;
}

void ConnectionTuner::noteArrival(const Sample& sample) {
  if (sample.received == lastReceived_) return;
  longestGap_ = std::max(longestGap_, sample.now - lastArrival_);
  lastArrival_ = sample.now;
  lastReceived_ = sample.received;
  ++arrivals_;
}

// Bytes came often, and no pause took more than a third of the window so far.
bool ConnectionTuner::smooth(const Sample& sample) const {
  const auto elapsed = sample.now - windowStart_.now;
  return arrivals_ >= kSmoothArrivals && 3 * std::max(longestGap_, sample.now - lastArrival_) <= elapsed;
}

void ConnectionTuner::observe(const Sample& sample) {
  if (throttledOnce_ && limit_ < most_ && sample.now - throttledAt_ >= kCleanSpell) {
    // A clean minute: one more may be tried.
    ++limit_;
    throttledAt_ = sample.now;
    if (!fixed_ && phase_ == Phase::Settled) {
      phase_ = Phase::Warming;
      countStart_ = sample;
    }
  }
  if (phase_ == Phase::Settled) return;
  if (!started_) {
    if (sample.received == 0) return;
    started_ = true;
    countStart_ = sample;
  }
  const bool arrived = sample.received > lastReceived_;
  if (phase_ == Phase::Warming) {
    lastReceived_ = sample.received;
    // Timed from the moment the last wanted connection began to receive.
    if (sample.receiving < wanted_) {
      countStart_ = sample;
      return;
    }
    // A window opens on an arrival of bytes, and room for more is judged on
    // one: bytes that come in bursts are measured over whole periods, never
    // over a pause alone.
    if (sample.now - countStart_.now >= kWarmUp && arrived) beginWindow(sample);
    return;
  }
  noteArrival(sample);
  const auto elapsed = sample.now - windowStart_.now;
  const auto bytes = static_cast<double>(sample.received - windowStart_.received);
  const bool probing = wanted_ > proven_;
  const double needed = provenRate_ * (1.0 + kGainPerConnection * (wanted_ - proven_));
  const auto window = smooth(sample) ? kShortWindow : kLongWindow;
  // A probe that already brought the needed rate over a whole window has
  // shown its gain; a failing one has to run the full length.
  const bool shown = probing && elapsed >= window && bytes >= needed * seconds(elapsed);
  // A probe is given two windows before it counts as failed: one burst more
  // or less in a single window is not a verdict on a connection.
  const auto length = probing ? 2 * window : window;
  const bool room = !probing && arrived && elapsed >= kRoomWindow && nextCount(sample) > wanted_;
  if (!shown && !room && elapsed < length) return;
  decide(sample, bytes / std::max(seconds(elapsed), 1e-3));
}

void ConnectionTuner::decide(const Sample& sample, double rate) {
  const bool probing = wanted_ > proven_;
  if (probing && rate < provenRate_ * (1.0 + kGainPerConnection * (wanted_ - proven_))) {
    wanted_ = proven_;
    phase_ = Phase::Settled;
    return;
  }
  // A new connection's first flight is not its steady rate: no connection
  // adds more than an equal share.
  if (probing) rate = std::min(rate, provenRate_ * wanted_ / proven_);
  proven_ = wanted_;
  provenRate_ = rate;
  const int next = nextCount(sample);
  if (next <= wanted_) {
    phase_ = Phase::Settled;
    return;
  }
  wanted_ = next;
  phase_ = Phase::Warming;
  countStart_ = sample;
}

// The count to try after a window with wanted_ connections; wanted_ or less
// when none should be added.
// Judged over all the time this count has received, warm-up included: a
// server that is slow for a moment on a busy machine shows no room for more.
int ConnectionTuner::nextCount(const Sample& sample) const {
  const double window = seconds(sample.now - countStart_.now);
  const double storeWait = seconds(sample.storeWait - countStart_.storeWait);
  const double storeBusy = seconds(sample.storeBusy - countStart_.storeBusy);
  const double idle = seconds(sample.idle - countStart_.idle);
  if (storeWait > kStoreWaitShare * window) return wanted_;
  const int most = affordable(sample.remaining, limit_);
  // The share of the window the machine was busy receiving or storing.
  const double busy = std::max({window - idle, storeBusy, 1e-6}) / window;
  const int scaled = static_cast<int>(std::floor(wanted_ * kBusyAfterAdding / busy));
  return std::min(scaled, most);
}

}  // namespace vyrn::sdk
