// A server's reply from hostile bytes, on a real loopback connection: the
// first byte picks the request, the rest is what the server sends back. The
// request job reads the framed reply (result code, text) and, when it is
// taken, merges it into the live model as the session would.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "client/zavroclient.h"
#include "model/zqr/zqrlive.h"
#include "model/zqr/zqrmodel.h"

namespace {

// One listening socket on loopback for the whole run.
class TLoopbackServer {
public:
  TLoopbackServer() {
    FListen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(FListen, 4) != 0 ||
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
      std::abort();
    Port = ntohs(addr.sin_port);
  }

  // Accepts one connection, sends the reply, ends its side and waits until
  // the client has closed.
  void Answer(const std::string &reply) {
    const int c = ::accept(FListen, nullptr, nullptr);
    if (c < 0) return;
    for (size_t sent = 0; sent < reply.size();) {
      const ssize_t n = ::send(c, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
    char buf[4096];
    pollfd p{c, POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::recv(c, buf, sizeof buf, 0) > 0) {
    }
    ::close(c);
  }

  int Port = 0;

private:
  int FListen = -1;
};

std::unique_ptr<TJobClient> MakeJob(unsigned pick, TZQRLiveDataModel &live) {
  auto with = [&live](auto job) {
    job->LiveModel = &live;
    job->POID = "1";
    job->IOID = "12";
    job->TOID = "0";
    return job;
  };
  switch (pick % 8) {
    case 0: return with(std::make_unique<TJobKVCgetTemplate>());
    case 1: return with(std::make_unique<TJobKVCgetOneTemplate>());
    case 2: return with(std::make_unique<TJobKVCgetInstanceList>());
    case 3: return with(std::make_unique<TJobKVCgetInstMonList>());
    case 4: {
      auto job = with(std::make_unique<TJobKVCgetOneQVLTemplate>());
      job->Parts = ltdAll;
      return job;
    }
    case 5: {
      auto job = std::make_unique<TJobKVCgetResources>();
      job->LiveModel = &live;
      job->Filter = "any";
      return job;
    }
    case 6: {
      auto job = std::make_unique<TJobKVCgetResourceLog>();
      job->LiveModel = &live;
      job->Filter = "HOST-1";
      return job;
    }
    default: {
      auto job = std::make_unique<TJobKVCLogin>();
      job->User = "ann";
      job->Password = "secret";
      return job;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TLoopbackServer *server = [] {
    RegisterDataClasses();
    return new TLoopbackServer;
  }();
  if (size == 0) return 0;
  const std::string reply(reinterpret_cast<const char *>(data) + 1, size - 1);
  TZQRLiveDataModel live;
  std::unique_ptr<TJobClient> job = MakeJob(data[0], live);
  job->Host = "127.0.0.1";
  job->Port = server->Port;
  job->TimeoutMs = 5000;
  job->CommandCode = 1002;
  std::thread peer([&] { server->Answer(reply); });
  job->Execute();
  peer.join();
  job->DeliverResult();
  return 0;
}
