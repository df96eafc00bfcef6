// The stand-in server with three simulated hosts, logged in as the demo user
// with the resources listed, and the settings pointed at the stand-in's fake
// ssh and control script, as the service panel's tests need them.
#pragma once

#include <cstdlib>
#include <string>

#include "client/session_support.h"
#include "model/settings/options_data.h"

class TServiceStandinTest : public session_test::SessionTest {
protected:
  static std::string ServiceTools() { return std::string(VDR_SOURCE_DIR) + "/standin/tools"; }

  void StartHostsWithServiceTools() {
    StartServer({"--hosts", "3", "--control", FDir.File("control.sock")});
    LoginDemo();
    FSession->GetResources("any", "NAME");
    ::setenv("KORVALDE_STANDIN", standin_test::TStandin::DefaultExe().c_str(), 1);
    ::setenv("KORVALDE_STANDIN_CONTROL", FDir.File("control.sock").c_str(), 1);
    TOptionsDataObject *o = GetOptions();
    o->SetPecSshCommand(ServiceTools() + "/fake-ssh");
    o->SetPecUser("pecuser");
    o->SetPecPassword("secret");
    o->SetZavroctlCommands({ServiceTools() + "/zavroctl %s %s"});
    o->SetZavroctlCommandIndex(0);
  }

  // The stand-in's control socket lives here.
  standin_test::TTempDir FDir;
};
