// The connection tuner's decisions on model links, sampled every 10 ms of a
// made-up clock: no timing of the real kind, so every run decides alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sdk/install/connection_tuner.h"

namespace {

using vyrn::sdk::ConnectionLimits;
using vyrn::sdk::ConnectionTuner;
using std::chrono::milliseconds;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr auto kTick = milliseconds(10);

// A link and the machine at its end, in MiB/s.
struct Link {
  double perConnection = 1e6;  // cap on each connection
  double shared = 1e6;         // cap on all connections together
  double receivable = 400;     // what this machine can receive: the busier, the less it waits
  double storable = 300;       // what the disk can store
  milliseconds burstEvery{0};  // bytes come in bursts this far apart (0: smoothly)
  double totalMiB = 1024;      // size of the file
  // An added connection's bytes come this long after it is wanted: its
  // handshake and request on a long path.
  milliseconds late{0};

  double rate(int connections) const {
    return std::min({perConnection * connections, shared, receivable, storable});
  }
};

struct Trace {
  std::vector<std::pair<long, int>> counts;  // (ms, count) at the start and at every change
  bool settled = false;
  int last() const { return counts.back().second; }
  // When the count last changed, in ms.
  long lastChange() const { return counts.back().first; }
};

// Runs the tuner over the link for a few seconds, or until its first change
// of count, new connections receiving from the next tick on (or link.late
// after they were wanted).
Trace run(ConnectionTuner& tuner, const Link& link, bool untilFirstChange = false) {
  const auto duration = milliseconds(3000);
  Trace trace;
  trace.counts.emplace_back(0, tuner.wanted());
  ConnectionTuner::Sample sample;
  sample.now = ConnectionTuner::Clock::time_point{} + milliseconds(1000);
  double arrived = 0;  // MiB, before bursts release it
  int connections = tuner.wanted();
  std::vector<std::pair<milliseconds, int>> coming;  // when, how many more begin to receive
  int asked = connections;                           // receiving or coming
  for (auto t = milliseconds(0); t < duration; t += kTick) {
    if (tuner.wanted() < asked) {
      connections = asked = tuner.wanted();
      coming.clear();
    } else if (tuner.wanted() > asked) {
      coming.emplace_back(t + link.late, tuner.wanted() - asked);
      asked = tuner.wanted();
    }
    while (!coming.empty() && coming.front().first <= t) {
      connections += coming.front().second;
      coming.erase(coming.begin());
    }
    const double rate = link.rate(connections);
    const double share = std::chrono::duration<double>(kTick).count();
    arrived += rate * share;
    const bool burst = link.burstEvery.count() == 0 || t.count() % link.burstEvery.count() == 0;
    if (burst) {
      sample.received += static_cast<std::int64_t>(arrived * kMiB);
      arrived = 0;
    }
    const auto busy = [&](double part) {
      return std::chrono::duration_cast<std::chrono::nanoseconds>(kTick * std::clamp(part, 0.0, 1.0));
    };
    sample.idle += busy(1.0 - rate / link.receivable);
    sample.storeBusy += busy(rate / link.storable);
    sample.storeWait += busy(rate >= link.storable ? 0.5 : 0.0);
    sample.receiving = connections;
    sample.remaining = std::max<std::int64_t>(0, static_cast<std::int64_t>(link.totalMiB * kMiB) - sample.received);
    sample.now += kTick;
    tuner.observe(sample);
    if (tuner.wanted() != trace.last()) {
      trace.counts.emplace_back(t.count() + kTick.count(), tuner.wanted());
      if (untilFirstChange) break;
    }
  }
  trace.settled = tuner.settled();
  return trace;
}

std::string describe(const Trace& trace) {
  std::string text;
  for (const auto& [ms, count] : trace.counts) text += std::to_string(count) + "@" + std::to_string(ms) + "ms ";
  return text;
}

TEST(ConnectionTuner, DecidesByWhatHoldsTheDownloadBack) {
  struct Case {
    const char* what;
    Link link;
    int seed;
    int settlesOn;
    long fromMs, byMs;  // when the last change of count comes
    std::vector<int> steps;  // every count it uses, in order
  };
  Link capped2;
  capped2.perConnection = 2;
  Link capped8;
  capped8.perConnection = 8;
  Link shared;
  shared.shared = 16;
  Link machineBound;
  machineBound.receivable = 600;
  Link thirdBusy;
  thirdBusy.perConnection = 100;
  thirdBusy.receivable = 300;
  Link diskBound;
  diskBound.perConnection = 60;
  diskBound.storable = 50;
  diskBound.receivable = 1000;
  Link bursty = capped2;
  bursty.burstEvery = milliseconds(100);
  Link burstyShared = shared;
  burstyShared.burstEvery = milliseconds(100);
  Link sparseShared = shared;
  sparseShared.burstEvery = milliseconds(130);
  Link busyMachine;
  busyMachine.perConnection = 20;
  busyMachine.receivable = 125;
  Link smallFile = capped2;
  smallFile.totalMiB = 10;
  Link smallTwice = capped2;
  smallTwice.totalMiB = 20;
  Link capped8Far = capped8;
  capped8Far.late = milliseconds(200);
  Link sharedFar = shared;
  sharedFar.late = milliseconds(200);

  const std::vector<Case> cases = {
      // A flat flow far below what the machine takes: all connections in one step.
      {"each connection capped at 2 MiB/s", capped2, 1, 8, 0, 500, {1, 8}},
      {"each connection capped at 8 MiB/s", capped8, 1, 8, 0, 500, {1, 8}},
      // More connections bring nothing: back to one, within a second.
      {"one cap shared by all connections", shared, 1, 1, 0, 400, {1, 8, 1}},
      {"receiving keeps the machine busy", machineBound, 1, 1, 0, 0, {1}},
      // Busy a third of the time: a second connection would make it two thirds.
      {"a flow that keeps the machine a third busy", thirdBusy, 1, 1, 0, 0, {1}},
      {"storing is the limit", diskBound, 1, 1, 0, 0, {1}},
      // Bytes in bursts: room shows early, the verdict on the added
      // connections takes the longer windows.
      {"each connection capped, bytes in bursts", bursty, 1, 8, 0, 250, {1, 8}},
      {"one cap shared by all, bytes in bursts", burstyShared, 1, 1, 400, 800, {1, 8, 1}},
      // A window that held only a pause would measure no rate, and any probe would beat it.
      {"one cap shared by all, bursts further apart than a window", sparseShared, 1, 1, 400, 1200, {1, 8, 1}},
      // Added in proportion to the room the machine has, no further.
      {"a capped flow that keeps the machine 16 % busy", busyMachine, 1, 3, 0, 500, {1, 3}},
      // The last attempt's count is where the next one starts.
      {"seeded with the last attempt's 8", capped2, 8, 8, 0, 0, {8}},
      {"seeded with 4, room for more", capped2, 4, 8, 0, 500, {4, 8}},
      {"seeded with 8 on a shared cap", shared, 8, 8, 0, 0, {8}},
      // A file of a few pieces uses one or two connections: two pieces' worth for each.
      {"only 10 MiB left", smallFile, 1, 1, 0, 0, {1}},
      {"only 20 MiB left", smallTwice, 1, 2, 0, 500, {1, 2}},
      // Added connections a round trip late: the verdict waits for their
      // bytes, and the count they bring is kept, or given back, all the same.
      {"each connection capped at 8 MiB/s, new ones 200 ms late", capped8Far, 1, 8, 0, 500, {1, 8}},
      {"one cap shared by all, new ones 200 ms late", sharedFar, 1, 1, 200, 1000, {1, 8, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConnectionTuner tuner(ConnectionLimits{}, c.seed);
    const Trace trace = run(tuner, c.link);
    std::vector<int> steps;
    for (const auto& step : trace.counts) steps.push_back(step.second);
    EXPECT_EQ(steps, c.steps) << describe(trace);
    EXPECT_EQ(trace.last(), c.settlesOn) << describe(trace);
    EXPECT_GE(trace.lastChange(), c.fromMs) << describe(trace);
    EXPECT_LE(trace.lastChange(), c.byMs) << describe(trace);
    EXPECT_TRUE(trace.settled) << describe(trace);
  }
}

TEST(ConnectionTuner, EqualLimitsNeverMove) {
  Link capped;
  capped.perConnection = 2;
  ConnectionTuner tuner(ConnectionLimits{3, 3}, 8);
  const Trace trace = run(tuner, capped);
  EXPECT_EQ(trace.counts.size(), 1u) << describe(trace);
  EXPECT_EQ(trace.last(), 3);
  tuner.connectionLost();
  EXPECT_EQ(tuner.wanted(), 3);
}

TEST(ConnectionTuner, ALostConnectionEndsAProbe) {
  Link capped;
  capped.perConnection = 2;
  ConnectionTuner tuner(ConnectionLimits{});
  // Stopped at the step up, before the probe's verdict.
  const Trace trace = run(tuner, capped, true);
  ASSERT_EQ(tuner.wanted(), 8) << describe(trace);
  tuner.connectionLost();
  EXPECT_EQ(tuner.wanted(), 1);
  EXPECT_TRUE(tuner.settled());
}

}  // namespace
