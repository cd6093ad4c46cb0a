#include "platform/crypto/crypto.hpp"

#include <algorithm>
#include <climits>
#include <memory>

#include <openssl/err.h>
#include <openssl/evp.h>

namespace engine::crypto {
namespace {

struct MdDeleter {
  void operator()(EVP_MD* p) const { EVP_MD_free(p); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct CipherDeleter {
  void operator()(EVP_CIPHER* p) const { EVP_CIPHER_free(p); }
};
struct CipherCtxDeleter {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using MdPtr = std::unique_ptr<EVP_MD, MdDeleter>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;
using CipherPtr = std::unique_ptr<EVP_CIPHER, CipherDeleter>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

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

int CheckedLength(std::size_t n) {
  if (n > static_cast<std::size_t>(INT_MAX - 64)) throw CryptoError("input too large for OpenSSL");
  return static_cast<int>(n);
}

const EVP_MD* Md5Algorithm() {
  static const MdPtr md = [] {
    MdPtr p(EVP_MD_fetch(nullptr, "MD5", nullptr));
    if (!p) Fail("MD5 is not available");
    return p;
  }();
  return md.get();
}

// Two-key EDE is offered by OpenSSL 3's default provider as DES-EDE-ECB, so no
// legacy provider has to be loaded (loading one would also change which
// algorithms the rest of the process, the TLS stack included, may pick). A
// build whose configuration leaves it out still has three-key EDE3: with the
// first key repeated as the third it is the same cipher.
struct TripleDes {
  CipherPtr cipher;
  bool expandKey = false;  // true: pass K1|K2|K1 to DES-EDE3-ECB
};

const TripleDes& TripleDesAlgorithm() {
  static const TripleDes des = [] {
    TripleDes d;
    d.cipher.reset(EVP_CIPHER_fetch(nullptr, "DES-EDE-ECB", nullptr));
    if (!d.cipher) {
      ERR_clear_error();
      d.cipher.reset(EVP_CIPHER_fetch(nullptr, "DES-EDE3-ECB", nullptr));
      d.expandKey = true;
    }
    if (!d.cipher) Fail("triple DES is not available");
    return d;
  }();
  return des;
}

Bytes RunTripleDes(const TripleDesKey& key, ByteView in, bool encrypt) {
  const TripleDes& des = TripleDesAlgorithm();
  std::array<std::uint8_t, 24> keyBytes{};
  std::copy(key.begin(), key.end(), keyBytes.begin());
  if (des.expandKey) std::copy(key.begin(), key.begin() + 8, keyBytes.begin() + 16);

  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) Fail("EVP_CIPHER_CTX_new");
  if (EVP_CipherInit_ex2(ctx.get(), des.cipher.get(), keyBytes.data(), nullptr, encrypt ? 1 : 0, nullptr) != 1)
    Fail("triple DES initialisation");
  OPENSSL_cleanse(keyBytes.data(), keyBytes.size());

  Bytes out(in.size() + 8);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), CheckedLength(in.size())) != 1)
    Fail("triple DES update");
  int last = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
    if (encrypt) Fail("triple DES final block");
    ERR_clear_error();
    throw CryptoError("triple DES decryption: bad padding (wrong key or damaged cipher text)");
  }
  out.resize(static_cast<std::size_t>(written + last));
  return out;
}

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
  CipherCtxPtr ctx;
};

TripleDesEcbBlocks::TripleDesEcbBlocks(const TripleDesKey& key) : context_(new Context) {
  std::unique_ptr<Context> owned(context_);
  const TripleDes& des = TripleDesAlgorithm();
  std::array<std::uint8_t, 24> keyBytes{};
  std::copy(key.begin(), key.end(), keyBytes.begin());
  if (des.expandKey) std::copy(key.begin(), key.begin() + 8, keyBytes.begin() + 16);
  context_->ctx.reset(EVP_CIPHER_CTX_new());
  if (!context_->ctx) Fail("EVP_CIPHER_CTX_new");
  const int ok = EVP_CipherInit_ex2(context_->ctx.get(), des.cipher.get(), keyBytes.data(), nullptr, 1, nullptr);
  OPENSSL_cleanse(keyBytes.data(), keyBytes.size());
  if (ok != 1) Fail("triple DES initialisation");
  if (EVP_CIPHER_CTX_set_padding(context_->ctx.get(), 0) != 1) Fail("triple DES without padding");
  owned.release();
}

TripleDesEcbBlocks::~TripleDesEcbBlocks() { delete context_; }

void TripleDesEcbBlocks::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  if (blocks == 0) return;
  int written = 0;
  // Whole blocks without padding: ECB keeps nothing back between updates.
  if (EVP_CipherUpdate(context_->ctx.get(), out, &written, in, CheckedLength(blocks * 8)) != 1)
    Fail("triple DES update");
  if (static_cast<std::size_t>(written) != blocks * 8) throw CryptoError("triple DES: a block was held back");
}

Md5Digest Md5(ByteView data) {
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) Fail("EVP_MD_CTX_new");
  if (EVP_DigestInit_ex2(ctx.get(), Md5Algorithm(), nullptr) != 1) Fail("MD5 initialisation");
  if (EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1) Fail("MD5 update");
  Md5Digest digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size()) Fail("MD5 final");
  return digest;
}

Bytes TripleDesEcbEncrypt(const TripleDesKey& key, ByteView plain) {
  return RunTripleDes(key, plain, true);
}

Bytes TripleDesEcbDecrypt(const TripleDesKey& key, ByteView cipher) {
  if (cipher.empty() || cipher.size() % 8 != 0)
    throw CryptoError("triple DES decryption: length " + std::to_string(cipher.size()) +
                      " is not a positive multiple of 8");
  return RunTripleDes(key, cipher, false);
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
