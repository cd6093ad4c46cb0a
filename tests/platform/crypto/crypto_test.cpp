/*
 * Checks the module's MD5, two-key triple DES in ECB mode and strict Base64 against known vectors,
 * output of the openssl command line and the same operations done through OpenSSL's EVP layer.
 * Small helpers supply fixed keys and repeatable input, and recompute digests and cipher texts for
 * comparison. The remaining tests pin down output sizes, the block-by-block behaviour of ECB and
 * the malformed input that has to raise CryptoError.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <openssl/evp.h>

#include "platform/crypto/crypto.hpp"

using namespace engine::crypto;

namespace {

// Takes two hex digits for each key byte, so "0123..." starts with 0x01, 0x23. The text needs 32
// digits; if a whole byte is missing, substr or stoi throws.
TripleDesKey KeyFromHex(std::string_view hex) {
  TripleDesKey key{};
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return key;
}

// The expected cipher texts below were made with this key, so the two can only change together.
const TripleDesKey kKey = KeyFromHex("0123456789abcdeffedcba9876543210");

// Pseudo-random bytes, the same on every run.
Bytes Sample(std::size_t n, std::uint32_t seed) {
  Bytes out(n);
  for (auto& b : out) {
    // The unsigned arithmetic wraps at 32 bits by design. The top byte is used because the low
    // bits of such a generator repeat after short periods. Seed 1 gives the state 1015568748 and
    // the first byte 60.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// The same operations through OpenSSL's EVP layer, as the module did them
// before it used libcrypto's DES and MD5 functions: the stored preferences
// were written so.
Bytes EvpTripleDes(const TripleDesKey& key, ByteView in, bool encrypt, bool padding) {
  std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(EVP_CIPHER_fetch(nullptr, "DES-EDE-ECB", nullptr),
                                                                 &EVP_CIPHER_free);
  std::array<std::uint8_t, 24> keyBytes{};
  std::copy(key.begin(), key.end(), keyBytes.begin());
  // Without the two-key cipher, the three-key one gives the same result when its third key repeats
  // the first: bytes 0 to 7 are copied to 16 to 23.
  if (!cipher) {
    cipher.reset(EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr));
    std::copy(key.begin(), key.begin() + 8, keyBytes.begin() + 16);
  }
  if (!cipher) throw std::runtime_error("no triple DES in EVP");
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // Padding adds 1 to 8 bytes, so this always has room; the real length is set from the two counts
  // at the end.
  Bytes out(in.size() + 8);
  int written = 0, last = 0;
  // The order matters: the padding setting applies to an initialised context, and the final call
  // writes behind what the update wrote. With padding off, the input has to be whole 8-byte blocks
  // or the final call fails.
  if (EVP_CipherInit_ex2(ctx.get(), cipher.get(), keyBytes.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1 ||
      EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1)
    throw std::runtime_error("EVP triple DES failed");
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

Md5Digest EvpMd5(ByteView in) {
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(in.data(), in.size(), digest.data(), &length, EVP_md5(), nullptr) != 1 || length != 16)
    throw std::runtime_error("EVP MD5 failed");
  return digest;
}

}  // namespace

TEST(Md5, MatchesTheRfc1321TestSuite) {
  struct Case {
    std::string_view input, digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHex(Md5(c.input)), c.digest) << '"' << c.input << '"';
}

// Expected cipher texts were produced once with
//   printf '%s' TEXT | openssl enc -des-ede-ecb -K 0123456789abcdeffedcba9876543210 -nosalt | xxd -p
TEST(TripleDes, MatchesTheOpenSslCommandLine) {
  struct Case {
    std::string_view plain, cipherHex;
  };
  // The empty text still gives one block, made of padding alone. The same eight bytes,
  // 2e24eeb85aef49ae, follow "12345678", whose padding also fills a block of its own.
  const Case cases[] = {
      {"", "2e24eeb85aef49ae"},
      {"abc", "9a6b3e68c3245c62"},
      {"12345678", "41d2ffba3cdc15fe2e24eeb85aef49ae"},
      {"The quick brown fox jumps over the lazy dog",
       "ae904afd69fe1c514be1efd932e34fac4bbc5fdd3ab5e1b2cb9ae6e2d4d1c7a1d220e6401b8e51c44510853e183b5174"},
      {"h\xc3\xa9llo w\xc3\xb6rld", "87a9071de12d76d3a76aea60f12f440f"},
  };
  for (const auto& c : cases) {
    Bytes cipher = TripleDesEcbEncrypt(kKey, AsBytes(c.plain));
    EXPECT_EQ(ToHex(cipher), c.cipherHex) << '"' << c.plain << '"';
    EXPECT_EQ(AsText(TripleDesEcbDecrypt(kKey, cipher)), c.plain);
  }
}

TEST(Crypto, GivesTheBytesOfOpenSslsEvpLayer) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const Bytes keyBytes = Sample(16, seed * 7919);
    TripleDesKey key{};
    std::copy(keyBytes.begin(), keyBytes.end(), key.begin());
    // One object serves all the lengths for this key, so a call that left state behind would spoil
    // the later comparisons.
    TripleDesEcbBlocks blocks(key);
    for (std::size_t n = 0; n <= 41; ++n) {
      const Bytes plain = Sample(n, seed * 1000 + static_cast<std::uint32_t>(n));
      const Bytes cipher = TripleDesEcbEncrypt(key, plain);
      // Compared in three ways: equal cipher text, the module decrypting EVP's output, and EVP
      // decrypting the module's.
      EXPECT_EQ(cipher, EvpTripleDes(key, plain, true, true)) << "seed " << seed << ", " << n << " bytes";
      EXPECT_EQ(TripleDesEcbDecrypt(key, EvpTripleDes(key, plain, true, true)), plain) << n;
      EXPECT_EQ(EvpTripleDes(key, cipher, false, true), plain) << n;
      if (n % 8 == 0 && n > 0) {
        Bytes out(n);
        // The last argument counts blocks, not bytes. No padding is added here, so the EVP side
        // runs with padding off.
        blocks.Encrypt(plain.data(), out.data(), n / 8);
        EXPECT_EQ(out, EvpTripleDes(key, plain, true, false)) << n;
      }
    }
  }
  // The lengths sit around MD5's 64-byte block. The padding needs at least 9 bytes, so 55 bytes
  // just fit in one block (55 + 9 = 64) and 56 need a second.
  for (std::size_t n : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 200u, 4096u})
    EXPECT_EQ(Md5(Sample(n, static_cast<std::uint32_t>(n))), EvpMd5(Sample(n, static_cast<std::uint32_t>(n)))) << n;
}

// An MD5 digest has 16 bytes, just the size of a two-key triple DES key, so it serves as the key
// unchanged.
TEST(TripleDes, KeyDerivedFromMd5OfAKeyTextMatchesTheCommandLine) {
  // printf abc | openssl enc -des-ede-ecb -K $(printf tarvelliftsk | openssl md5 -r | cut -c1-32) -nosalt | base64
  Md5Digest key = Md5("tarvelliftsk");
  EXPECT_EQ(Base64Encode(TripleDesEcbEncrypt(key, AsBytes("abc"))), "S1YTGAfZJr0=");
}

TEST(TripleDes, CipherLengthIsTheNextWholeBlockAfterThePlainText) {
  for (std::size_t n = 0; n <= 33; ++n) {
    std::string plain(n, 'x');
    Bytes cipher = TripleDesEcbEncrypt(kKey, AsBytes(plain));
    // A whole number of blocks still gains a full block of padding: 7 bytes give 8, but 8 bytes
    // give 16.
    EXPECT_EQ(cipher.size(), 8 * (n / 8 + 1)) << n;
    EXPECT_EQ(cipher.size(), TripleDesCipherLength(n));
    // Base64 writes four characters for every three bytes begun, so 8 bytes become 12 characters
    // and 16 become 24.
    EXPECT_EQ(Base64Encode(cipher).size(), 4 * ((cipher.size() + 2) / 3));
  }
  EXPECT_EQ(Base64Encode(TripleDesEcbEncrypt(kKey, AsBytes("abc"))).size(), 12u);
  EXPECT_EQ(Base64Encode(TripleDesEcbEncrypt(kKey, AsBytes("12345678"))).size(), 24u);
}

TEST(TripleDes, IsDeterministicBlockByBlock) {
  // "SAMEHEAD" is exactly one block, so both cipher texts begin with the same 8 bytes. The second
  // blocks differ: "first ta" against "other" and its padding.
  Bytes a = TripleDesEcbEncrypt(kKey, AsBytes("SAMEHEADfirst tail"));
  Bytes b = TripleDesEcbEncrypt(kKey, AsBytes("SAMEHEADother"));
  EXPECT_EQ(a, TripleDesEcbEncrypt(kKey, AsBytes("SAMEHEADfirst tail")));
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 8, b.begin()));
  EXPECT_FALSE(std::equal(a.begin() + 8, a.begin() + 16, b.begin() + 8));
}

TEST(TripleDes, DecryptRejectsBadLengthsAndBadPadding) {
  Bytes good = TripleDesEcbEncrypt(kKey, AsBytes("some secret text"));
  // Even an empty plain text encrypts to 8 bytes, so empty cipher text cannot be valid.
  EXPECT_THROW(TripleDesEcbDecrypt(kKey, Bytes{}), CryptoError);
  EXPECT_THROW(TripleDesEcbDecrypt(kKey, Bytes(good.begin(), good.end() - 1)), CryptoError);
  EXPECT_THROW(TripleDesEcbDecrypt(kKey, Bytes(7, 0)), CryptoError);

  // Another key leaves garbage in the last block, which almost never ends in
  // valid PKCS #7 padding; this pair of keys is known not to.
  TripleDesKey other = KeyFromHex("00112233445566778899aabbccddeeff");
  try {
    TripleDesEcbDecrypt(other, good);
    FAIL() << "wrong key was accepted";
  } catch (const CryptoError& e) {
    EXPECT_NE(std::string(e.what()).find("padding"), std::string::npos) << e.what();
  }
  // ECB lets whole blocks be cut off: the last block left then decrypts to
  // "12345678", whose final byte is no valid pad length.
  Bytes two = TripleDesEcbEncrypt(kKey, AsBytes("ABCDEFGH12345678"));
  // Sixteen bytes pass the length check, so only the padding check can reject them: '8' is byte
  // 56, and a pad length goes from 1 to 8.
  EXPECT_THROW(TripleDesEcbDecrypt(kKey, Bytes(two.begin(), two.begin() + 16)), CryptoError);
}

TEST(Base64, MatchesTheRfc4648Vectors) {
  struct Case {
    std::string_view plain, encoded;
  };
  const Case cases[] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},       {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.plain), c.encoded);
    EXPECT_EQ(AsText(Base64Decode(c.encoded)), c.plain);
  }
}

TEST(Base64, UsesPlusAndSlashAndNoLineBreaks) {
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  std::string text = Base64Encode(all);
  // 256 bytes are 85 groups of three and one byte over, so 86 groups of four characters: 344.
  EXPECT_EQ(text.size(), 344u);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_NE(text.find('+'), std::string::npos);
  EXPECT_NE(text.find('/'), std::string::npos);
  EXPECT_EQ(Base64Decode(text), all);
}

TEST(Base64, StrictDecodingRejectsBadInput) {
  // The non-zero bits matter because a lax decoder would read both "Zg==" and "Zh==" as "f". The
  // 'h' stands for 33, binary 100001, of which only the top two bits belong to the byte.
  const std::string_view bad[] = {
      "Zg=",       // length not a multiple of 4
      "Zm9vY",     // length not a multiple of 4
      "Zm9v\n",    // line break
      " Zm9v",     // white space
      "Zm9-",      // URL-safe alphabet
      "Zm_v",      // URL-safe alphabet
      "Zg=a",      // padding before the end
      "Z===",      // three padding characters
      "====",      // nothing but padding
      "Zm==Zm9v",  // padding in the middle
      "Zh==",      // non-zero bits before "=="
      "Zm9=",      // non-zero bits before "="
      "Zm9v\xc3\xa9==",
  };
  // The last entry is 8 bytes long, so its length is acceptable and its two non-ASCII bytes have
  // to be caught by the alphabet check.
  for (std::string_view text : bad) EXPECT_THROW(Base64Decode(text), CryptoError) << '"' << text << '"';
  try {
    // Four characters pass the length check, so the error comes from '$', whose position is
    // counted from 0.
    Base64Decode("ab$d");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("position 2"), std::string::npos) << e.what();
  }
}
