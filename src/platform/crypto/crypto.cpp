#include "platform/crypto/crypto.hpp"

#include <algorithm>

// MD5 and DES through libcrypto's own functions rather than EVP: they are
// deprecated in OpenSSL 3 but need no provider, so a run never pays for
// reading the OpenSSL configuration and loading the default provider (the
// first EVP fetch was a fifth of a headless start-up), nor for their teardown
// at exit. The bytes are the same (tests/platform/crypto/crypto_test.cpp
// compares them with EVP's).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/des.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

namespace engine::crypto {
namespace {

// The message of OpenSSL's oldest queued error, and the queue emptied, so a
// failure never leaks into the report of a later one.
std::string TakeOpenSslError() {
  unsigned long code = ERR_get_error();
  std::string text = "unknown error";
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text = buf;
  }
  ERR_clear_error();
  return text;
}

[[noreturn]] void Fail(std::string_view what) {
  throw CryptoError(std::string(what) + ": " + TakeOpenSslError());
}

// Two-key EDE: K1 encrypts, K2 decrypts, K1 encrypts again.
struct TripleDesSchedule {
  DES_key_schedule k1{}, k2{};

  explicit TripleDesSchedule(const TripleDesKey& key) {
    DES_cblock part;
    std::copy(key.begin(), key.begin() + 8, part);
    DES_set_key_unchecked(&part, &k1);
    std::copy(key.begin() + 8, key.end(), part);
    DES_set_key_unchecked(&part, &k2);
    OPENSSL_cleanse(part, sizeof part);
  }
  ~TripleDesSchedule() {
    OPENSSL_cleanse(&k1, sizeof k1);
    OPENSSL_cleanse(&k2, sizeof k2);
  }
  TripleDesSchedule(const TripleDesSchedule&) = delete;
  TripleDesSchedule& operator=(const TripleDesSchedule&) = delete;

  void Blocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks, bool encrypt) {
    for (std::size_t i = 0; i < blocks; ++i) {
      DES_cblock block;
      std::copy(in + 8 * i, in + 8 * i + 8, block);
      DES_ecb3_encrypt(&block, reinterpret_cast<DES_cblock*>(out + 8 * i), &k1, &k2, &k1,
                       encrypt ? DES_ENCRYPT : DES_DECRYPT);
    }
  }
};

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeDecodeTable() {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}
constexpr auto kDecode = MakeDecodeTable();

// Throws unless `text` is canonical Base64; returns the number of "=".
std::size_t ValidateBase64(std::string_view text) {
  if (text.size() % 4 != 0)
    throw CryptoError("Base64: length " + std::to_string(text.size()) + " is not a multiple of 4");
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
  const std::size_t body = text.size() - pad;
  for (std::size_t i = 0; i < body; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (kDecode[c] < 0) {
      if (c == '=') throw CryptoError("Base64: padding '=' at position " + std::to_string(i) + " before the end");
      throw CryptoError("Base64: invalid character (code " + std::to_string(c) + ") at position " + std::to_string(i));
    }
  }
  // Canonical form: the bits that the padding leaves unused must be zero.
  if (pad == 1 && (kDecode[static_cast<unsigned char>(text[body - 1])] & 0x03) != 0)
    throw CryptoError("Base64: non-zero bits before the padding");
  if (pad == 2 && (kDecode[static_cast<unsigned char>(text[body - 1])] & 0x0f) != 0)
    throw CryptoError("Base64: non-zero bits before the padding");
  return pad;
}

}  // namespace

struct TripleDesEcbBlocks::Context {
  explicit Context(const TripleDesKey& key) : schedule(key) {}
  TripleDesSchedule schedule;
};

TripleDesEcbBlocks::TripleDesEcbBlocks(const TripleDesKey& key) : context_(new Context(key)) {}

TripleDesEcbBlocks::~TripleDesEcbBlocks() { delete context_; }

void TripleDesEcbBlocks::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  context_->schedule.Blocks(in, out, blocks, true);
}

Md5Digest Md5(ByteView data) {
  Md5Digest digest{};
  MD5(data.data(), data.size(), digest.data());
  return digest;
}

// PKCS #7: 1 to 8 bytes, each holding their count, so a whole block of
// padding when the text is a multiple of 8 long.
Bytes TripleDesEcbEncrypt(const TripleDesKey& key, ByteView plain) {
  Bytes out(TripleDesCipherLength(plain.size()));
  const auto pad = static_cast<std::uint8_t>(out.size() - plain.size());
  std::copy(plain.begin(), plain.end(), out.begin());
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(plain.size()), out.end(), pad);
  TripleDesSchedule(key).Blocks(out.data(), out.data(), out.size() / 8, true);
  return out;
}

Bytes TripleDesEcbDecrypt(const TripleDesKey& key, ByteView cipher) {
  if (cipher.empty() || cipher.size() % 8 != 0)
    throw CryptoError("triple DES decryption: length " + std::to_string(cipher.size()) +
                      " is not a positive multiple of 8");
  Bytes out(cipher.size());
  TripleDesSchedule(key).Blocks(cipher.data(), out.data(), out.size() / 8, false);
  const std::uint8_t pad = out.back();
  const bool padded = pad >= 1 && pad <= 8 &&
                      std::all_of(out.end() - pad, out.end(), [pad](std::uint8_t b) { return b == pad; });
  if (!padded) throw CryptoError("triple DES decryption: bad padding (wrong key or damaged cipher text)");
  out.resize(out.size() - pad);
  return out;
}

std::string Base64Encode(ByteView data) {
  // EVP_EncodeBlock takes an int length; whole groups of 3 keep chunks joinable.
  constexpr std::size_t kChunk = 3 * (1 << 20);
  std::string out;
  out.resize(4 * ((data.size() + 2) / 3) + 1);
  std::size_t pos = 0;
  for (std::size_t off = 0; off < data.size(); off += kChunk) {
    std::size_t n = std::min(kChunk, data.size() - off);
    pos += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + pos), data.data() + off, static_cast<int>(n)));
  }
  out.resize(pos);
  return out;
}

Bytes Base64Decode(std::string_view text) {
  const std::size_t pad = ValidateBase64(text);
  constexpr std::size_t kChunk = 4 * (1 << 20);
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t pos = 0;
  for (std::size_t off = 0; off < text.size(); off += kChunk) {
    std::size_t n = std::min(kChunk, text.size() - off);
    int got = EVP_DecodeBlock(out.data() + pos, reinterpret_cast<const unsigned char*>(text.data() + off), static_cast<int>(n));
    if (got < 0) Fail("Base64 decoding");
    pos += static_cast<std::size_t>(got);
  }
  // EVP_DecodeBlock counts the padding as zero bytes.
  out.resize(pos - pad);
  return out;
}

std::string ToHex(ByteView bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

}  // namespace engine::crypto
