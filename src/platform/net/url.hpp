// Splitting the addresses the network clients are given (ws, wss, http,
// https) into the parts a connection needs, and percent-encoding of query
// values. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/result.hpp"

namespace engine::net {

struct Url {
  std::string scheme;  // lower case: "ws", "wss", "http" or "https"
  std::string host;    // without brackets for an IPv6 literal
  uint16_t port = 0;   // the scheme's default when the address names none
  std::string path;    // starts with "/"
  std::string query;   // after "?", without it; may be empty

  bool Secure() const { return scheme == "wss" || scheme == "https"; }
  // "host:port" as the Host header wants it.
  std::string HostHeader() const;
  // scheme://host:port/path, without the query (safe to log).
  std::string WithoutQuery() const;
};

// Parses an absolute address, or says why it is not one.
Result<Url> ParseUrl(std::string_view text);

// RFC 3986 unreserved characters stay, every other byte becomes %XX.
std::string PercentEncode(std::string_view text);

}  // namespace engine::net
