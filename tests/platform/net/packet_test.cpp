#include <gtest/gtest.h>

#include "platform/net/engine_io_packet.hpp"
#include "platform/net/socket_io_packet.hpp"

using namespace engine::net;

namespace {

SocketPacket Packet(SocketPacketType type, std::string nsp, std::optional<uint64_t> id, std::string data,
                    unsigned attachments = 0) {
  SocketPacket p = MakeSocketPacket(type, std::move(data), id);
  p.nsp = std::move(nsp);
  p.attachments = attachments;
  return p;
}

}  // namespace

TEST(EngineIoPacket, DecodesEveryTypeAndEncodesBackTheSameFrame) {
  struct Case {
    std::string frame;
    EnginePacketType type;
    std::string data;
  };
  const Case cases[] = {
      {R"(0{"sid":"a"})", EnginePacketType::Open, R"({"sid":"a"})"},
      {"1", EnginePacketType::Close, ""},
      {"2", EnginePacketType::Ping, ""},
      {"3probe", EnginePacketType::Pong, "probe"},
      {R"(42["hi"])", EnginePacketType::Message, R"(2["hi"])"},
      {"5", EnginePacketType::Upgrade, ""},
      {"6", EnginePacketType::Noop, ""},
  };
  for (const auto& c : cases) {
    std::string error;
    auto p = DecodeEnginePacket(c.frame, error);
    ASSERT_TRUE(p) << c.frame << ": " << error;
    EXPECT_EQ(p->type, c.type) << c.frame;
    EXPECT_EQ(p->data, c.data) << c.frame;
    EXPECT_EQ(EncodeEnginePacket(p->type, p->data), c.frame);
  }
}

TEST(EngineIoPacket, RefusesEmptyAndUnknownFramesWithAReason) {
  for (std::string frame : {"", "7", "9x", "x42", "b4AAE="}) {
    std::string error;
    EXPECT_FALSE(DecodeEnginePacket(frame, error)) << frame;
    EXPECT_FALSE(error.empty()) << frame;
  }
}

TEST(EngineIoPacket, HandshakeNeedsAnIdAndPositivePingTimes) {
  std::string error;
  auto hs = ParseEngineHandshake(
      R"({"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})",
      error);
  ASSERT_TRUE(hs) << error;
  EXPECT_EQ(hs->sid, "lv_VI97HAXpY6yYWAAAC");
  EXPECT_EQ(hs->pingInterval.count(), 25000);
  EXPECT_EQ(hs->pingTimeout.count(), 20000);
  EXPECT_EQ(hs->maxPayload, 1000000u);

  const char* bad[] = {
      "",
      "not json",
      "[1,2]",
      R"({"pingInterval":1,"pingTimeout":1})",
      R"({"sid":"","pingInterval":1,"pingTimeout":1})",
      R"({"sid":7,"pingInterval":1,"pingTimeout":1})",
      R"({"sid":"a","pingTimeout":1})",
      R"({"sid":"a","pingInterval":0,"pingTimeout":1})",
      R"({"sid":"a","pingInterval":-5,"pingTimeout":1})",
      R"({"sid":"a","pingInterval":"25000","pingTimeout":1})",
      R"({"sid":"a","pingInterval":1.5,"pingTimeout":1})",
      R"({"sid":"a","pingInterval":1,"pingTimeout":99999999999})",
  };
  for (const char* text : bad) {
    std::string why;
    EXPECT_FALSE(ParseEngineHandshake(text, why)) << text;
    EXPECT_FALSE(why.empty()) << text;
  }
}

TEST(SocketIoPacket, DecodesTheWireFormsAndEncodesThemBack) {
  struct Case {
    std::string text;
    SocketPacket packet;
  };
  const Case cases[] = {
      {"0", Packet(SocketPacketType::Connect, "/", std::nullopt, "")},
      {R"(0{"sid":"abc"})", Packet(SocketPacketType::Connect, "/", std::nullopt, R"({"sid":"abc"})")},
      {"0/admin,", Packet(SocketPacketType::Connect, "/admin", std::nullopt, "")},
      {"1", Packet(SocketPacketType::Disconnect, "/", std::nullopt, "")},
      {R"(2["hello",1])", Packet(SocketPacketType::Event, "/", std::nullopt, R"(["hello",1])")},
      {R"(213["ask"])", Packet(SocketPacketType::Event, "/", 13, R"(["ask"])")},
      {R"(2/chat,7["m",{"a":[1]}])", Packet(SocketPacketType::Event, "/chat", 7, R"(["m",{"a":[1]}])")},
      {R"(30[])", Packet(SocketPacketType::Ack, "/", 0, "[]")},
      {R"(3456["ok",{"n":2}])", Packet(SocketPacketType::Ack, "/", 456, R"(["ok",{"n":2}])")},
      {R"(4{"message":"Not authorized"})",
       Packet(SocketPacketType::ConnectError, "/", std::nullopt, R"({"message":"Not authorized"})")},
      {R"(51-["up",{"_placeholder":true,"num":0}])",
       Packet(SocketPacketType::BinaryEvent, "/", std::nullopt, R"(["up",{"_placeholder":true,"num":0}])", 1)},
  };
  for (const auto& c : cases) {
    std::string error;
    auto p = DecodeSocketPacket(c.text, error);
    ASSERT_TRUE(p) << c.text << ": " << error;
    EXPECT_EQ(*p, c.packet) << c.text;
    EXPECT_EQ(EncodeSocketPacket(c.packet), c.text);
  }
}

TEST(SocketIoPacket, RefusesMalformedPacketsWithAReason) {
  const char* bad[] = {
      "",                          // nothing
      "7[]",                       // unknown type
      "x",                         // not a type digit
      "2",                         // EVENT without data
      "2/chat,",                   // EVENT without data after a namespace
      "3[]",                       // ACK without an id
      "312",                       // ACK without data
      "1[\"x\"]",                  // DISCONNECT with data
      "5[\"up\"]",                 // binary without an attachment count
      "51[\"up\"]",                // attachment count without its dash
      "21234567890123456[\"a\"]",  // ack id too long to be ours
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(DecodeSocketPacket(text, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(SocketIoPacket, LeavesTheJsonCheckToTheEncoder) {
  // The framing is fine; that the data is not JSON is found when decoding it.
  std::string error;
  auto p = DecodeSocketPacket(R"(2["debug_bad",{not json)", error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->data, R"(["debug_bad",{not json)");
}
