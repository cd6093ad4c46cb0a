// JsonDocument: read in place, its plain value exactly ParsePlain's, the same
// refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/json/document.hpp"
#include "platform/json/json.hpp"

namespace engine::json::testing {
namespace {

using Plain = nlohmann::json;
using Kind = JsonElement::Kind;

// Equal including the kind of every number and the bits of every double.
bool Same(const Plain& a, const Plain& b) {
  // The library's == takes 1, 1u and 1.0 as equal, so the kinds are compared first; without this a
  // signed 7 would pass for an unsigned one.
  if (a.type() != b.type()) return false;
  if (a.is_number_float()) {
    const double p = a.get<double>(), q = b.get<double>();
    // Comparing bits tells -0.0 from 0.0, which == on doubles treats as equal.
    return std::memcmp(&p, &q, sizeof p) == 0;
  }
  if (a.is_array() || a.is_object()) {
    if (a.size() != b.size()) return false;
    // items() gives an array's indices as keys, so one loop serves arrays and objects. The sizes
    // are already known to be equal, which keeps y from running past its end.
    auto x = a.items().begin();
    auto y = b.items().begin();
    for (; x != a.items().end(); ++x, ++y)
      if (x.key() != y.key() || !Same(x.value(), y.value())) return false;
    return true;
  }
  return a == b;
}

// Takes the text by value, so a caller's const string is copied and can still be compared after
// the move into Parse.
JsonDocument Read(std::string text) { return JsonDocument::Parse(std::move(text)); }

TEST(JsonDocument, ItsPlainValueIsParsePlainsForTextsOnAndOffSimdjsonsPath) {
  // About 429,000 bytes: 16 fixed characters and up to five digits for each record, plus the
  // commas.
  std::string big = "[";
  for (int i = 0; i < 20000; ++i) big += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"v":-1.5})";
  big += "]";
  // Exactly kMaxNesting open arrays, the deepest text that is still accepted.
  const std::string atLimit = std::string(kMaxNesting, '[') + "1" + std::string(kMaxNesting, ']');
  const std::vector<std::string> texts = {
      R"([1,"two",{"three":3.5},null,true])",
      "[-0,-0.0,0]",                                     // -0: the library's signed zero
      "[100000000000000000000000,18446744073709551615]",  // past 64 bits: the library's double
      R"({"b":1,"a":2,"b":3})",                           // a repeated name: the last value
      R"(["\u00e9\ud83d\ude00","a\"b\\c"])",
      atLimit,
      big,  // past the thread's kept parser
  };
  for (const auto& text : texts) {
    const auto doc = Read(text);
    EXPECT_TRUE(Same(doc.Plain(), ParsePlain(text))) << text.substr(0, 80);
    EXPECT_EQ(doc.TextSize(), text.size());
  }
}

TEST(JsonDocument, RefusesWhatParsePlainRefusesAndLeavesTheTextForTheLog) {
  // One level more than atLimit above, and otherwise well formed, so depth alone is the reason for
  // the refusal.
  const std::string tooDeep = std::string(kMaxNesting + 1, '[') + std::string(kMaxNesting + 1, ']');
  for (std::string text : {std::string("[1,"), std::string("{\"a\":}"), std::string("[1] x"), std::string("\"\xff\""),
                           tooDeep}) {
    // Copied before the move: had Parse taken the characters before refusing, text would no longer
    // equal this copy.
    const std::string before = text;
    EXPECT_THROW(ParsePlain(before), JsonError) << before.substr(0, 40);
    EXPECT_THROW(JsonDocument::Parse(std::move(text)), JsonError) << before.substr(0, 40);
    EXPECT_EQ(text, before);
  }
}

TEST(JsonDocument, ElementsAreReadInPlace) {
  const auto doc = Read(
      R"([{"id":7,"name":"lift","score":-1.5,"ok":true,"tags":["a","b"],"none":null,)"
      R"("max":18446744073709551615,"neg":-3,"dup":1,"dup":2}])");
  const JsonElement root = doc.Root();
  ASSERT_EQ(root.kind(), Kind::Array);
  ASSERT_EQ(root.Size(), 1u);
  const JsonElement record = root[0];
  ASSERT_EQ(record.kind(), Kind::Object);
  // Both "dup" members count towards the ten, although Find gives only the last of them.
  EXPECT_EQ(record.Size(), 10u);
  EXPECT_EQ(record.Find("id")->AsInt64(), 7);
  // The number is held as an unsigned integer, yet reads as any numeric type that can hold 7.
  EXPECT_EQ(record.Find("id")->AsDouble(), 7.0);
  EXPECT_EQ(record.Find("name")->AsString(), "lift");
  EXPECT_EQ(record.Find("score")->AsDouble(), -1.5);
  EXPECT_TRUE(record.Find("ok")->AsBool());
  EXPECT_EQ((*record.Find("tags"))[1].AsString(), "b");
  EXPECT_TRUE(record.Find("none")->IsNull());
  EXPECT_EQ(record.Find("max")->AsUint64(), 18446744073709551615u);
  // The sign decides the kind: -3 is Signed, while 7 is Unsigned even though it would fit either.
  EXPECT_EQ(record.Find("neg")->kind(), Kind::Signed);
  EXPECT_EQ(record.Find("id")->kind(), Kind::Unsigned);
  EXPECT_EQ(record.Find("dup")->AsInt64(), 2);
  EXPECT_FALSE(record.Find("Id"));  // exact names only

  // Asking for another kind, or past the end, says so.
  EXPECT_THROW(record.Find("max")->AsInt64(), JsonError);
  EXPECT_THROW(record.Find("neg")->AsUint64(), JsonError);
  EXPECT_THROW(record.Find("name")->AsDouble(), JsonError);
  EXPECT_THROW(record.Find("id")->AsString(), JsonError);
  EXPECT_THROW(root[1], JsonError);
  // Indexing belongs to arrays and Find to arrays' counterpart, objects; each refuses the other,
  // and a number has no Size.
  EXPECT_THROW(record[0], JsonError);
  EXPECT_THROW(root.Find("id"), JsonError);
  EXPECT_THROW(record.Find("id")->Size(), JsonError);
}

}  // namespace
}  // namespace engine::json::testing
