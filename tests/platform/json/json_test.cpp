/*
 * Converts records, containers and single values to JSON text and back, checking the exact text,
 * the values read and the wording of errors. Each record type lists its members once, through a
 * macro or a JsonMembers table, and the conversions follow that list. ToJson writes text directly,
 * while ToValue and Dump go by way of a Value, and the two routes must give the same text.
 * FromJson either returns a new object or fills an existing one, whose values stay where the text
 * has no member. Failures arrive as JsonError, and MessageOf turns them into strings to compare.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/json/json.hpp"

namespace engine::json::testing {

struct ItemData {
  int32_t id = 0;
};
TARVEL_JSON_RECORD(ItemData, id)

struct Progress {
  int64_t coin = 0;
  int64_t strength = 0;
  std::vector<ItemData> listItemUnlock;
  int32_t itemIdUsed = 0;
  // A default other than zero lets the tests tell a member that was left alone from one that was
  // set to zero.
  int64_t bestHeightFt = 7;
};
TARVEL_JSON_RECORD(Progress, coin, strength, listItemUnlock, itemIdUsed, bestHeightFt)

struct Profile {
  // Optional, so that null in the text stays distinct from an empty string.
  std::optional<std::string> AccessToken;
  int32_t LaunchCount = 0;
  std::optional<ItemData> UserInfo;
  // The map sorts its keys, so {"b","a"} is written with a first whatever the order of insertion.
  std::map<std::string, std::string> keyValues;
  std::optional<std::vector<std::string>> properties;
  Value parameters;
  float sessionTime = 0;
  double startScore = 0;
  bool startScoreInclusive = false;
  uint64_t big = 0;
};
TARVEL_JSON_RECORD(Profile, AccessToken, LaunchCount, UserInfo, keyValues, properties, parameters, sessionTime,
                   startScore, startScoreInclusive, big)

// A table when a stored name is not the field's name.
struct Renamed {
  int32_t value = 1;
  std::string label = "x";
  // The table's order decides the output, not the order of the fields: Label is written before v
  // although value is declared first.
  static constexpr auto JsonMembers() {
    return std::tuple{Member("Label", &Renamed::label), Member("v", &Renamed::value)};
  }
};

struct Tuning {
  int32_t appVersion = 0;
  float timeBetweenShowInterstitial = 30;
  int64_t timeX2Speed = 120;
  bool enabled = false;
};
TARVEL_JSON_RECORD(Tuning, appVersion, timeBetweenShowInterstitial, timeX2Speed, enabled)

std::string MessageOf(const std::function<void()>& f) {
  // Only JsonError is caught; an exception of another type escapes and fails the test.
  try {
    f();
  } catch (const JsonError& e) {
    return e.what();
  }
  // Matches no expected message, so a read that wrongly succeeds fails the comparison too.
  return "(no error)";
}

TEST(Json, WritesCompactlyInDeclarationOrder) {
  Progress p;
  p.coin = 1200;
  p.listItemUnlock = {{0}, {3}};
  p.itemIdUsed = 3;
  EXPECT_EQ(ToJson(p),
            R"({"coin":1200,"strength":0,"listItemUnlock":[{"id":0},{"id":3}],"itemIdUsed":3,"bestHeightFt":7})");
  EXPECT_EQ(ToJson(Renamed{}), R"({"Label":"x","v":1})");
}

TEST(Json, RoundTripsEveryKindOfMember) {
  Profile p;
  // The quote and the newline must be escaped, while the two UTF-8 bytes of é pass through
  // unchanged.
  p.AccessToken = "tok\"en\n\xc3\xa9";
  p.LaunchCount = -3;
  p.UserInfo = ItemData{9};
  p.keyValues = {{"b", "2"}, {"a", "1"}};
  p.properties = std::vector<std::string>{"coin", "level"};
  p.parameters = Value::array({"event", 1, true, nullptr});
  p.sessionTime = 12.25f;
  // 0.1 has no exact binary form, so it checks that the shortest digits are written; 12.25 above
  // is exact.
  p.startScore = 0.1;
  p.startScoreInclusive = true;
  // Does not fit in int64, so a path through signed integers would lose it.
  p.big = UINT64_MAX;
  std::string text = ToJson(p);
  EXPECT_EQ(text,
            R"({"AccessToken":"tok\"en\né","LaunchCount":-3,"UserInfo":{"id":9},"keyValues":{"a":"1","b":"2"},)"
            R"("properties":["coin","level"],"parameters":["event",1,true,null],"sessionTime":12.25,)"
            R"("startScore":0.1,"startScoreInclusive":true,"big":18446744073709551615})");
  EXPECT_EQ(text, Dump(ToValue(p)));  // the direct writer and the value path agree
  Profile back = FromJson<Profile>(text);
  EXPECT_EQ(back.AccessToken, p.AccessToken);
  EXPECT_EQ(back.LaunchCount, -3);
  ASSERT_TRUE(back.UserInfo);
  EXPECT_EQ(back.UserInfo->id, 9);
  EXPECT_EQ(back.keyValues, p.keyValues);
  EXPECT_EQ(back.properties, p.properties);
  EXPECT_EQ(back.parameters, p.parameters);
  EXPECT_EQ(back.sessionTime, 12.25f);
  EXPECT_EQ(back.startScore, 0.1);
  EXPECT_TRUE(back.startScoreInclusive);
  EXPECT_EQ(back.big, UINT64_MAX);

  // vector<bool> hands out proxy objects instead of references to bool, so it is worth checking
  // apart from other vectors.
  std::vector<bool> flags{true, false};
  EXPECT_EQ(ToJson(flags), "[true,false]");
  EXPECT_EQ(FromJson<std::vector<bool>>("[false,true]"), (std::vector<bool>{false, true}));
}

TEST(Json, AbsentValuesAreWrittenAndReadAsNull) {
  Profile p;
  // rfind with position 0 returns 0 only if the text starts with this prefix; the members after it
  // are not compared here.
  EXPECT_EQ(ToJson(p).rfind(R"({"AccessToken":null,"LaunchCount":0,"UserInfo":null,"keyValues":{},"properties":null,)", 0),
            0u);
  // Both are filled first, so the nulls must clear them; a reader that skipped null would leave
  // "x" and 1 behind.
  p.AccessToken = "x";
  p.UserInfo = ItemData{1};
  FromJson(R"({"AccessToken":null,"UserInfo":null})", p);
  EXPECT_FALSE(p.AccessToken);
  EXPECT_FALSE(p.UserInfo);
}

TEST(Json, ReadsNamesExactlyElseIgnoringCase) {
  EXPECT_EQ(FromJson<Progress>(R"({"COIN":5,"ItemIdUsed":2})").coin, 5);
  EXPECT_EQ(FromJson<Progress>(R"({"COIN":5,"ItemIdUsed":2})").itemIdUsed, 2);
  // The exact name wins over an earlier case-insensitive match.
  EXPECT_EQ(FromJson<Progress>(R"({"Coin":1,"coin":2})").coin, 2);
  // The looser match also applies inside nested records: ID finds id.
  EXPECT_EQ(FromJson<Progress>(R"({"LISTITEMUNLOCK":[{"ID":4}]})").listItemUnlock.at(0).id, 4);
}

TEST(Json, MissingMembersKeepTheirValuesAndUnknownOnesAreIgnored) {
  Progress fresh = FromJson<Progress>(R"({"coin":9,"unknown":{"deep":[1,2]},"other":"x"})");
  EXPECT_EQ(fresh.coin, 9);
  EXPECT_EQ(fresh.bestHeightFt, 7);  // the constructor's value
  EXPECT_TRUE(fresh.listItemUnlock.empty());

  Progress existing;
  existing.strength = 40;
  existing.bestHeightFt = 12;
  // Reads into an object that already has values, so strength stays 40 and bestHeightFt stays 12,
  // not the default 7.
  FromJson(R"({"coin":3})", existing);
  EXPECT_EQ(existing.coin, 3);
  EXPECT_EQ(existing.strength, 40);
  EXPECT_EQ(existing.bestHeightFt, 12);
  EXPECT_EQ(FromJson<Progress>("{}").bestHeightFt, 7);
}

TEST(Json, WrongTypesAndRangesNameTheMember) {
  struct Case {
    const char* json;
    const char* message;
  };
  // 1.5 is no integer and fails on type, whereas 1e300 is integral but too large and fails on
  // range. 2147483648 is one past the largest int32. The path grows with the nesting, as in
  // listItemUnlock[1].id, and is absent when the root itself has the wrong type.
  const Case cases[] = {
      {R"({"coin":"12"})", "member 'coin': expected integer, got string"},
      {R"({"coin":1.5})", "member 'coin': expected integer, got 1.5"},
      {R"({"coin":null})", "member 'coin': expected integer, got null"},
      {R"({"coin":1e300})", "member 'coin': 1e+300 is out of range for int64"},
      {R"({"itemIdUsed":2147483648})", "member 'itemIdUsed': 2147483648 is out of range for int32"},
      {R"({"itemIdUsed":-2147483649})", "member 'itemIdUsed': -2147483649 is out of range for int32"},
      {R"({"listItemUnlock":{}})", "member 'listItemUnlock': expected array, got object"},
      {R"({"listItemUnlock":[{"id":1},{"id":true}]})", "member 'listItemUnlock[1].id': expected integer, got boolean"},
      {R"({"listItemUnlock":[3]})", "member 'listItemUnlock[0]': expected object, got integer"},
      {R"([1])", "expected object, got array"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MessageOf([&] { FromJson<Progress>(c.json); }), c.message) << c.json;

  // A map's key extends the path with a dot, just as a record's field does.
  EXPECT_EQ(MessageOf([] { FromJson<Profile>(R"({"keyValues":{"a":1}})"); }),
            "member 'keyValues.a': expected string, got integer");
  EXPECT_EQ(MessageOf([] { FromJson<Profile>(R"({"big":-1})"); }), "member 'big': -1 is out of range for uint64");
  // 1e39 fits a double but is above the largest float, about 3.4e38.
  EXPECT_EQ(MessageOf([] { FromJson<Profile>(R"({"sessionTime":1e39})"); }),
            "member 'sessionTime': 1e+39 is out of range for float");
  EXPECT_EQ(MessageOf([] { FromJson<Profile>(R"({"startScoreInclusive":1})"); }),
            "member 'startScoreInclusive': expected boolean, got integer");
}

TEST(Json, IntegersAcceptIntegralFloatsAndKeepSixtyFourBits) {
  Progress p = FromJson<Progress>(R"({"coin":3.0,"strength":-9223372036854775808,"bestHeightFt":9223372036854775807})");
  EXPECT_EQ(p.coin, 3);
  EXPECT_EQ(p.strength, INT64_MIN);
  // A detour through double would round this value up to 2^63, outside int64, so integers must be
  // read as integers.
  EXPECT_EQ(p.bestHeightFt, INT64_MAX);
  // coin was read from 3.0 but is written as 3, because the field's type decides the form.
  EXPECT_EQ(ToJson(p), R"({"coin":3,"strength":-9223372036854775808,"listItemUnlock":[],"itemIdUsed":0,)"
                       R"("bestHeightFt":9223372036854775807})");
  EXPECT_EQ(FromJson<Progress>(R"({"coin":9223372036854775807})").coin, INT64_MAX);
}

TEST(Json, FailedReadLeavesTheTargetAsItWas) {
  Progress p;
  p.coin = 77;
  // coin comes before the bad member, so writing straight into p would have left 5 there.
  EXPECT_THROW(FromJson(R"({"coin":5,"itemIdUsed":"bad"})", p), JsonError);
  EXPECT_EQ(p.coin, 77);
}

TEST(Json, MalformedTextIsAClearError) {
  for (const char* text : {"", "{", R"({"coin":})", "{coin:1}", R"({"coin":1} trailing)", "nul"}) {
    std::string message = MessageOf([&] { FromJson<Progress>(text); });
    // Only the prefix is fixed; what follows it may differ from text to text.
    EXPECT_EQ(message.rfind("malformed JSON: ", 0), 0u) << text << " -> " << message;
  }
}

TEST(Json, FloatsAreWrittenInTheirShortestRoundTripForm) {
  struct Case {
    float value;
    const char* text;
  };
  // 0.3f widened to double would print as 0.30000001192092896, so the digits must be chosen for
  // float. Whole values keep ".0", as in 60.0, and so read back as floating point.
  const Case cases[] = {
      {0.3f, "0.3"},
      {0.1f, "0.1"},
      {12.5f, "12.5"},
      {60.0f, "60.0"},
      {1.0f / 3.0f, "0.33333334"},
      {-2.75f, "-2.75"},
      {16777216.0f, "16777216.0"},
      {1e-7f, "1e-07"},
      {3.4028235e38f, "3.4028235e+38"},
      {1.17549435e-38f, "1.1754944e-38"},
      {0.0f, "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToJson(c.value), c.text) << c.text;
  Tuning t;
  t.timeBetweenShowInterstitial = 0.3f;
  EXPECT_EQ(ToJson(t), R"({"appVersion":0,"timeBetweenShowInterstitial":0.3,"timeX2Speed":120,"enabled":false})");
}

// Significant digits of a decimal text, without sign, point, exponent or
// leading and trailing zeros: "1.2500e+03" -> "125".
std::string Digits(std::string_view text) {
  std::string d;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (c >= '0' && c <= '9') d.push_back(c);
  }
  // For "0.0" no other digit is found, so npos erases everything; the next line then computes npos
  // + 1 = 0 and leaves the string empty.
  d.erase(0, d.find_first_not_of('0'));
  // Needed because 100000 may be written as "100000.0" or "1e+05"; both become "1".
  d.erase(d.find_last_not_of('0') + 1);
  return d;
}

TEST(Json, EveryFloatIsWrittenWithTheDigitsOfItsShortestForm) {
  // The fixed seed gives the same floats on every run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (int i = 0; i < 100000; ++i) {
    uint32_t bits = rng();
    // Random bits rather than random values reach every exponent, subnormals included.
    float f;
    std::memcpy(&f, &bits, sizeof f);
    // NaN and the infinities have no JSON number form.
    if (!std::isfinite(f)) continue;
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
    std::string written = ToJson(f);
    // Only digits are compared, since the two may choose different notations; reading the text
    // back then checks the exponent and the sign.
    ASSERT_EQ(Digits(written), Digits(std::string_view(buf, static_cast<size_t>(end - buf)))) << written;
    ASSERT_EQ(FromJson<float>(written), f) << written;
  }
}

TEST(Json, DumpLaysOutValuesAsTheLibraryDoes) {
  // The floats lie around the change of notation: 0.0001 is written out, while 0.00001 becomes
  // 1e-05.
  Value doc = Parse(R"({"s":"a\"b\\c\/d\b\f\n\r\t\u0001\u001f\u007f é 😀","n":[0,-1,18446744073709551615,-9223372036854775808],)"
                    R"("f":[0.0,-0.0,1.5,100.0,1e15,1e16,123456789012345.0,0.0001,0.00001,1e-300,-2.5e+200,0.1],)"
                    R"("o":{"z":null,"a":[true,false,{}],"e":[]}})");
  EXPECT_EQ(Dump(doc), doc.dump());
  // 0xff never occurs in UTF-8, and 0xc3 needs a continuation byte that "(" is not. The library's
  // dump throws on such text by default, so it is asked to replace the bad bytes.
  std::string broken = "ok\xff\xc3(";
  EXPECT_EQ(Dump(Value(broken)), Value(broken).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  EXPECT_EQ(Dump(Value(std::nan(""))), "null");
}

TEST(Json, TextNumbersAreReadOnlyWhenAskedFor) {
  const char* text = R"({"appVersion":" 3 ","timeBetweenShowInterstitial":"12.5","timeX2Speed":"45","enabled":"True"})";
  EXPECT_THROW(FromJson<Tuning>(text), JsonError);
  // With the option set, surrounding spaces are accepted and "True" counts as a boolean despite
  // its capital.
  Tuning t = FromJson<Tuning>(text, ReadOptions{.numbersFromText = true});
  EXPECT_EQ(t.appVersion, 3);
  EXPECT_EQ(t.timeBetweenShowInterstitial, 12.5f);
  EXPECT_EQ(t.timeX2Speed, 45);
  EXPECT_TRUE(t.enabled);
  EXPECT_EQ(MessageOf([] { FromJson<Tuning>(R"({"timeX2Speed":"1.5"})", ReadOptions{.numbersFromText = true}); }),
            "member 'timeX2Speed': \"1.5\" is not an integer");
  // 4294967296 is 2^32, which would become 0 if cut to 32 bits, so the range check must apply to
  // numbers from text as well.
  EXPECT_EQ(MessageOf([] { FromJson<Tuning>(R"({"appVersion":"4294967296"})", ReadOptions{.numbersFromText = true}); }),
            "member 'appVersion': 4294967296 is out of range for int32");
}

TEST(Json, RecordsConvertToAndFromJsonValues) {
  Value message = Value::object();
  message["event"] = "init_session";
  message["item"] = ToValue(ItemData{5});
  EXPECT_EQ(Dump(message), R"({"event":"init_session","item":{"id":5}})");
  EXPECT_EQ(FromValue<ItemData>(message["item"]).id, 5);
  ItemData into{1};
  // This form fills an existing object, where the one above returns a new one.
  FromValue(Parse(R"({"id":8})"), into);
  EXPECT_EQ(into.id, 8);
}

}  // namespace engine::json::testing
