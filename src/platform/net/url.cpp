/*
 * Splits an address into a Url, writes its parts back as text, and percent-encodes strings.
 * ParseUrl works from left to right: the scheme, which also sets the default port, then the
 * authority, then path and query, with the fragment dropped. ParseAuthority must run after the
 * default port is stored, because it overwrites the port just when the address names one.
 */
#include "platform/net/url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace engine::net {
namespace {

// Also decides which schemes are accepted, since ParseUrl refuses one without a default port.
// Expects lower case.
std::optional<uint16_t> DefaultPort(const std::string& scheme) {
  if (scheme == "ws" || scheme == "http") return 80;
  if (scheme == "wss" || scheme == "https") return 443;
  return std::nullopt;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool ParsePort(std::string_view text, uint16_t& port) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so the `end` test is what refuses "80x". `port` keeps
  // its value on failure.
  if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// Splits "host[:port]" or "[v6]:port" into the Url's host and port.
Result<void> ParseAuthority(std::string_view authority, Url& url) {
  if (authority.find('@') != std::string_view::npos)
    return Failure{"user information in the address is not supported"};
  std::string_view host = authority;
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return Failure{"unclosed IPv6 literal"};
    // The brackets are not stored: "[::1]:8080" gives host "::1" and port text "8080".
    host = authority.substr(1, close - 1);
    auto rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return Failure{"text after the IPv6 literal"};
      port = rest.substr(1);
    }
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return Failure{"no host"};
  url.host = Lower(host);
  // An empty port, as in "host:", keeps the scheme's default.
  if (!port.empty() && !ParsePort(port, url.port)) return Failure{"bad port \"" + std::string(port) + "\""};
  return {};
}

}  // namespace

std::string Url::HostHeader() const {
  // A colon in the host brings the brackets back, so "::1" with port 80 gives "[::1]:80". The port
  // is written even when it is the default.
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port);
}

std::string Url::WithoutQuery() const { return scheme + "://" + HostHeader() + path; }

Result<Url> ParseUrl(std::string_view text) {
  // As unsigned char, bytes from 0x80 up pass; as signed ones they would compare below 0x20 and be
  // refused.
  if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return Failure{"white space or control characters in the address"};
  auto sep = text.find("://");
  if (sep == std::string_view::npos) return Failure{"no scheme in \"" + std::string(text) + "\""};
  Url url;
  url.scheme = Lower(text.substr(0, sep));
  auto port = DefaultPort(url.scheme);
  if (!port) return Failure{"unsupported scheme \"" + url.scheme + "\""};
  url.port = *port;
  auto rest = text.substr(sep + 3);
  // Cut before the search for '/' or '?', so that a slash inside the fragment cannot end the
  // authority.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  auto slash = rest.find_first_of("/?");
  if (auto authority = ParseAuthority(rest.substr(0, slash), url); !authority) return Failure{authority.error()};
  if (slash == std::string_view::npos) {
    url.path = "/";
    return url;
  }
  auto target = rest.substr(slash);
  auto q = target.find('?');
  url.path = std::string(target.substr(0, q));
  if (url.path.empty()) url.path = "/";
  if (q != std::string_view::npos) url.query = std::string(target.substr(q + 1));
  return url;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // Bytes outside this set become '%' and two hex digits, so a space gives "%20". Being
    // unsigned, `c >> 4` stays within kHex.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace engine::net
