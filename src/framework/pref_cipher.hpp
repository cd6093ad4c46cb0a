// The cipher construction both encrypted-preference classes share: the key is
// the MD5 digest of a key text (two-key triple DES), every 8-byte block is
// encrypted on its own (ECB) with PKCS #7 padding, and the stored form is
// standard Base64. Deterministic: one text and key always give one stored
// text. Nothing is kept between calls.
#pragma once

#include <string>
#include <string_view>

namespace TarvelCommon::pref_cipher {

std::string Encrypt(std::string_view keyText, std::string_view plain);
// Throws engine::crypto::CryptoError for a text that is not Base64, not a
// whole number of blocks, or wrongly padded (another key). Bytes that are not
// valid UTF-8 come back as U+FFFD, as a text decoder would read them.
std::string Decrypt(std::string_view keyText, std::string_view stored);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

}  // namespace TarvelCommon::pref_cipher
