// Test helper: runs the real korvalde-standin binary on a loopback port chosen
// by the stand-in itself, drives its control channel over stdin/stdout, and
// makes throw-away TLS certificates with the openssl command line tool.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace standin_test {

#ifdef STANDIN_EXE
inline std::string StandinExe() { return STANDIN_EXE; }
#endif

// A loopback port nobody listens on right now (for "connection refused").
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("FreePort: cannot bind");
  }
  int port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// A random 127.x.y network for the simulated hosts, so parallel tests do not
// collide on the fixed service ports.
inline std::string RandomHostNet() {
  std::random_device rd;
  return "127." + std::to_string(10 + rd() % 240) + "." + std::to_string(1 + rd() % 250);
}

class TTempDir {
public:
  TTempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "vdr-test-XXXXXX").string();
    if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    FPath = templ;
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempDir(const TTempDir &) = delete;
  TTempDir &operator=(const TTempDir &) = delete;
  const std::filesystem::path &Path() const { return FPath; }
  std::string File(const std::string &name) const { return (FPath / name).string(); }

private:
  std::filesystem::path FPath;
};

struct TCerts {
  std::string caCert, serverCert, serverKey, clientCert, clientKey;
};

// Generates a CA, a server certificate for 127.0.0.1 and a client
// certificate, all signed by the CA. prefix keeps several sets apart.
// extraIPs: more addresses the server certificate is valid for (the
// simulated hosts).
inline TCerts MakeCerts(const TTempDir &dir, const std::string &prefix = "",
                        const std::vector<std::string> &extraIPs = {}) {
  auto f = [&](const std::string &n) { return dir.File(prefix + n); };
  {
    std::ofstream ext(f("ext.cnf"));
    ext << "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyAgreement\n"
           "extendedKeyUsage=serverAuth,clientAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost";
    for (const auto &ip : extraIPs) ext << ",IP:" << ip;
    ext << "\n";
  }
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string quiet = " >/dev/null 2>&1";
  std::vector<std::string> cmds = {
      "openssl req -x509" + key + " -keyout " + f("ca.key") + " -out " + f("ca.crt") +
          " -days 2 -subj /CN=Vindra-Test-CA" + quiet,
      "openssl req" + key + " -keyout " + f("server.key") + " -out " + f("server.csr") + " -subj /CN=127.0.0.1" + quiet,
      "openssl x509 -req -in " + f("server.csr") + " -CA " + f("ca.crt") + " -CAkey " + f("ca.key") +
          " -CAcreateserial -out " + f("server.crt") + " -days 2 -extfile " + f("ext.cnf") + quiet,
      "openssl req" + key + " -keyout " + f("client.key") + " -out " + f("client.csr") + " -subj /CN=vindra-client" + quiet,
      "openssl x509 -req -in " + f("client.csr") + " -CA " + f("ca.crt") + " -CAkey " + f("ca.key") +
          " -CAcreateserial -out " + f("client.crt") + " -days 2 -extfile " + f("ext.cnf") + quiet,
  };
  for (const auto &c : cmds)
    if (std::system(c.c_str()) != 0) throw std::runtime_error("certificate generation failed: " + c);
  return {f("ca.crt"), f("server.crt"), f("server.key"), f("client.crt"), f("client.key")};
}

// One running stand-in. Start() waits until it listens; the destructor stops it.
class TStandin {
public:
  TStandin() = default;
  ~TStandin() { Stop(); }
  TStandin(const TStandin &) = delete;
  TStandin &operator=(const TStandin &) = delete;

  // Extra options go after the defaults (an ephemeral kernel port, control on
  // stdin, a manual simulation clock, a random host network).
  void Start(const std::vector<std::string> &extra = {}, const std::string &exe = DefaultExe()) {
    ::signal(SIGPIPE, SIG_IGN);  // a stand-in that died must not take the test with it
    if (FHostNet.empty()) FHostNet = RandomHostNet();
    std::vector<std::string> args = {exe, "--listen", "127.0.0.1:0", "--control", "-", "--tick", "0",
                                     "--host-net", FHostNet};
    args.insert(args.end(), extra.begin(), extra.end());
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int rc = ::posix_spawn(&FPid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    FIn = in[1];
    FOut = out[0];
    if (rc != 0) {
      FPid = -1;
      throw std::runtime_error("cannot start " + exe);
    }
    FStarted = true;
    std::string line = ReadLine(30000);
    const std::string prefix = "listening 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("stand-in did not start: " + line);
    const std::string port = line.substr(prefix.size());
    std::from_chars(port.data(), port.data() + port.size(), FPort);
  }

  int Port() const { return FPort; }
  const std::string &HostNet() const { return FHostNet; }
  // Chooses the simulated hosts' network before Start (a random one otherwise).
  void SetHostNet(const std::string &net) { FHostNet = net; }

  // Sends one control command; returns the reply lines ("ok ..." first).
  std::vector<std::string> Command(const std::string &line) {
    std::string text = line + "\n";
    if (::write(FIn, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      throw std::runtime_error("control write failed");
    std::vector<std::string> reply{ReadLine(30000)};
    size_t count = 0;
    const std::string &first = reply[0];
    if (first.rfind("ok ", 0) == 0 && (line == "requests" || line == "dump")) {
      std::string n = first.substr(3);
      std::from_chars(n.data(), n.data() + n.size(), count);
    }
    for (size_t i = 0; i < count; ++i) reply.push_back(ReadLine(30000));
    return reply;
  }

  // Sends a command that must answer "ok".
  void Ok(const std::string &line) {
    auto r = Command(line);
    if (r.empty() || r[0].rfind("ok", 0) != 0) throw std::runtime_error(line + ": " + (r.empty() ? "" : r[0]));
  }

  // The request log, one line per request.
  std::vector<std::string> Requests() {
    auto r = Command("requests");
    r.erase(r.begin());
    return r;
  }

  // Waits until the stand-in has logged at least n requests.
  bool WaitRequests(size_t n, int timeoutMs = 20000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Requests().size() < n) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  void Stop() {
    if (FPid <= 0) return;
    if (FIn >= 0) {
      static const char quit[] = "quit\n";
      [[maybe_unused]] auto n = ::write(FIn, quit, sizeof quit - 1);
      ::close(FIn);
      FIn = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(FPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, &status, 0);
        FKilled = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FExitStatus = status;
    FPid = -1;
    if (FOut >= 0) ::close(FOut);
    FOut = -1;
  }

  int ExitStatus() const { return FExitStatus; }
  // True when the stand-in was never started or ended by itself with status 0
  // (a sanitizer report in the stand-in makes this false).
  bool CleanExit() const {
    if (!FStarted) return true;
    return FPid <= 0 && !FKilled && WIFEXITED(FExitStatus) && WEXITSTATUS(FExitStatus) == 0;
  }

  static std::string DefaultExe() {
#ifdef STANDIN_EXE
    return STANDIN_EXE;
#else
    return "korvalde-standin";
#endif
  }

private:
  std::string ReadLine(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      size_t nl = FBuffer.find('\n');
      if (nl != std::string::npos) {
        std::string line = FBuffer.substr(0, nl);
        FBuffer.erase(0, nl + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("stand-in: no reply in time");
      pollfd p{FOut, POLLIN, 0};
      int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) continue;
      char buf[4096];
      ssize_t n = ::read(FOut, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("stand-in: control channel closed");
      FBuffer.append(buf, static_cast<size_t>(n));
    }
  }

  pid_t FPid = -1;
  int FIn = -1, FOut = -1;
  int FPort = 0;
  int FExitStatus = 0;
  bool FStarted = false;
  bool FKilled = false;
  std::string FHostNet;
  std::string FBuffer;
};

}  // namespace standin_test
