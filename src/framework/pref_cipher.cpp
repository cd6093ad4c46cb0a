/*
 * Turns text into the Base64 form of triple-DES blocks and back, under a key derived from a key
 * text. Encrypt and Decrypt do the whole work on each call. ValueEncrypter instead asks Reuse for
 * each padded block, sends only the runs it cannot supply to the cipher, notes these with
 * Remember, and lets Encode patch the previous Base64 text.
 */
#include "framework/pref_cipher.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/crypto/crypto.hpp"

namespace TarvelCommon::pref_cipher {

namespace {

namespace crypto = engine::crypto;

constexpr size_t kBlock = 8;

// Gives the block in the machine's byte order, which is enough for comparing, hashing and copying
// back with memcpy.
uint64_t LoadBlock(const uint8_t* bytes) {
  uint64_t v = 0;
  std::memcpy(&v, bytes, kBlock);
  return v;
}

crypto::TripleDesKey DeriveKey(std::string_view keyText) {
  const crypto::Md5Digest digest = crypto::Md5(keyText);
  crypto::TripleDesKey key{};
  // Takes the leading bytes of the digest, so the key must not be longer than MD5's 16 bytes.
  for (size_t i = 0; i < key.size(); ++i) key[i] = digest[i];
  return key;
}

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
size_t ValidSequenceLength(std::string_view s) {
  // Reads the first byte unchecked: `s` must not be empty.
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return 1;
  size_t length = 0;
  uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    // A stray continuation byte (0x80 to 0xBF), 0xC0 or 0xC1, which could only begin overlong
    // forms, or a byte above 0xF4.
    return 0;
  }
  if (s.size() < length) return 0;
  const auto b1 = static_cast<uint8_t>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t i = 2; i < length; ++i)
    if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string Encrypt(std::string_view keyText, std::string_view plain) {
  return crypto::Base64Encode(crypto::TripleDesEcbEncrypt(DeriveKey(keyText), crypto::AsBytes(plain)));
}

ValueEncrypter::ValueEncrypter(std::string_view keyText) : cipher_(DeriveKey(keyText)), known_(kKnownBlocks) {}

size_t ValueEncrypter::SlotOf(uint64_t plain) {
  // The multiplication spreads differences in the plain bytes into the bits taken from 32 upwards;
  // the mask then gives a slot from 0 to 511, which works only while the table size is a power of
  // two.
  return static_cast<size_t>((plain * 0x9E3779B97F4A7C15ull) >> 32) & (kKnownBlocks - 1);
}

bool ValueEncrypter::Reuse(const crypto::Bytes& padded, size_t at, uint8_t* out) const {
  const uint8_t* block = padded.data() + at;
  // The bound covers a previous text that was shorter, and the first call, when there is none.
  if (at + kBlock <= padded_.size() && std::equal(block, block + kBlock, padded_.data() + at)) {
    std::copy(encrypted_.begin() + static_cast<std::ptrdiff_t>(at),
              encrypted_.begin() + static_cast<std::ptrdiff_t>(at + kBlock), out);
    return true;
  }
  const uint64_t plain = LoadBlock(block);
  const KnownBlock& known = known_[SlotOf(plain)];
  // `used` tells an empty slot from a real block of eight zero bytes; comparing the plain value
  // rejects another block that shares the slot.
  if (!known.used || known.plain != plain) return false;
  std::memcpy(out, &known.encrypted, kBlock);
  return true;
}

void ValueEncrypter::Remember(const uint8_t* plain, const uint8_t* encrypted) {
  KnownBlock& known = known_[SlotOf(LoadBlock(plain))];
  known = {LoadBlock(plain), LoadBlock(encrypted), true};
}

std::string ValueEncrypter::Encrypt(std::string_view plain) {
  // PKCS #7: 1 to 8 bytes of padding, each holding the padding's length.
  crypto::Bytes padded(crypto::TripleDesCipherLength(plain.size()));
  std::copy(plain.begin(), plain.end(), padded.begin());
  // Five bytes of text get three bytes of value 3; eight bytes get a whole further block of
  // eights, so the padding can always be told from the text.
  std::fill(padded.begin() + static_cast<std::ptrdiff_t>(plain.size()), padded.end(),
            static_cast<uint8_t>(padded.size() - plain.size()));
  crypto::Bytes encrypted(padded.size());
  const size_t blocks = padded.size() / kBlock;
  // Runs of blocks that must be encrypted go to the cipher together.
  for (size_t i = 0; i < blocks;) {
    if (Reuse(padded, i * kBlock, encrypted.data() + i * kBlock)) {
      ++i;
      continue;
    }
    // With five blocks of which only 1 and 2 are new, the run starts at 1 and stops at 3, two
    // blocks are encrypted, the probe has already filled in block 3, and the loop resumes at 4.
    size_t end = i + 1;
    while (end < blocks && !Reuse(padded, end * kBlock, encrypted.data() + end * kBlock)) ++end;
    cipher_.Encrypt(padded.data() + i * kBlock, encrypted.data() + i * kBlock, end - i);
    for (size_t b = i; b < end; ++b) Remember(padded.data() + b * kBlock, encrypted.data() + b * kBlock);
    // The block that ended the run is reused already.
    i = end + 1;
  }
  // Must come before the two moves: Encode compares against the previous encrypted bytes and
  // patches the previous text.
  stored_ = Encode(encrypted);
  padded_ = std::move(padded);
  encrypted_ = std::move(encrypted);
  return stored_;
}

// Base64 writes every 3 bytes as 4 characters of their own, so the text of
// the groups before and after the changed bytes stays as it was.
std::string ValueEncrypter::Encode(const crypto::Bytes& encrypted) const {
  // Also the path of the first call, since padding makes even an empty text one block long. Equal
  // sizes mean equal Base64 lengths, which the patching below needs.
  if (encrypted.size() != encrypted_.size()) return crypto::Base64Encode(encrypted);
  // The blocks that changed, [first, last) in bytes.
  auto same = [&](size_t at) { return LoadBlock(encrypted.data() + at) == LoadBlock(encrypted_.data() + at); };
  size_t first = 0, last = encrypted.size();
  while (first < last && same(first)) first += kBlock;
  if (first == last) return stored_;
  while (same(last - kBlock)) last -= kBlock;
  // Widens the changed range to whole 3-byte groups. For bytes 8 to 16 of 24, `from` is 6 and `to`
  // is 18, so 12 bytes become 16 characters written at position 8. When `to` is capped at the end,
  // the last group brings its own "=" padding.
  const size_t from = first / 3 * 3;
  const size_t to = std::min(encrypted.size(), (last + 2) / 3 * 3);
  const std::string middle = crypto::Base64Encode(std::span(encrypted).subspan(from, to - from));
  std::string text = stored_;
  text.replace(from / 3 * 4, middle.size(), middle);
  return text;
}

std::string Decrypt(std::string_view keyText, std::string_view stored) {
  const crypto::Bytes cipher = crypto::Base64Decode(stored);
  const crypto::Bytes plain = crypto::TripleDesEcbDecrypt(DeriveKey(keyText), cipher);
  return ToValidUtf8(crypto::AsText(plain));
}

std::string ToValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    if (size_t n = ValidSequenceLength(bytes)) {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    } else {
      // Skips a single byte and tries again, so a cut-off sequence gives one U+FFFD per byte: E2
      // 82 followed by "A" becomes two of them and then "A".
      out.append("\xEF\xBF\xBD");
      bytes.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace TarvelCommon::pref_cipher
