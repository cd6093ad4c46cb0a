// Outside JSON that is built to hurt: nesting deep enough to overflow a
// recursive walk, and a seeded mutational fuzz over recorded valid packets
// through the packet decoders and every JSON reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/log.hpp"
#include "platform/json/json.hpp"
#include "platform/json/json_reader.hpp"
#include "platform/net/engine_io_packet.hpp"
#include "platform/net/json_encoder.hpp"
#include "platform/net/socket_io_packet.hpp"

namespace engine::json::testing {
namespace {

// The extra member is a plain Value, so it takes any shape and lets a test put deep nesting inside
// a typed record.
struct Member {
  int32_t id = 0;
  Value extra;
};
TARVEL_JSON_RECORD(Member, id, extra)

std::string Arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string InMember(int depth) {
  // {"id":1,"extra":{"a":{"a":...}}}: objects inside a record.
  std::string open, close;
  // Starts at 1 because the record's own braces are the first level: InMember(3) adds two objects
  // and gives {"id":1,"extra":{"a":{"a":1}}}.
  for (int i = 1; i < depth; ++i) {
    open += R"({"a":)";
    close += "}";
  }
  return R"({"id":1,"extra":)" + open + "1" + close + "}";
}

// Every reader of outside text, each refusing by throwing.
const std::vector<std::pair<const char*, std::function<void(const std::string&)>>>& Readers() {
  // The results are thrown away, since the tests only look at whether a reader throws and with
  // what message.
  static const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> readers = {
      {"Parse", [](const std::string& t) { Parse(t); }},
      {"ParsePlain", [](const std::string& t) { ParsePlain(t); }},
      {"FromJson<record>", [](const std::string& t) { FromJson<Member>(t); }},
      {"socket.io default decoder", [](const std::string& t) { net::DefaultJsonEncoder().Decode(t); }},
  };
  return readers;
}

TEST(HostileJson, NestingUpToTheLimitIsReadAndDeeperIsRefusedByEveryReader) {
  struct Case {
    const char* what;
    std::string text;
    bool refused;
  };
  // The pairs at kMaxNesting and one above it pin the exact limit, once for bare arrays and once
  // through a record. The last two hold thousands of brackets inside a string, which a scan that
  // loses track of quotes or backslashes would count as depth.
  const Case cases[] = {
      {"128 arrays", Arrays(kMaxNesting), false},
      {"129 arrays", Arrays(kMaxNesting + 1), true},
      {"60,000 arrays (120 KB)", Arrays(60000), true},
      {"128 levels through a record member", InMember(kMaxNesting), false},
      {"129 levels through a record member", InMember(kMaxNesting + 1), true},
      {"unclosed 100,000 arrays", std::string(100000, '['), true},
      {"brackets inside a string do not count", R"({"id":1,"extra":")" + std::string(5000, '[') + R"("})", false},
      {"escaped quotes do not end the string", R"({"id":1,"extra":"\")" + std::string(5000, '{') + R"("})", false},
  };
  for (const auto& c : cases) {
    // The depth scan is checked by itself first, then each reader has to agree with it.
    EXPECT_EQ(NestsDeeperThan(c.text), c.refused) << c.what;
    for (const auto& [reader, read] : Readers()) {
      if (!c.refused) {
        // Shallow enough: what is malformed may fail, but never for depth.
        try {
          // Bare arrays are no Member record, for instance, so a JsonError is fine here as long as
          // it does not blame the depth.
          read(c.text);
        } catch (const JsonError& e) {
          EXPECT_EQ(std::string(e.what()).find("nested deeper"), std::string::npos) << c.what << " / " << reader;
        }
        continue;
      }
      try {
        read(c.text);
        ADD_FAILURE() << c.what << " / " << reader << ": accepted";
      } catch (const JsonError& e) {
        // The unclosed arrays are malformed as well, yet the message must name the depth: the
        // limit has to be hit before the missing end is noticed.
        EXPECT_NE(std::string(e.what()).find("nested deeper than 128 levels"), std::string::npos)
            << c.what << " / " << reader << ": " << e.what();
      }
    }
  }
  // The fast reader takes the whole accepted range itself.
  Value fast;
  EXPECT_TRUE(detail::TryParseFast(Arrays(kMaxNesting), fast));
}

TEST(HostileJson, ParseErrorsDoNotRepeatTheTextTheyStumbledOn) {
  const std::string secret = "s3cr3t-t0ken-value";
  // Three ways to fail right beside the value: a string that never closes, a raw control character
  // inside it, and the value again as a bare word after the string.
  for (const std::string& text : std::vector<std::string>{R"({"accessToken":")" + secret, R"({"accessToken":")" + secret + "\x01\"}",
                                 R"([")" + secret + R"(" )" + secret + "]"}) {
    for (const auto& [reader, read] : Readers()) {
      try {
        read(text);
        ADD_FAILURE() << reader << " accepted " << text;
      } catch (const std::exception& e) {
        // Both texts are checked, as either the formatted message or the plain what() could carry
        // the input along.
        EXPECT_EQ(ParseErrorMessage(e).find(secret), std::string::npos) << reader << ": " << ParseErrorMessage(e);
        EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << reader << ": " << e.what();
      }
    }
  }
}

// Packets as a real server sends them (engine.io frames of socket.io packets).
const std::vector<std::string> kRecordedFrames = {
    R"(0{"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})",
    R"(40{"sid":"Fs4cRxQJ3PpA5u2uAAAD"})",
    R"(42["init_session",{"accessToken":"Zq1Jx-Ab_cd","userInfo":{"id":"p-17","rank":0,"score":0,"properties":{"bestHeightFt":"12"}}}])",
    R"(42["game_session",{"id":"s-4"}])",
    R"(42["leader_board",{"userInfos":[{"id":"p-1","rank":1,"score":120.5,"properties":{"name":"A\u00e9\n"}}],"leaderBoardId":"height"}])",
    R"(42["rank_notify",{"rankBelowFrom":3,"rankBelowTo":4,"below":[],"above":[{"id":"x"}],"leaderBoardId":"height"}])",
    R"(4317[{"ok":true,"rank":2}])",
    R"(44{"message":"refused on request"})",
    "2",
    "3probe",
    "41",
};

// Socket.io packet text through the decoders the client uses, as it does.
void DecodeFrame(const std::string& frame) {
  // Peels the layers in turn: in 42["game_session",...] the 4 marks an engine.io message, the 2 a
  // socket.io event, and the rest is JSON. A frame refused at either layer ends the walk quietly.
  auto engine = net::DecodeEnginePacket(frame);
  if (!engine) return;
  if (engine->type == net::EnginePacketType::Open) {
    (void)net::ParseEngineHandshake(engine->data);
    return;
  }
  if (engine->type != net::EnginePacketType::Message) return;
  auto socket = net::DecodeSocketPacket(engine->data);
  if (!socket) return;
  // A JsonError is a proper refusal and is swallowed; any other exception escapes and fails the
  // test.
  try {
    auto args = net::DefaultJsonEncoder().Decode(socket->data);
    (void)args.dump();  // the walks the client does later
  } catch (const JsonError&) {
  }
  // A separate try, so that this reader still sees the text when the decoder above has refused it.
  try {
    Value v = Parse(socket->data);
    (void)Dump(v);
    (void)Log::Excerpt(socket->data);
  } catch (const JsonError&) {
  }
}

// One mutated packet: up to four changes of a recorded frame, drawn from `seed`.
std::string Mutant(uint32_t seed) {
  static const std::string noise = "[]{}\":,\\0123456789-+.eEtrufalsn \x01\x7f\xc3\xa9\xff";
  std::mt19937 rng(seed);
  std::string frame = kRecordedFrames[rng() % kRecordedFrames.size()];
  for (int m = 1 + static_cast<int>(rng() % 4); m > 0; --m) {
    const size_t at = frame.empty() ? 0 : rng() % (frame.size() + 1);
    switch (rng() % 6) {
      case 0: if (at < frame.size()) frame[at] = noise[rng() % noise.size()]; break;
      case 1: if (at < frame.size()) frame.erase(at, 1 + rng() % 4); break;
      case 2: frame.insert(at, 1, noise[rng() % noise.size()]); break;
      case 3: frame.resize(at); break;  // cut short
      case 4: frame.insert(at, std::string(1 + rng() % 300, rng() % 2 ? '[' : '{')); break;  // deep
      default: frame.insert(at, frame.substr(0, rng() % (frame.size() + 1))); break;        // repeated
    }
  }
  return frame;
}

// A fixed number of cases, case n drawn from the seed plus n, so every run
// on every machine (and under the sanitizers) reads the same packets, and a
// failing case can be had again alone. TARVEL_FUZZ_SEED runs other cases.
TEST(HostileJson, SeededMutationsOfRecordedPacketsNeverCrashTheDecoders) {
  constexpr uint32_t kSeed = 20261225;
  constexpr uint32_t kCases = 100000;
  const char* given = std::getenv("TARVEL_FUZZ_SEED");
  const uint32_t seed = given ? static_cast<uint32_t>(std::strtoul(given, nullptr, 10)) : kSeed;
  SCOPED_TRACE("fuzz seed " + std::to_string(seed) + " (TARVEL_FUZZ_SEED=" + std::to_string(seed) + " runs these cases again)");
  for (uint32_t n = 0; n < kCases; ++n) {
    const std::string frame = Mutant(seed + n);
    try {
      DecodeFrame(frame);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "case " << n << " (Mutant(" << seed + n << ")) threw " << Log::Describe(e) << " for "
                    << Log::Excerpt(frame, 200);
    }
  }
}

}  // namespace
}  // namespace engine::json::testing
