// The shaker of the test harness: every so often it looks at the server's
// hosts, picks a number of hosts that should be up, and starts or stops hosts
// through the service-control panel until that many are up, to exercise the
// server under changing resources.
#pragma once

#include <random>
#include <string>

#include "client/zavroclient_tasks.h"

class TServiceControl;

class TZavroClientShaker : public TZavroClientDownLoader {
public:
  // seed: of the random draws (tests fix it).
  explicit TZavroClientShaker(unsigned seed = std::random_device{}());

  // The panel that starts and stops hosts (not owned); the harness points it
  // at this shaker's session and live model.
  TServiceControl *Panel = nullptr;
  // Most hosts started or stopped in one cycle.
  int MaxChange = 4;
  // Seconds between cycles.
  int Period = 120;
  // Hosts that should be up; -1 for none yet.
  int Target = -1;
  // Ticks left until the next cycle.
  int Countdown = 0;

  // Called once a second: counts down, then runs a cycle.
  void Tick();
  // Starts the random draws again from that seed (tests fix it).
  void Seed(unsigned seed) { FRandom.seed(seed); }

  // The period after a cycle: doubled when the first draw (0..99) is above
  // 75, halved when the second is; above 1800 seconds it starts again at 60,
  // below 60 at 1800.
  static int NextPeriod(int period, int draw1, int draw2);

private:
  int Draw(int from, int to);  // uniform in from..to
  // Starts (or stops) up to count hosts whose STATE is state, each once.
  void Change(const std::string &state, int count, bool start);

  std::mt19937 FRandom;
};
