// Encryption of the preference records' keys and values (base_pref.hpp),
// with a key text of its own (a build setting). Unlike AntiCheatPref there
// is no special case: the empty text encrypts to one block of padding, and
// callers test IsNullOrEmpty before they decrypt a stored text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tarvel::Core::Pref {

class EncryptUtils {
 public:
  static bool IsNullOrEmpty(std::optional<std::string_view> str) { return !str || str->empty(); }

  static std::string Encrypt(std::string_view text);
  // Throws engine::crypto::CryptoError for a text Encrypt did not make.
  static std::string Decrypt(std::string_view cipher);
};

}  // namespace Tarvel::Core::Pref
