// The fast readers (of ordered values, and of plain ones over simdjson) must
// build exactly what nlohmann's parser builds, for every text they accept,
// and must accept nothing that the library rejects.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/json/json.hpp"
#include "platform/json/json_reader.hpp"

namespace engine::json::testing {
namespace {

using detail::TryParseFast;
using detail::TryParsePlainFast;
using Plain = nlohmann::json;

// Equal including the kind of every number (the library keeps non-negative
// integers unsigned) and the order of members.
template <class V>
bool Same(const V& a, const V& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case V::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i])) return false;
      return true;
    }
    case V::value_t::object: {
      if (a.size() != b.size()) return false;
      auto x = a.items().begin();
      auto y = b.items().begin();
      for (; x != a.items().end(); ++x, ++y)
        if (x.key() != y.key() || !Same(x.value(), y.value())) return false;
      return true;
    }
    case V::value_t::number_float: {
      double p = a.template get<double>(), q = b.template get<double>();
      return std::memcmp(&p, &q, sizeof p) == 0;
    }
    default: return a == b;
  }
}

// What the library makes of `text`, or nothing when it rejects it.
std::optional<Value> LibraryParse(const std::string& text) {
  try {
    return Value::parse(text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<Plain> LibraryParsePlain(const std::string& text) {
  try {
    return Plain::parse(text);
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

void ExpectAgreement(const std::string& text) {
  Value fast;
  if (TryParseFast(text, fast)) {  // else left to the library: always allowed
    auto expected = LibraryParse(text);
    ASSERT_TRUE(expected) << "accepted what the library rejects: " << text;
    ASSERT_TRUE(Same(fast, *expected)) << text << "\n fast: " << fast.dump() << "\n library: " << expected->dump();
  }
  Plain plain;
  if (TryParsePlainFast(text, plain)) {
    auto expected = LibraryParsePlain(text);
    ASSERT_TRUE(expected) << "plain: accepted what the library rejects: " << text;
    ASSERT_TRUE(Same(plain, *expected)) << text << "\n plain: " << plain.dump() << "\n library: " << expected->dump();
  }
}

const char* const kTrickyValid[] = {
    R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})",
    " \t\r\n{ \"a\" : [ 1 , 2 ] } \n",
    R"("\"\\\/\b\f\n\r\t\u0000\u001f\u00e9\u20ac\ud83d\ude00")",
    R"([0,-0,1,-1,0.5,-0.5,-0.0,1e5,1E-5,2.5e+3,1.0,0.1,123456789.123456789])",
    R"([18446744073709551615,18446744073709551616,-9223372036854775808,-9223372036854775809,1e308,5e-324])",
    R"({"dup":1,"other":2,"dup":[3]})",
    R"({"":{"":[[],{}]}})",
    "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"",
    "17",
    "null",
};

const char* const kRejected[] = {"",          " ",          "01",          "1.",         ".5",          "+1",
                                 "-",         "1e",         "1e+",         "[1,]",       R"({"a":1,})", "[1 2]",
                                 "{\"a\" 1}", "{1:2}",      "\"\t\"",      R"("\x")",    R"("\u12")",   R"("\ud800")",
                                 R"("\udc00")", R"("\ud800\u0041")", "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"",
                                 "\"\xc0\xaf\"", "tru",     "nul",        "[",           "{",          "\"open",
                                 "1e400",     "-1e400",     "NaN",         "{} x",       "[] []",       "'a'",
                                 "[\"\xe2\x82\"]"};

Value RandomValue(std::mt19937& rng, int depth) {
  switch (rng() % (depth > 4 ? 6 : 8)) {
    case 0: return nullptr;
    case 1: return rng() % 2 == 0;
    case 2: return static_cast<std::int64_t>(rng()) - static_cast<std::int64_t>(rng()) * 3;
    case 3: return (static_cast<std::uint64_t>(rng()) << 32) | rng();
    case 4: {
      std::uint64_t bits = (static_cast<std::uint64_t>(rng()) << 32) | rng();
      double d;
      std::memcpy(&d, &bits, sizeof d);
      return std::isfinite(d) ? d : 0.5;
    }
    case 5: {
      static const char* pieces[] = {"a", "Z", " ", "\"", "\\", "/", "\n", "\t", "\x01", "\x1f", "\x7f",
                                     "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "coin", "0"};
      std::string s;
      for (int i = static_cast<int>(rng() % 6); i > 0; --i) s += pieces[rng() % std::size(pieces)];
      return s;
    }
    case 6: {
      Value a = Value::array();
      for (int i = static_cast<int>(rng() % 5); i > 0; --i) a.push_back(RandomValue(rng, depth + 1));
      return a;
    }
    default: {
      Value o = Value::object();
      for (int i = static_cast<int>(rng() % 12); i > 0; --i) {
        std::string key = "k";
        key += std::to_string(rng() % 20);
        o[key] = RandomValue(rng, depth + 1);
      }
      return o;
    }
  }
}

}  // namespace

TEST(JsonReader, BuildsWhatTheLibraryBuildsForTrickyValidTexts) {
  for (const char* text : kTrickyValid) {
    Value fast;
    ASSERT_TRUE(TryParseFast(text, fast)) << text;
    auto expected = LibraryParse(text);
    ASSERT_TRUE(expected) << text;
    EXPECT_TRUE(Same(fast, *expected)) << text << " -> " << fast.dump() << " vs " << expected->dump();
    // The plain reader may leave a text to the library (a number beyond 64 bits).
    Plain plain;
    if (TryParsePlainFast(text, plain)) {
      EXPECT_TRUE(Same(plain, Plain::parse(text))) << text << " -> " << plain.dump();
    }
    EXPECT_TRUE(Same(ParsePlain(text), Plain::parse(text))) << text;
  }
}

TEST(JsonReader, LeavesEverythingTheLibraryRejectsToIt) {
  for (const char* text : kRejected) {
    Value fast;
    EXPECT_FALSE(TryParseFast(text, fast)) << text;
    Plain plain;
    EXPECT_FALSE(TryParsePlainFast(text, plain)) << text;
    EXPECT_FALSE(LibraryParse(text)) << "the library accepts " << text;
  }
  // A NUL byte: inside a string the library rejects it, after the document
  // it stops reading there; simdjson leaves both to it.
  for (const std::string& text : {std::string("[1]\0", 4), std::string("\"a\0b\"", 5), std::string("[-0]\0", 5)}) {
    Plain plain;
    EXPECT_FALSE(TryParsePlainFast(text, plain)) << text;
    ExpectAgreement(text);
  }
}

// Numbers at the edges of the 64-bit kinds, and negative zero as an integer
// (signed for the library) beside negative zero as a float.
TEST(JsonReader, PlainNumbersTakeTheKindTheLibraryGivesThem) {
  for (const char* text : {"[9223372036854775807,9223372036854775808,-9223372036854775808]", "-0", "[-0,-0.0,-0e0,0]",
                           "[1e-400,-1e-400,100000000000000000000000,0.000001]", R"({"a":-0})", R"(["-0",-0])"}) {
    ExpectAgreement(text);
    EXPECT_TRUE(Same(ParsePlain(text), Plain::parse(text))) << text;
  }
  // "-0" inside strings and exponents is no integer: such texts stay on the fast path.
  for (const char* text : {R"(["player-0","2026-01-02","-0"])", R"({"a-0":1e-05,"b":2E-0})"}) {
    Plain plain;
    EXPECT_TRUE(TryParsePlainFast(text, plain)) << text;
    EXPECT_TRUE(Same(plain, Plain::parse(text))) << text;
  }
}

TEST(JsonReader, AgreesWithTheLibraryOnGeneratedAndMangledDocuments) {
  std::mt19937 rng(99);
  const std::string noise = "{}[]\",:\\ 0123456789.eE+-tfnu\x01\xc3\xa9";
  for (int doc = 0; doc < 1500; ++doc) {
    Value v = RandomValue(rng, 0);
    std::string text = v.dump(rng() % 2 ? -1 : 2);
    Value fast;
    ASSERT_TRUE(TryParseFast(text, fast)) << text;
    ASSERT_TRUE(Same(fast, Value::parse(text))) << text;
    Plain plain;
    ASSERT_TRUE(TryParsePlainFast(text, plain)) << text;
    ASSERT_TRUE(Same(plain, Plain::parse(text))) << text;
    for (int m = 0; m < 8 && !text.empty(); ++m) {
      std::string mangled = text;
      std::size_t at = rng() % mangled.size();
      switch (rng() % 3) {
        case 0: mangled[at] = noise[rng() % noise.size()]; break;
        case 1: mangled.erase(at, 1 + rng() % 3); break;
        default: mangled.insert(at, 1, noise[rng() % noise.size()]);
      }
      ExpectAgreement(mangled);
    }
  }
}

// Deeper documents are refused before any reader sees them (hostile_json_test).
TEST(JsonReader, DocumentsAtTheNestingLimitTakeTheFastPathAndAgreeWithTheLibrary) {
  std::string deep = std::string(kMaxNesting, '[') + "1" + std::string(kMaxNesting, ']');
  Value fast;
  EXPECT_TRUE(TryParseFast(deep, fast));
  EXPECT_TRUE(Same(fast, Value::parse(deep)));
  EXPECT_TRUE(Same(Parse(deep), Value::parse(deep)));
  Plain plain;
  EXPECT_TRUE(TryParsePlainFast(deep, plain));
  EXPECT_TRUE(Same(ParsePlain(deep), Plain::parse(deep)));
  EXPECT_FALSE(TryParsePlainFast("[" + deep + "]", plain));
}

// Past the size the thread's parser keeps, a document takes a parser of its
// own; the two give the same values, one after the other on one thread.
TEST(JsonReader, PlainDocumentsLargerThanTheKeptParserAgreeWithTheLibrary) {
  std::string big = "[";
  for (int i = 0; i < 20000; ++i) big += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + R"(,"v":-1.5})";
  big += "]";
  ASSERT_GT(big.size(), 256u * 1024);
  for (const std::string& text : {big, std::string(R"({"small":[1,2]})"), big}) {
    Plain plain;
    ASSERT_TRUE(TryParsePlainFast(text, plain));
    EXPECT_TRUE(Same(plain, Plain::parse(text)));
  }
}

}  // namespace engine::json::testing
