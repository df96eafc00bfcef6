/*
 * Keeps the number of running hosts moving towards randomly drawn targets. Tick counts down
 * between rounds; a round draws the next pause, logs in, requests the resources and counts the
 * hosts up in the model, then lets Change start or stop a limited number through the panel.
 */
#include "zavroclient_shaker.h"

#include <algorithm>
#include <vector>

#include "client/kvcjobs.h"
#include "client/servicecontrol.h"
#include "model/base/dbg.h"
#include "model/base/utils.h"
#include "model/check/zqrchecker_facade.h"
#include "model/zqr/zqrresource.h"

TZavroClientShaker::TZavroClientShaker(unsigned seed) : FRandom(seed) {}

int TZavroClientShaker::Draw(int from, int to) { return std::uniform_int_distribution<int>(from, to)(FRandom); }

// Wraps around at the limits instead of clamping: 1200 doubled gives 2400 and so 60, while 100
// halved gives 50 and so 1800. With both draws above 75 the period stays as it was.
int TZavroClientShaker::NextPeriod(int period, int draw1, int draw2) {
  if (draw1 > 75) period *= 2;
  if (draw2 > 75) period /= 2;
  if (period > 1800) return 60;
  if (period < 60) return 1800;
  return period;
}

void TZavroClientShaker::Tick() {
  if (Countdown > 0) {
    --Countdown;
    return;
  }
  // Drawn in its own statement because C++ leaves the evaluation order of arguments open; a given
  // seed thus keeps its sequence.
  const int draw1 = Draw(0, 99);
  Period = NextPeriod(Period, draw1, Draw(0, 99));
  Countdown = Period;

  FSession->Login(LoginUser, LoginPassword);
  FSession->GetResources("any", "NAME");
  int up = 0, total = 0;
  ZQRCheckerFacade().CountHostsUp(FModel->Root(), up, total);
  if (total == 0) {
    Dbg().Log("Found no hosts - nothing to shake");
    return;
  }
  if (Target < 0 || Target == up) {
    // The upper bound total - 1 means a target never asks for all hosts up.
    Target = Draw(0, total - 1);
    if (Draw(0, 99) > 75) MaxChange *= 2;
    if (Draw(0, 99) > 75) MaxChange /= 2;
    // Halving 1 would stop the shaking for good.
    MaxChange = std::max(1, MaxChange);
  }
  Dbg().Log(Fmt("Found %d/%d hosts - Target %d - Sleep %d", up, total, Target, Period));
  const int difference = up - Target;
  if (difference > 0) {
    // With 7 up, target 3 and MaxChange 2, this round stops 2 and leaves the rest to later ones.
    const int n = std::min(difference, MaxChange);
    Dbg().Log(Fmt("Stopping %d", n));
    Change("UP", n, false);
  } else if (difference < 0) {
    const int n = std::min(-difference, MaxChange);
    Dbg().Log(Fmt("Starting %d", n));
    Change("DOWN", n, true);
  }
}

void TZavroClientShaker::Change(const std::string &state, int count, bool start) {
  if (!Panel) {
    Dbg().Log("No service panel to change hosts with");
    return;
  }
  // The hosts first, then the requests: the panel's replies change the model.
  std::vector<std::unique_ptr<TZQRHost>> hosts;
  // Takes the first matching hosts in document order, fewer than count if the model has no more.
  for (pugi::xml_node n : FModel->DocumentElement().child("RESOURCES").children("HOST")) {
    if (static_cast<int>(hosts.size()) >= count) break;
    if (state != n.attribute("STATE").value()) continue;
    if (auto host = As<TZQRHost>(FModel->ObjectForNode(n))) hosts.push_back(std::move(host));
  }
  for (auto &host : hosts) {
    if (start)
      Panel->StartServices(*host, smAll);
    else
      Panel->StopServices(*host, smAll);
  }
}
