// korvalde-standin: a small but real stand-in for the Korvalde server kernel
// and its host services, for tests and demos. Loopback only by default.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <asio.hpp>

#include "server.h"

namespace {

// Printed to stdout by --help and to stderr after a parse error. The defaults quoted here are
// plain text that Parse does not set, so a changed default has to be changed here as well.
const char *kUsage =
    "usage: korvalde-standin [options]\n"
    "       korvalde-standin zavroctl start|kill pec|rt|isd|soapxy   (control script, see README)\n"
    "  --listen HOST:PORT        kernel address (default 127.0.0.1:8989; port 0 picks one)\n"
    "  --allow-remote            allow a non-loopback listen address\n"
    "  --hosts N                 simulated hosts (default 2)\n"
    "  --host-net A.B.C          host h listens on A.B.C.(h+1) (default 127.0.0; loopback unless --allow-remote)\n"
    "  --service-ports P,R,I,S   ports of PEC, runtime, information, SOAP (default 4442,8987,8989,4443; 0 = none)\n"
    "  --tls CERT,KEY[,CA]       TLS 1.2+ on every listener and outgoing event connection\n"
    "  --tls-verify-client       require client certificates signed by CA\n"
    "  --user NAME:PASSWORD      add a user (repeatable)\n"
    "  --users FILE              add users from NAME:PASSWORD lines\n"
    "  --allow-name-login        accept 1099 login by name\n"
    "  --tick MS                 simulation step (default 500; 0 = only on 'tick')\n"
    "  --control -|PATH          control channel on stdin/stdout or a Unix socket (both may be given)\n"
    "  --read-timeout MS         per-read deadline of a connection (default 30000)\n"
    "  --max-connections N       connections served at once; more are closed (default 64)\n"
    "  --event-wait MS           how long a subscriber may keep an event connection open (default 2000)\n"
    "  --no-seed                 start without demo templates\n"
    "  --seed N                  seed of the host figure drift (default 1)\n"
    "  -c FILE                   read options from FILE (one option per line)\n"
    "  --verbose                 log requests to stderr\n";

// Accepts a whole decimal number only: "80x" stops before the end, and "", "+5" and " 5" do not
// parse. An overflowing number fails too. A false result may still have changed out, as "80x"
// stores 80 first.
bool ToInt(const std::string &s, int &out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Empty fields in the middle are kept, but one after a final separator is dropped: "1,,3" gives
// three parts and "1,2," gives two. An empty string gives none.
std::vector<std::string> Split(const std::string &s, char sep) {
  std::vector<std::string> out;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) out.push_back(part);
  return out;
}

// Splits at the first colon, so a password may contain colons: "ann:a:b" is user ann with password
// "a:b". The name must not be empty.
bool AddUser(standin::TOptions &o, const std::string &entry) {
  size_t colon = entry.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  o.users.emplace_back(entry.substr(0, colon), entry.substr(colon + 1));
  return true;
}

// Applies options from left to right, so a later single value replaces an earlier one while users
// add up. On false, error holds the message and o may be partly filled; main then exits without
// using it. depth counts the nested -c files.
bool Parse(std::vector<std::string> args, standin::TOptions &o, std::string &error, int depth = 0) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Takes the next argument as the option's value and moves i past it, so the loop does not read
    // it as an option. Whatever follows is taken, even if it begins with dashes.
    auto value = [&](std::string &out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--listen") {
      if (!value(v)) return false;
      // The last colon separates the port, so the host part may itself contain colons.
      size_t colon = v.rfind(':');
      if (colon == std::string::npos || !ToInt(v.substr(colon + 1), o.listenPort) || o.listenPort < 0 ||
          o.listenPort > 65535) {
        error = "bad --listen " + v;
        return false;
      }
      o.listenHost = v.substr(0, colon);
    } else if (a == "--allow-remote") {
      o.allowRemote = true;
    } else if (a == "--hosts") {
      // The limit of 250 keeps the last octet of A.B.C.(h+1) below 255. A missing value gets the
      // same message as a bad one, since the text set by value() is overwritten.
      if (!value(v) || !ToInt(v, o.hosts) || o.hosts < 0 || o.hosts > 250) {
        error = "bad --hosts";
        return false;
      }
    } else if (a == "--host-net") {
      if (!value(v)) return false;
      asio::error_code ec;
      // The prefix is tested by completing it to an address: "10.0.7" is checked as 10.0.7.1. The
      // error_code overload reports failure without throwing.
      asio::ip::make_address_v4(v + ".1", ec);
      if (Split(v, '.').size() != 3 || ec) {
        error = "bad --host-net";
        return false;
      }
      o.hostNet = v;
    } else if (a == "--service-ports") {
      if (!value(v)) return false;
      auto parts = Split(v, ',');
      // Every position must be filled, with 0 for a service that is not wanted: "4442,0,8989,4443"
      // is accepted, while "4442,,8989,4443" fails on its empty second field.
      if (parts.size() != 4) {
        error = "bad --service-ports";
        return false;
      }
      for (int s = 0; s < 4; ++s)
        if (!ToInt(parts[s], o.servicePorts[s]) || o.servicePorts[s] < 0 || o.servicePorts[s] > 65535) {
          error = "bad --service-ports";
          return false;
        }
    } else if (a == "--tls") {
      if (!value(v)) return false;
      // The comma is the separator, so the file paths cannot contain one. Without a third part,
      // o.ca keeps its earlier value.
      auto parts = Split(v, ',');
      if (parts.size() < 2 || parts.size() > 3) {
        error = "bad --tls (CERT,KEY[,CA])";
        return false;
      }
      o.tls = true;
      o.cert = parts[0];
      o.key = parts[1];
      if (parts.size() == 3) o.ca = parts[2];
    } else if (a == "--tls-verify-client") {
      o.verifyClient = true;
    } else if (a == "--user") {
      if (!value(v) || !AddUser(o, v)) {
        error = "bad --user (NAME:PASSWORD)";
        return false;
      }
    } else if (a == "--users") {
      if (!value(v)) return false;
      std::ifstream in(v);
      if (!in) {
        error = "cannot read " + v;
        return false;
      }
      // Blank lines and lines starting with # are passed over; a # later in a line belongs to the
      // entry.
      std::string line;
      while (std::getline(in, line))
        if (!line.empty() && line[0] != '#') AddUser(o, line);
    } else if (a == "--allow-name-login") {
      o.allowNameLogin = true;
    } else if (a == "--tick") {
      // Zero is valid here and means no automatic steps, unlike the timeouts below, which must be
      // positive.
      if (!value(v) || !ToInt(v, o.tickMs) || o.tickMs < 0) {
        error = "bad --tick";
        return false;
      }
    } else if (a == "--control") {
      // "-" and a path go to separate fields, so giving the option twice can enable both channels.
      // A second path replaces the first.
      if (!value(v)) return false;
      (v == "-" ? o.control : o.controlSocket) = v;
    } else if (a == "--read-timeout") {
      if (!value(v) || !ToInt(v, o.readTimeoutMs) || o.readTimeoutMs <= 0) {
        error = "bad --read-timeout";
        return false;
      }
    } else if (a == "--event-wait") {
      if (!value(v) || !ToInt(v, o.eventWaitMs) || o.eventWaitMs <= 0) {
        error = "bad --event-wait";
        return false;
      }
    } else if (a == "--max-connections") {
      if (!value(v) || !ToInt(v, o.maxConnections) || o.maxConnections <= 0) {
        error = "bad --max-connections";
        return false;
      }
    } else if (a == "--no-seed") {
      o.seed = false;
    } else if (a == "--seed") {
      // Parsed as a signed int, so negative seeds are accepted; the cast wraps them, and -1
      // becomes 4294967295.
      int seed = 0;
      if (!value(v) || !ToInt(v, seed)) {
        error = "bad --seed";
        return false;
      }
      o.rngSeed = static_cast<uint32_t>(seed);
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "-c") {
      if (!value(v)) return false;
      // The command line runs at depth 0, so a chain of five files is read and a -c inside the
      // fifth fails. This also ends the recursion when a file names itself.
      if (depth > 4) {
        error = "-c nested too deeply";
        return false;
      }
      std::ifstream in(v);
      if (!in) {
        error = "cannot read config " + v;
        return false;
      }
      std::vector<std::string> fileArgs;
      std::string line;
      while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // Words are split at white space and quotes have no meaning, so a value in a file cannot
        // contain blanks. All lines form one argument list, so an option and its value may stand
        // on separate lines.
        std::istringstream words(line);
        std::string w;
        while (words >> w) fileArgs.push_back(w);
      }
      // The file's options take effect where -c stands, so options after it on the command line
      // override them.
      if (!Parse(fileArgs, o, error, depth + 1)) return false;
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      // Leaves at once, so options after --help are not checked.
      std::exit(0);
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  return true;
}

// "korvalde-standin zavroctl start|kill SERVICE": the control script that the
// service panel runs on a host through ssh. The host is ZAVRO_HOST (set by
// fake-ssh); the stand-in is reached on the control socket named by
// KORVALDE_STANDIN_CONTROL.
int Zavroctl(const std::vector<std::string> &args) {
  static const char *const usage = "usage: zavroctl start|kill pec|rt|isd|soapxy\n";
  const std::vector<std::string> services = {"pec", "rt", "isd", "soapxy"};
  if (args.size() != 2 || (args[0] != "start" && args[0] != "kill") ||
      std::find(services.begin(), services.end(), args[1]) == services.end()) {
    std::cerr << usage;
    return 2;
  }
  const char *host = std::getenv("ZAVRO_HOST");
  const char *control = std::getenv("KORVALDE_STANDIN_CONTROL");
  // getenv gives null for an unset variable; an empty one is treated the same.
  if (!host || !*host || !control || !*control) {
    std::cerr << "zavroctl: ZAVRO_HOST and KORVALDE_STANDIN_CONTROL must be set\n";
    return 2;
  }
  const std::string &action = args[0], &service = args[1];
  std::string reply;
  try {
    asio::io_context io;
    asio::local::stream_protocol::socket socket(io);
    socket.connect(asio::local::stream_protocol::endpoint(control));
    // With ZAVRO_HOST set to h1, "zavroctl start rt" sends "service h1 rt start".
    asio::write(socket, asio::buffer("service " + std::string(host) + " " + service + " " + action + "\n"));
    asio::streambuf buf;
    // May read beyond the newline, so getline below takes just the first line. A connection closed
    // before a newline arrives raises and ends in the catch.
    asio::read_until(socket, buf, '\n');
    std::istream in(&buf);
    std::getline(in, reply);
  } catch (const std::exception &e) {
    std::cerr << "zavroctl: cannot reach the server: " << e.what() << "\n";
    return 1;
  }
  // Tests the prefix only, because a successful reply can carry more text, such as "ok already
  // running".
  if (reply.rfind("ok", 0) != 0) {
    std::cerr << "zavroctl: " << reply << "\n";
    return 1;
  }
  if (action == "kill")
    std::cout << "Killed " << service << " on " << host << "\n";
  else if (reply == "ok already running")
    std::cout << service << " already running\n";
  else
    std::cout << "Starting " << service << " on " << host << " ... done\n";
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // Checked before option parsing, since Parse would reject zavroctl as an unknown option. The
  // helper gets only the words after it.
  if (argc >= 2 && std::string(argv[1]) == "zavroctl")
    return Zavroctl(std::vector<std::string>(argv + 2, argv + argc));
  standin::TOptions options;
  std::string error;
  if (!Parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::cerr << "korvalde-standin: " << error << "\n" << kUsage;
    return 2;
  }
  // Must run before the demo users are filled in below; afterwards the list is never empty and
  // this test could no longer tell that none were given.
  if (options.allowRemote && (options.users.empty() || options.allowNameLogin)) {
    // The demo passwords and the password-less login stay on this machine.
    std::cerr << "korvalde-standin: --allow-remote needs --user or --users and excludes --allow-name-login\n";
    return 2;
  }
  if (options.users.empty()) {
    // Demo users when none are given.
    options.users = {{"demo", "demo"}, {"korv", "wexo"}};
  }
  // Failures while the server is set up or runs arrive here as exceptions and become exit status
  // 1; otherwise the result of Run is the exit status.
  try {
    standin::TServer server(options);
    return server.Run();
  } catch (const std::exception &e) {
    std::cerr << "korvalde-standin: " << e.what() << "\n";
    return 1;
  }
}
