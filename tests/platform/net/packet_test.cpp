/*
 * Checks the two layers of text framing used on the connection, without any network. An Engine.IO
 * frame is one type character followed by data, and the data of a MESSAGE is in turn a Socket.IO
 * packet with its own type, namespace, id and JSON text. Most tests are tables: good frames are
 * decoded, compared field by field and encoded back to the same text, while bad ones must give an
 * exact reason. The decoders stop at the framing, so whether the payload is valid JSON is left to
 * a later step.
 */
#include <gtest/gtest.h>

#include "platform/net/engine_io_packet.hpp"
#include "platform/net/socket_io_packet.hpp"

using namespace engine::net;

namespace {

// Builds the expected packet in one call: MakeSocketPacket takes type, data and id, and the
// namespace and attachment count are then set over its defaults.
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
  // Only the first character is the type; the rest is passed on untouched. In 42["hi"] the 4 means
  // MESSAGE, and the 2 that follows stays in the data, where it is the Socket.IO type.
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
    auto p = DecodeEnginePacket(c.frame);
    ASSERT_TRUE(p) << c.frame << ": " << p.error();
    EXPECT_EQ(p->type, c.type) << c.frame;
    EXPECT_EQ(p->data, c.data) << c.frame;
    EXPECT_EQ(EncodeEnginePacket(p->type, p->data), c.frame);
  }
}

TEST(EngineIoPacket, RefusesEmptyAndUnknownFramesWithAReason) {
  struct Case {
    std::string frame, reason;
  };
  // The reason quotes just the offending first character, not the whole frame: "9x" is reported as
  // '9'.
  const Case cases[] = {
      {"", "empty Engine.IO packet"},
      {"7", "unknown Engine.IO packet type '7'"},
      {"9x", "unknown Engine.IO packet type '9'"},
      {"x42", "unknown Engine.IO packet type 'x'"},
      {"b4AAE=", "unknown Engine.IO packet type 'b'"},
  };
  for (const auto& c : cases) {
    auto p = DecodeEnginePacket(c.frame);
    ASSERT_FALSE(p) << c.frame;
    EXPECT_EQ(p.error(), c.reason) << c.frame;
  }
}

TEST(EngineIoPacket, HandshakeNeedsAnIdAndPositivePingTimes) {
  auto hs = ParseEngineHandshake(
      R"({"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})");
  ASSERT_TRUE(hs) << hs.error();
  EXPECT_EQ(hs->sid, "lv_VI97HAXpY6yYWAAAC");
  EXPECT_EQ(hs->pingInterval.count(), 25000);
  EXPECT_EQ(hs->pingTimeout.count(), 20000);
  EXPECT_EQ(hs->maxPayload, 1000000u);

  const std::string notObject = "handshake is not a JSON object";
  const std::string noSid = "handshake needs a text \"sid\"";
  const std::string interval = "handshake needs a positive integer \"pingInterval\"";
  const std::string timeout = "handshake needs a positive integer \"pingTimeout\"";
  // The fields are checked in a fixed order, object, sid, pingInterval, pingTimeout, and the first
  // fault is the one reported. Values are not converted: the text "25000" and the fraction 1.5 are
  // both refused. The last row has a positive integer and is still refused, so there is an upper
  // bound as well.
  const std::pair<const char*, std::string> bad[] = {
      {"", notObject},
      {"not json", notObject},
      {"[1,2]", notObject},
      {R"({"pingInterval":1,"pingTimeout":1})", noSid},
      {R"({"sid":"","pingInterval":1,"pingTimeout":1})", noSid},
      {R"({"sid":7,"pingInterval":1,"pingTimeout":1})", noSid},
      {R"({"sid":"a","pingTimeout":1})", interval},
      {R"({"sid":"a","pingInterval":0,"pingTimeout":1})", interval},
      {R"({"sid":"a","pingInterval":-5,"pingTimeout":1})", interval},
      {R"({"sid":"a","pingInterval":"25000","pingTimeout":1})", interval},
      {R"({"sid":"a","pingInterval":1.5,"pingTimeout":1})", interval},
      {R"({"sid":"a","pingInterval":1})", timeout},
      {R"({"sid":"a","pingInterval":1,"pingTimeout":99999999999})", timeout},
  };
  for (const auto& [text, reason] : bad) {
    auto refused = ParseEngineHandshake(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), reason) << text;
  }
}

TEST(SocketIoPacket, DecodesTheWireFormsAndEncodesThemBack) {
  struct Case {
    std::string text;
    SocketPacket packet;
  };
  // After the type digit come, where present, an attachment count with a dash, a namespace ended
  // by a comma, the id's digits, and the data. So 213["ask"] is type 2 with id 13, and 3456[...]
  // is type 3 with id 456. In 30[] the id is 0, which is a real id and not the same as having
  // none. Without a namespace in the text the packet belongs to "/".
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
    auto p = DecodeSocketPacket(c.text);
    ASSERT_TRUE(p) << c.text << ": " << p.error();
    EXPECT_EQ(*p, c.packet) << c.text;
    // Encoding starts from the expected packet, not the decoded one, so a mistake in the decoder
    // cannot hide one in the encoder.
    EXPECT_EQ(EncodeSocketPacket(c.packet), c.text);
    // The same packet taken out of an Engine.IO MESSAGE's text.
    std::string frame = std::string("4") + c.text;
    // The 1 is the offset at which the Socket.IO text begins, just behind the 4 of the MESSAGE.
    // This form takes over the string, and must give the same packet as the copying one.
    auto moved = DecodeSocketPacket(std::move(frame), 1);
    ASSERT_TRUE(moved) << c.text << ": " << moved.error();
    EXPECT_EQ(*moved, c.packet) << c.text;
  }
}

TEST(SocketIoPacket, RefusesMalformedPacketsWithAReason) {
  // The digits after the type are what make these easy to misread: 312 is an ACK with id 12 and no
  // data, while 3[] has data but no id. The last row's id has 16 digits, which would still fit in
  // 64 bits, so the limit is set lower than the type's own range.
  const std::pair<const char*, const char*> bad[] = {
      {"", "empty Socket.IO packet"},
      {"7[]", "unknown Socket.IO packet type '7'"},
      {"x", "unknown Socket.IO packet type 'x'"},
      {"2", "EVENT without data"},
      {"2/chat,", "EVENT without data"},  // after a namespace
      {"3[]", "ACK without an id"},
      {"312", "ACK without data"},
      {"1[\"x\"]", "DISCONNECT with data"},
      {"5[\"up\"]", "binary packet without an attachment count"},
      {"51[\"up\"]", "binary packet without an attachment count"},  // the count without its dash
      {"21234567890123456[\"a\"]", "ack id too long"},
  };
  for (const auto& [text, reason] : bad) {
    auto refused = DecodeSocketPacket(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), reason) << text;
    std::string frame = std::string("4") + text;
    auto refusedMoving = DecodeSocketPacket(std::move(frame), 1);
    ASSERT_FALSE(refusedMoving) << text;
    EXPECT_EQ(refusedMoving.error(), reason) << text;
    // A decoder given the string by move may take it only once the packet has been accepted;
    // cutting or moving it earlier would leave the caller with nothing to show in the log.
    EXPECT_EQ(frame, std::string("4") + text) << "a refused packet's text stays whole for the log";  // NOLINT(bugprone-use-after-move)
  }
}

TEST(SocketIoPacket, LeavesTheJsonCheckToTheEncoder) {
  // The framing is fine; that the data is not JSON is found when decoding it.
  auto p = DecodeSocketPacket(R"(2["debug_bad",{not json)");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->data, R"(["debug_bad",{not json)");
}
