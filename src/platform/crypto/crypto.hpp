// The cryptographic primitives the encrypted preferences are built from: MD5,
// two-key triple DES (encrypt-decrypt-encrypt) in ECB mode with PKCS #7
// padding, and standard Base64, from OpenSSL 3's libcrypto (its own MD5 and
// DES functions, which need no provider, and its Base64 coder).
//
// Every call makes its own key schedule or digest state and wipes it before
// it returns; nothing is shared, so the functions are safe to call from any
// thread. TripleDesEcbBlocks keeps one key schedule for its whole life.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace engine::crypto {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;
using Md5Digest = std::array<std::uint8_t, 16>;
// Bytes 0-7 are the first and the third DES key, bytes 8-15 the second.
using TripleDesKey = std::array<std::uint8_t, 16>;

// Raised on input that cannot be decoded or decrypted, and on a failure
// inside OpenSSL. The message says which.
class CryptoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Md5Digest Md5(ByteView data);
inline Md5Digest Md5(std::string_view text) { return Md5(AsBytes(text)); }

// A plain text of n bytes gives 8 * (n / 8 + 1) cipher bytes: PKCS #7 always
// adds padding, a whole block of it when n is a multiple of 8.
constexpr std::size_t TripleDesCipherLength(std::size_t plainLength) {
  return 8 * (plainLength / 8 + 1);
}

Bytes TripleDesEcbEncrypt(const TripleDesKey& key, ByteView plain);
// Throws CryptoError when the length is not a positive multiple of 8 or the
// padding is wrong (typically: written with another key).
Bytes TripleDesEcbDecrypt(const TripleDesKey& key, ByteView cipher);

// Two-key triple DES encryption in ECB mode of whole 8-byte blocks, without
// padding, the key schedule made once for all the calls of one object (what
// TripleDesEcbEncrypt does once per call). Each block is encrypted on its
// own, so a caller may encrypt only the blocks that changed. One object is
// used by one thread at a time.
class TripleDesEcbBlocks {
 public:
  explicit TripleDesEcbBlocks(const TripleDesKey& key);
  ~TripleDesEcbBlocks();
  TripleDesEcbBlocks(const TripleDesEcbBlocks&) = delete;
  TripleDesEcbBlocks& operator=(const TripleDesEcbBlocks&) = delete;

  // `in` and `out` hold `blocks` * 8 bytes.
  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);

 private:
  struct Context;
  Context* context_;
};

// RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks.
std::string Base64Encode(ByteView data);
inline std::string Base64Encode(std::string_view text) { return Base64Encode(AsBytes(text)); }
// Strict: the length must be a multiple of 4, only alphabet characters, at
// most two "=" and only at the end, and the unused bits of the last group
// zero (the canonical form). Anything else throws CryptoError.
Bytes Base64Decode(std::string_view text);

std::string ToHex(ByteView bytes);

}  // namespace engine::crypto
