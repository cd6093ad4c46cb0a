/*
 * Both directions share one key fixed at build time, so a text stored under one key setting cannot
 * be expected to decrypt under another.
 */
#include "framework/encrypt_utils.hpp"

#include <build_settings.hpp>

#include "framework/pref_cipher.hpp"

namespace Tarvel::Core::Pref {

namespace {
constexpr std::string_view kKey = build_settings::ENCRYPT_KEY;
}

std::string EncryptUtils::Encrypt(std::string_view text) { return TarvelCommon::pref_cipher::Encrypt(kKey, text); }

std::string EncryptUtils::Decrypt(std::string_view cipher) {
  return TarvelCommon::pref_cipher::Decrypt(kKey, cipher);
}

}  // namespace Tarvel::Core::Pref
