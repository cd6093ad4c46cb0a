/*
 * Checks ParseUrl and PercentEncode with fixed inputs. ParseUrl yields either the parts of an
 * address or an error text, and two tables cover those outcomes, with the input text attached to
 * most failures. The last test covers encoding on its own.
 */
#include <gtest/gtest.h>

#include "platform/net/url.hpp"

using namespace engine::net;

TEST(Url, SplitsAddressesIntoTheirParts) {
  struct Case {
    std::string text, scheme, host;
    uint16_t port;
    std::string path, query;
  };
  // Scheme and host come back in lower case, a missing port follows the scheme (443 for wss, 80
  // for http), and a missing path becomes "/". IPv6 brackets and the "#top" fragment are dropped.
  const Case cases[] = {
      {"ws://127.0.0.1:8888/socket.io/", "ws", "127.0.0.1", 8888, "/socket.io/", ""},
      {"WSS://Game.Example.com/socket.io/?app=3", "wss", "game.example.com", 443, "/socket.io/", "app=3"},
      {"http://localhost", "http", "localhost", 80, "/", ""},
      {"https://[::1]:9443/remote-config#top", "https", "::1", 9443, "/remote-config", ""},
      {"http://h:81?x=1", "http", "h", 81, "/", "x=1"},
  };
  for (const auto& c : cases) {
    auto url = ParseUrl(c.text);
    ASSERT_TRUE(url) << c.text << ": " << url.error();
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->query, c.query) << c.text;
  }
}

TEST(Url, RefusesWhatItCannotConnectToSayingWhy) {
  struct Case {
    std::string text, reason;
  };
  // Ports must be whole numbers from 1 to 65535: 0 and 70000 fall outside, and "80x" is refused
  // rather than read as 80.
  const Case cases[] = {
      {"", "no scheme in \"\""},
      {"127.0.0.1:8888", "no scheme in \"127.0.0.1:8888\""},
      {"ftp://h/", "unsupported scheme \"ftp\""},
      {"ws://", "no host"},
      {"ws://:80/", "no host"},
      {"ws://h:0/", "bad port \"0\""},
      {"ws://h:70000/", "bad port \"70000\""},
      {"ws://h:80x/", "bad port \"80x\""},
      {"ws://user@h/", "user information in the address is not supported"},
      {"ws://[::1/", "unclosed IPv6 literal"},
      {"ws://[::1]x/", "text after the IPv6 literal"},
      {"ws://h/a b", "white space or control characters in the address"},
  };
  for (const auto& c : cases) {
    auto url = ParseUrl(c.text);
    ASSERT_FALSE(url) << c.text;
    // The comparison is exact, so rewording an error in ParseUrl breaks this table.
    EXPECT_EQ(url.error(), c.reason) << c.text;
  }
}

TEST(Url, PercentEncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("abc-XYZ_0.9~"), "abc-XYZ_0.9~");
  // Encoding works byte by byte: "é" is two bytes in UTF-8 and becomes %C3%A9. The slash is
  // escaped too, so a whole path passed through would lose its separators.
  EXPECT_EQ(PercentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}
