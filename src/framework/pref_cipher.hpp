// The cipher construction both encrypted-preference classes share: the key is
// the MD5 digest of a key text (two-key triple DES), every 8-byte block is
// encrypted on its own (ECB) with PKCS #7 padding, and the stored form is
// standard Base64. Deterministic: one text and key always give one stored
// text. Nothing is kept between calls of the functions; ValueEncrypter
// keeps the previous text of one value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/crypto.hpp"

namespace TarvelCommon::pref_cipher {

std::string Encrypt(std::string_view keyText, std::string_view plain);

// Encrypts the successive texts of one stored value and gives what Encrypt
// gives. The key schedule is made once, and a block whose 8 bytes are those
// of the previous text at the same place keeps its encrypted form (ECB: each
// block on its own), so a record whose numbers change in place encrypts a
// block or two again instead of all of it. A number that gains or loses a
// digit shifts the rest of the text, whose blocks then mostly are ones met
// before at another offset: the blocks encrypted lately are kept by their
// plain bytes (a small table, a newer block taking an older one's slot) and
// reused from there. Of the Base64 text, only the characters of the bytes
// that changed are written again. Holds the previous text, its stored form
// and those blocks in memory. One thread at a time.
class ValueEncrypter {
 public:
  explicit ValueEncrypter(std::string_view keyText);
  std::string Encrypt(std::string_view plain);

 private:
  struct KnownBlock {
    uint64_t plain = 0;
    uint64_t encrypted = 0;
    bool used = false;
  };
  static constexpr size_t kKnownBlocks = 512;  // a power of two

  // Whether the block at `at` of `padded` is the previous text's there or a
  // known one; if so, its encrypted form is written to `out`.
  bool Reuse(const engine::crypto::Bytes& padded, size_t at, uint8_t* out) const;
  void Remember(const uint8_t* plain, const uint8_t* encrypted);
  // The Base64 text of `encrypted`, from the previous one around what differs.
  std::string Encode(const engine::crypto::Bytes& encrypted) const;
  static size_t SlotOf(uint64_t plain);

  engine::crypto::TripleDesEcbBlocks cipher_;
  engine::crypto::Bytes padded_;     // the previous text with its padding
  engine::crypto::Bytes encrypted_;  // and its encrypted blocks
  std::string stored_;               // and their Base64 text
  std::vector<KnownBlock> known_;
};
// Throws engine::crypto::CryptoError for a text that is not Base64, not a
// whole number of blocks, or wrongly padded (another key). Bytes that are not
// valid UTF-8 come back as U+FFFD, as a text decoder would read them.
std::string Decrypt(std::string_view keyText, std::string_view stored);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

}  // namespace TarvelCommon::pref_cipher
