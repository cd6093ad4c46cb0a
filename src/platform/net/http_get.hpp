// A small blocking HTTP/1.1 GET over plain http://, for worker threads (the
// remote-configuration stand-in fetches with it). Each call runs its own
// Asio context on the calling thread and returns within about `timeout`.
// Never throws: failures come back in `error`.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>
#include <utility>

namespace engine::net {

struct HttpResponse {
  int status = 0;     // 0 when no response came
  std::string body;
  std::string error;  // empty when a response was read, whatever its status

  // A response came and its status is 2xx.
  bool Ok() const { return error.empty() && status >= 200 && status < 300; }
};

struct HttpGetOptions {
  std::chrono::milliseconds timeout{10000};  // the whole exchange, name lookup included
  size_t maxBodySize = 8 << 20;              // a bigger body is an error
  // Sent as given ("Authorization" = "Bearer TOKEN"); never logged.
  std::vector<std::pair<std::string, std::string>> headers;
};

HttpResponse HttpGet(const std::string& url, const HttpGetOptions& options = {});

}  // namespace engine::net
