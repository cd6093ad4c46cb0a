#include <gtest/gtest.h>

#include "platform/net/url.hpp"

using namespace engine::net;

TEST(Url, SplitsAddressesIntoTheirParts) {
  struct Case {
    std::string text, scheme, host;
    uint16_t port;
    std::string path, query;
  };
  const Case cases[] = {
      {"ws://127.0.0.1:8888/socket.io/", "ws", "127.0.0.1", 8888, "/socket.io/", ""},
      {"WSS://Game.Example.com/socket.io/?app=3", "wss", "game.example.com", 443, "/socket.io/", "app=3"},
      {"http://localhost", "http", "localhost", 80, "/", ""},
      {"https://[::1]:9443/remote-config#top", "https", "::1", 9443, "/remote-config", ""},
      {"http://h:81?x=1", "http", "h", 81, "/", "x=1"},
  };
  for (const auto& c : cases) {
    std::string error;
    auto url = ParseUrl(c.text, error);
    ASSERT_TRUE(url) << c.text << ": " << error;
    EXPECT_EQ(url->scheme, c.scheme) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port, c.port) << c.text;
    EXPECT_EQ(url->path, c.path) << c.text;
    EXPECT_EQ(url->query, c.query) << c.text;
  }
}

TEST(Url, RefusesWhatItCannotConnectTo) {
  for (std::string text : {"", "127.0.0.1:8888", "ftp://h/", "ws://", "ws://:80/", "ws://h:0/", "ws://h:70000/",
                           "ws://h:80x/", "ws://user@h/", "ws://[::1/", "ws://h/a b"}) {
    std::string error;
    EXPECT_FALSE(ParseUrl(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(Url, PercentEncodingKeepsOnlyUnreservedCharacters) {
  EXPECT_EQ(PercentEncode("abc-XYZ_0.9~"), "abc-XYZ_0.9~");
  EXPECT_EQ(PercentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
}
