// The stand-in's helper programs: fake-ssh with the zavroctl control script
// (what the service panel runs on a host), and the fake java that starts the
// stand-in in place of a local server kernel.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "client/standin_fixture.h"
#include "client/wire_request.h"

using standin_test::Call;
using standin_test::TStandin;
using standin_test::TTempDir;

namespace {

const std::string ToolsDir = std::string(VDR_SOURCE_DIR) + "/standin/tools";

struct TRun {
  std::string output;  // standard output and error
  // Stays -1 when the pipe cannot be opened or the shell dies of a signal, so neither looks like a
  // real exit status of 0 to 255.
  int exit = -1;
};

// Runs a shell command line and collects its output and exit status.
TRun Shell(const std::string &command) {
  TRun r;
  // The redirection is appended to the text, so in a compound command it would bind to the last
  // part only.
  FILE *pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) r.output += buf;
  // Called after reading to the end of the output, so the child cannot block on a full pipe while
  // it is being waited for.
  int status = ::pclose(pipe);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class StandinToolsTest : public ::testing::Test {
protected:
  void SetUp() override {
    FServer.Start({"--control", FDir.File("control.sock")});
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // script reads it.
    std::ofstream(FDir.File("users")) << "pecuser:secret\n";
  }
  void TearDown() override {
    FServer.Stop();
    EXPECT_TRUE(FServer.CleanExit());
  }
  // The last part of the address is h + 1: host 1 ends in .2.
  std::string HostAddress(int h) const { return FServer.HostNet() + "." + std::to_string(h + 1); }

  // ssh as the service panel runs it: the script command after the destination.
  TRun Ssh(const std::string &arguments, const std::string &env = "") {
    // The caller's env comes after the fixed variables and so overrides them. Both strings reach
    // the shell unquoted, so a value with spaces needs its own quotes, as FAKE_SSH_HOSTS has.
    return Shell("env KORVALDE_STANDIN=" + TStandin::DefaultExe() + " KORVALDE_STANDIN_CONTROL=" +
                 FDir.File("control.sock") + " PATH=" + ToolsDir + ":/usr/bin:/bin " + env + " " + ToolsDir +
                 "/fake-ssh -ssh " + arguments);
  }

  TTempDir FDir;
  TStandin FServer;
};

TEST_F(StandinToolsTest, ServicesStartAndStopThroughSsh) {
  const std::string node1 = HostAddress(1);
  const std::string users = "FAKE_SSH_USERS=" + FDir.File("users");
  const std::string hosts = "FAKE_SSH_HOSTS='" + HostAddress(1) + " " + HostAddress(2) + "'";
  struct Case {
    const char *name;
    std::string arguments, env;
    int exit;
    std::string output;
    int pecAfter;  // result of a status query to node1's execution client afterwards
  };
  const std::vector<Case> cases = {
      {"kill", "-pw secret pecuser@" + node1 + " zavroctl kill pec", users, 0, "Killed pec on " + node1 + "\n", -3},
      {"start", "pecuser@" + node1 + " zavroctl start pec", "", 0, "Starting pec on " + node1 + " ... done\n", 0},
      {"start again", "pecuser@" + node1 + " zavroctl start pec", hosts, 0, "pec already running\n", 0},
      {"wrong password", "-pw nope pecuser@" + node1 + " zavroctl kill pec", users, 255, "Access denied\n", 0},
      {"no password", "pecuser@" + node1 + " zavroctl kill pec", users, 255, "Access denied\n", 0},
      {"option as user", "-oProxyCommand=x@" + node1 + " zavroctl kill pec", "", 255, "fake-ssh: bad destination\n",
       0},
      {"option as host", "pecuser@-x zavroctl kill pec", "", 255, "fake-ssh: bad destination\n", 0},
      {"unknown host", "pecuser@10.9.9.9 zavroctl kill pec", hosts, 255,
       "ssh: connect to host 10.9.9.9 port 22: Connection refused\n", 0},
      {"host without services", "pecuser@10.9.9.9 zavroctl kill pec", "", 1,
       "zavroctl: error unknown host 10.9.9.9\n", 0},
      {"bad action", "pecuser@" + node1 + " zavroctl restart pec", "", 2,
       "usage: zavroctl start|kill pec|rt|isd|soapxy\n", 0},
      {"bad service", "pecuser@" + node1 + " zavroctl kill web", "", 2,
       "usage: zavroctl start|kill pec|rt|isd|soapxy\n", 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TRun r = Ssh(c.arguments, c.env);
    EXPECT_EQ(r.exit, c.exit) << r.output;
    EXPECT_EQ(r.output, c.output);
    // After a refused command, 0 shows that the service was left running; -3 means that nothing
    // accepts the connection.
    EXPECT_EQ(Call(node1, 4442, 111).code, c.pecAfter);
  }
  // The runtime service of the other host, killed and started by script name.
  EXPECT_EQ(Ssh("u@" + HostAddress(2) + " zavroctl kill rt").exit, 0);
  EXPECT_EQ(Call(HostAddress(2), 8987, 111).code, -3);
  EXPECT_EQ(Call(HostAddress(2), 4442, 111).code, 0) << "only the one service";
  EXPECT_EQ(Ssh("u@" + HostAddress(2) + " zavroctl start rt").exit, 0);
  EXPECT_EQ(Call(HostAddress(2), 8987, 111).code, 0);
}

TEST(StandinFakeJava, StartsTheStandinInPlaceOfTheKernel) {
  TTempDir dir;
  std::ofstream(dir.File("kernel.cfg")) << "# local kernel\n--listen 127.0.0.1:0\n--tick 0\n--hosts 0\n";
  const std::string java = "env KORVALDE_STANDIN=" + TStandin::DefaultExe() + " " + ToolsDir + "/fake-jdk/bin/java";
  // Opened directly because Shell would read until the process ends, and this one must keep
  // running. The quotes stop the semicolon in the class path from ending the shell command.
  FILE *pipe = ::popen((java + " -cp 'lib/a.jar;lib/b.jar' plumex.korvalde.kernel.Zavro -c " + dir.File("kernel.cfg"))
                           .c_str(),
                       "r");
  ASSERT_NE(pipe, nullptr);
  char line[256] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
  const std::string prefix = "listening 127.0.0.1:";
  ASSERT_EQ(std::string(line).rfind(prefix, 0), 0u) << line;
  const int port = std::stoi(std::string(line).substr(prefix.size()));
  EXPECT_EQ(Call("127.0.0.1", port, 101).code, 0);
  auto bye = Call("127.0.0.1", port, 999, {std::string("quit")});
  EXPECT_EQ(bye.code, 0);
  EXPECT_EQ(bye.text, "Bye");
  int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Later connections are refused.
  EXPECT_EQ(Call("127.0.0.1", port, 101).code, -3);

  TRun other = Shell(java + " -cp x.jar com.example.Main");
  EXPECT_EQ(other.exit, 1);
  EXPECT_NE(other.output.find("only the server kernel"), std::string::npos) << other.output;
}

}  // namespace
