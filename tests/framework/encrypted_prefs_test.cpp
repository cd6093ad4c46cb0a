/*
 * Checks how encrypted preferences are stored and how they fail, from the cipher helpers up to the
 * file on disk. A value written through AntiCheatPref becomes text, is encrypted in blocks of 8
 * bytes, turned into Base64 and stored under a key that starts with anticheat_; the tests read it
 * back through the same class or raw from PrefStore. Numbers take the same path as text, so a read
 * can fail in the cipher with CryptoError or in the parser with PrefValueError. The last tests
 * hold the encrypter that reuses blocks to the output of a one-shot encryption.
 */
#include <gtest/gtest.h>

#include <build_settings.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/anti_cheat_pref.hpp"
#include "framework/encrypt_utils.hpp"
#include "framework/pref_cipher.hpp"
#include "harness.hpp"
#include "platform/crypto/crypto.hpp"
#include "platform/storage/pref_store.hpp"

using namespace TarvelCommon;
using Tarvel::Core::Pref::EncryptUtils;
using engine::PrefStore;
using engine::crypto::CryptoError;

namespace {

class EncryptedPrefs : public ::testing::Test {
 protected:
  // Reads the text under exactly the key given, adding no prefix and decrypting nothing, so a test
  // sees what the store really holds.
  static std::optional<std::string> Raw(std::string_view key) { return PrefStore::Default().GetRawString(key); }
  testsupport::Harness h;
};

// Padding adds 1 to 8 bytes, so a text that already fills its blocks gets a further one; Base64
// then writes 4 characters for every 3 bytes begun. For 3 bytes: one block, (8 + 2) / 3 = 3
// groups, 12 characters. For 8 bytes: two blocks, (16 + 2) / 3 = 6 groups, 24 characters.
size_t Base64LengthFor(size_t plainBytes) { return 4 * ((8 * (plainBytes / 8 + 1) + 2) / 3); }

}  // namespace

TEST_F(EncryptedPrefs, AShortTextRoundTripsWhateverTheFallbackAndIsStoredAsTwelveBase64Characters) {
  AntiCheatPref::SetString("name", "abc");
  EXPECT_EQ(AntiCheatPref::GetString("name", "fallback"), "abc");
  EXPECT_EQ(AntiCheatPref::GetString("name", std::nullopt), "abc");
  ASSERT_TRUE(Raw("anticheat_name"));
  EXPECT_EQ(Raw("anticheat_name")->size(), 12u);
  EXPECT_FALSE(Raw("name"));
}

TEST_F(EncryptedPrefs, StoredLengthFollowsTheBlockAndPaddingRule) {
  // Lengths on both sides of the block edges at 8 and 16. The longest, 100, gives 13 blocks or 104
  // bytes, (104 + 2) / 3 = 35 groups, 140 characters.
  for (size_t n : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 100u}) {
    const std::string text(n, 'x');
    EXPECT_EQ(EncryptUtils::Encrypt(text).size(), Base64LengthFor(n)) << n;
    // AntiCheatPref leaves an empty text empty instead of making a block of padding, so the rule
    // holds for it from one byte up.
    if (n > 0) {
      EXPECT_EQ(AntiCheatPref::Encrypt(text)->size(), Base64LengthFor(n)) << n;
    }
  }
  EXPECT_EQ(engine::crypto::Base64Decode(*AntiCheatPref::Encrypt("12345678")).size(), 16u);
}

TEST_F(EncryptedPrefs, AnEmptyValueIsStoredEmptyAndReadsAsTheFallback) {
  AntiCheatPref::SetString("empty", "");
  EXPECT_EQ(Raw("anticheat_empty"), "");
  // An empty stored value reads like a key that was never set, so a caller of GetString cannot
  // tell the two apart.
  EXPECT_EQ(AntiCheatPref::GetString("empty", "def"), "def");
  EXPECT_EQ(AntiCheatPref::GetString("empty", std::nullopt), std::nullopt);
  EXPECT_EQ(AntiCheatPref::GetString("never-set", "def"), "def");
}

TEST_F(EncryptedPrefs, AbsentAndEmptyInputOfTheAntiCheatCipher) {
  // Encrypt keeps absent and empty apart, while Decrypt turns both into absent, in line with the
  // fallback reads of GetString.
  EXPECT_EQ(AntiCheatPref::Encrypt(std::nullopt), std::nullopt);
  EXPECT_EQ(AntiCheatPref::Encrypt(""), "");
  EXPECT_EQ(AntiCheatPref::Decrypt(std::nullopt), std::nullopt);
  EXPECT_EQ(AntiCheatPref::Decrypt(""), std::nullopt);
}

TEST_F(EncryptedPrefs, EncryptUtilsHasNoSpecialCaseForTheEmptyText) {
  // The empty text becomes one block made of padding alone, hence 12 characters, and comes back as
  // an empty text rather than an absent one.
  const std::string stored = EncryptUtils::Encrypt("");
  EXPECT_EQ(stored.size(), 12u);
  EXPECT_EQ(EncryptUtils::Decrypt(stored), "");
  EXPECT_TRUE(EncryptUtils::IsNullOrEmpty(std::nullopt));
  EXPECT_TRUE(EncryptUtils::IsNullOrEmpty(""));
  EXPECT_FALSE(EncryptUtils::IsNullOrEmpty("a"));
}

TEST_F(EncryptedPrefs, EncryptionIsDeterministicBlockByBlockAndTheTwoKeysDiffer) {
  EXPECT_EQ(AntiCheatPref::Encrypt("same text"), AntiCheatPref::Encrypt("same text"));
  EXPECT_EQ(EncryptUtils::Encrypt("same text"), EncryptUtils::Encrypt("same text"));
  EXPECT_NE(*AntiCheatPref::Encrypt("same text"), EncryptUtils::Encrypt("same text"));

  // The texts are 14 and 15 bytes long, so both fill two blocks, and they share the first 8 bytes.
  // As each block is encrypted on its own, equal blocks give equal cipher bytes wherever they
  // stand; reusing blocks of an earlier text depends on this.
  const auto a = engine::crypto::Base64Decode(*AntiCheatPref::Encrypt("ABCDEFGH-first"));
  const auto b = engine::crypto::Base64Decode(*AntiCheatPref::Encrypt("ABCDEFGH-second"));
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8, b.begin()));
  EXPECT_FALSE(std::equal(a.begin() + 8, a.begin() + 16, b.begin() + 8));
}

TEST_F(EncryptedPrefs, TheCipherKeyIsTheMd5OfTheBuildKeyText) {
  // Decrypting with a key derived independently checks the construction.
  const auto digest = engine::crypto::Md5(std::string_view(build_settings::ANTICHEAT_KEY));
  // The 16 bytes of the MD5 digest go in from the front of the key. A change to this derivation
  // would leave values that are already stored unreadable.
  engine::crypto::TripleDesKey key{};
  std::copy(digest.begin(), digest.end(), key.begin());
  const auto plain = engine::crypto::TripleDesEcbDecrypt(
      key, engine::crypto::Base64Decode(*AntiCheatPref::Encrypt("héllo wörld")));
  EXPECT_EQ(engine::crypto::AsText(plain), "héllo wörld");
}

TEST_F(EncryptedPrefs, IntegersRoundTripAndAnUnsetKeyGivesTheFallbackNegativeOnesToo) {
  AntiCheatPref::SetInt("pref_rated", 1);
  EXPECT_EQ(AntiCheatPref::GetInt("pref_rated", 0), 1);
  // The fallback comes back unchanged at both ends of the range, so no number is reserved to mean
  // "unset". The lowest int is written as a difference because 2147483648 does not fit an int and
  // would give the list mixed types.
  for (int32_t def : {0, -1, -2147483647 - 1, 2147483647}) EXPECT_EQ(AntiCheatPref::GetInt("unset", def), def);
  AntiCheatPref::SetInt("low", INT32_MIN);
  EXPECT_EQ(AntiCheatPref::GetInt("low", 0), INT32_MIN);
  EXPECT_EQ(AntiCheatPref::Decrypt(*Raw("anticheat_low")), "-2147483648");
}

TEST_F(EncryptedPrefs, FloatsRoundTripToTheSameValue) {
  // The comparison is exact, so the stored text must carry enough digits to rebuild the same
  // float, even the largest finite one and the smallest denormal.
  for (float v : {0.0f, 0.3f, -1.5f, 1e-7f, 3.4028235e38f, std::numeric_limits<float>::denorm_min()}) {
    AntiCheatPref::SetFloat("f", v);
    EXPECT_EQ(AntiCheatPref::GetFloat("f", 9.0f), v);
  }
  EXPECT_EQ(AntiCheatPref::GetFloat("unset", -2.25f), -2.25f);
}

TEST_F(EncryptedPrefs, NumberTextsParseWithTheDefaultRules) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  };
  // White space around the number and one leading sign are accepted; a fraction, trailing letters,
  // a lone sign or two signs are refused. 2147483648 is one above the largest int32_t and is
  // refused rather than wrapped.
  const Case cases[] = {{"42", 42},        {"  -7 ", -7},       {"+3", 3},         {"\t12\n", 12},
                        {"", std::nullopt}, {"1.5", std::nullopt}, {"12a", std::nullopt}, {"2147483648", std::nullopt},
                        {"-", std::nullopt}, {"+-1", std::nullopt}};
  for (const Case& c : cases) {
    if (c.value)
      EXPECT_EQ(ParseInt(c.text), *c.value) << c.text;
    else
      EXPECT_THROW(ParseInt(c.text), PrefValueError) << c.text;
  }
  EXPECT_EQ(ParseFloat(" -2.5e1 "), -25.0f);
  EXPECT_THROW(ParseFloat("abc"), PrefValueError);
}

TEST_F(EncryptedPrefs, AStoredTextThatIsNotANumberFailsTheNumberRead) {
  AntiCheatPref::SetString("n", "not a number");
  // The text decrypts without trouble and then fails in the parser. The fallback stands in for an
  // absent value, not for one that is no number.
  EXPECT_THROW(AntiCheatPref::GetInt("n", 0), PrefValueError);
  EXPECT_THROW(AntiCheatPref::GetFloat("n", 0), PrefValueError);
}

TEST_F(EncryptedPrefs, AStoredTextChangedByHandFailsTheRead) {
  // The texts fail at different steps. The second decodes to 3 bytes, which is no multiple of 8;
  // the third decodes to 8 bytes, a whole block, and gets as far as the padding.
  const char* tampered[] = {"not base64!", "AAAA", "QUJDREVGR0g="};  // bad alphabet, short block, bad padding
  for (const char* text : tampered) {
    // Written straight to the store under the prefixed key, so the text reaches the read without
    // having been encrypted.
    PrefStore::Default().SetString("anticheat_hand", text);
    EXPECT_THROW(AntiCheatPref::GetString("hand", "def"), CryptoError) << text;
  }
  EXPECT_THROW(EncryptUtils::Decrypt("not base64!"), CryptoError);
}

TEST_F(EncryptedPrefs, BytesThatAreNotUtf8DecodeWithReplacementCharacters) {
  // The literal is split because \xFFb would be read as one longer hex escape. FF cannot occur in
  // UTF-8 and comes back as EF BF BD, the replacement character U+FFFD.
  EXPECT_EQ(pref_cipher::Decrypt("key", pref_cipher::Encrypt("key", "a\xFF" "b")), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(pref_cipher::ToValidUtf8("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // Each byte of a refused sequence is replaced separately, so two bytes give two replacement
  // characters here and three give three below.
  EXPECT_EQ(pref_cipher::ToValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(pref_cipher::ToValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
}

// A value saved again and again (the game's record after every lift) keeps
// the encrypted blocks that did not change; what is stored must be what a
// fresh encryption of the whole text gives, whatever the previous text was.
TEST_F(EncryptedPrefs, AValueSavedAgainIsStoredAsAFreshEncryptionOfTheWholeText) {
  const std::vector<std::string> texts = {
      R"({"coin":120,"strength":4,"listItemUnlock":[{"id":0},{"id":1}],"itemIdUsed":1})",
      R"({"coin":120,"strength":4,"listItemUnlock":[{"id":0},{"id":1}],"itemIdUsed":1})",  // the same
      R"({"coin":121,"strength":4,"listItemUnlock":[{"id":0},{"id":1}],"itemIdUsed":1})",  // one digit
      R"({"coin":1210,"strength":4,"listItemUnlock":[{"id":0},{"id":1}],"itemIdUsed":1})",  // all shifted
      R"({"coin":1210,"strength":4,"listItemUnlock":[{"id":0},{"id":1}],"itemIdUsed":2})",  // the last block
      R"({"coin":9})",                                                                  // shorter
      "12345678",          // a whole block, then a block of padding
      "1234567",           // the padding within the block
      "12345678abcdefgh",  // longer again
      R"({"coin":120,"strength":4,"listItemUnlock":[{"id":0},{"id":1}],"itemIdUsed":1})",
  };
  // One encrypter goes through the whole list and carries its kept blocks from text to text, so
  // the order of the list is part of the test.
  pref_cipher::ValueEncrypter encrypter(build_settings::ANTICHEAT_KEY);
  for (const std::string& text : texts) {
    const std::string fresh = pref_cipher::Encrypt(build_settings::ANTICHEAT_KEY, text);
    EXPECT_EQ(encrypter.Encrypt(text), fresh) << text;
    AntiCheatPref::SetString("record", text);
    EXPECT_EQ(Raw("anticheat_record"), fresh) << text;
    EXPECT_EQ(AntiCheatPref::GetString("record", std::nullopt), text);
  }
  // The store encrypts a text when it first needs it: of texts set with no
  // read between them only some are encrypted, each still as a fresh one.
  for (size_t i = 0; i < texts.size(); ++i) {
    AntiCheatPref::SetString("unread", texts[i]);
    // Reads fall on indexes 2, 5 and 8, each after two texts that were replaced unread. The last
    // text, index 9, is still unread when Flush is called.
    if (i % 3 == 2) {
      EXPECT_EQ(Raw("anticheat_unread"), pref_cipher::Encrypt(build_settings::ANTICHEAT_KEY, texts[i])) << texts[i];
    }
  }
  ASSERT_TRUE(PrefStore::Default().Flush());
  // A second store opened on the same file shows what Flush wrote, independent of what the first
  // one holds in memory.
  EXPECT_EQ(PrefStore(PrefStore::DefaultFile()).GetRawString("anticheat_unread"),
            pref_cipher::Encrypt(build_settings::ANTICHEAT_KEY, texts.back()));
}

// A record whose numbers gain and lose digits shifts its later blocks, which
// the encrypter then finds among the blocks it encrypted before, at other
// offsets; far more distinct blocks than it keeps go through it here.
TEST_F(EncryptedPrefs, ShiftingTextsAreStoredAsFreshEncryptions) {
  // The fixed seed makes a failing text come up again on the next run.
  std::mt19937 rng(17);
  pref_cipher::ValueEncrypter encrypter(build_settings::ANTICHEAT_KEY);
  std::string items;
  for (int i = 0; i < 400; ++i) {
    // Every 15th round adds an item, 27 over the run, so the text also grows near its end.
    if (i % 15 == 0) items += (items.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(i / 15) + "}";
    // The shift is 0 to 30, so the coin stays below 1 << 30 and has 1 to 10 digits; whatever
    // follows it moves to another offset within the blocks.
    const std::string text = R"({"coin":)" + std::to_string(rng() % (1u << (rng() % 31))) + R"(,"strength":)" +
                             std::to_string(rng() % 100000) + R"(,"listItemUnlock":[)" + items + "]}";
    ASSERT_EQ(encrypter.Encrypt(text), pref_cipher::Encrypt(build_settings::ANTICHEAT_KEY, text)) << text;
  }
}
