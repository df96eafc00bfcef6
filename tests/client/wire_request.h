// Test helper: one raw request with an arbitrary argument list, run
// synchronously on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "client/socketzavro.h"

namespace standin_test {

using TArgValue = std::variant<int32_t, std::string>;

class TTestRequest : public TJobOpClient {
public:
  std::vector<TArgValue> Args;

  void WriteArgs() override {
    for (const auto &a : Args) {
      if (std::holds_alternative<int32_t>(a))
        Socket().WriteInteger(std::get<int32_t>(a));
      else
        Socket().WriteString(std::get<std::string>(a));
    }
  }
};

struct TCallResult {
  int code = 0;
  std::string text;
};

// Sends one request to host:port and returns the result code and text.
inline TCallResult Call(const std::string &host, int port, int32_t code, std::vector<TArgValue> args = {},
                        const std::string &key = "", int timeoutMs = 20000) {
  TTestRequest job;
  job.Host = host;
  job.Port = port;
  job.TimeoutMs = timeoutMs;
  job.CommandCode = code;
  job.SessionKey = key;
  job.Args = std::move(args);
  job.Execute();
  return {job.ResultCode(), job.ReplyText()};
}

}  // namespace standin_test
