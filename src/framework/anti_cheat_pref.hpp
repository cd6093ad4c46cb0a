// An encrypting front of the preference store: values are stored as
// encrypted text under "anticheat_" + the caller's key (the key stays
// readable). Used by the persisted game records (data_base.hpp) and the
// game's stored flags. The key text is a build setting.
//
// A set is encrypted when the store first needs the text (at a get of the
// key, or when a flush takes it: PrefStore::SetStringLater), so a value set
// again and again between two flushes is encrypted once; what is stored is
// what Encrypt gives for the value of the last set.
//
// Absent and empty values: an empty value is stored as the empty text, not
// encrypted, and reads back as the caller's fallback, as does a key that was
// never set. A stored text that cannot be decrypted raises CryptoError to
// the caller; one that decrypts to something that is not a number raises
// PrefValueError from GetInt and GetFloat.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TarvelCommon {

class PrefValueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AntiCheatPref {
 public:
  static void SetString(std::string_view key, std::string_view value);
  // SetString of the text `plain` gives, written when the store first needs
  // it: a record saved after every change is written out and encrypted once
  // per flush. `plain` may run on the store's own thread, under its lock: it
  // must own what it writes from (a copy of the record), give the same text
  // whenever it runs, and not throw (see PrefStore::SetStringLater).
  static void SetStringLater(std::string_view key, std::function<std::string()> plain);
  static std::optional<std::string> GetString(std::string_view key, std::optional<std::string> def);
  static void SetInt(std::string_view key, std::int32_t value);
  static std::int32_t GetInt(std::string_view key, std::int32_t def);
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float def);

  // Absent stays absent, the empty text stays empty.
  static std::optional<std::string> Encrypt(std::optional<std::string_view> toEncrypt);
  // Absent for an absent or empty text.
  static std::optional<std::string> Decrypt(std::optional<std::string_view> toDecrypt);

  static constexpr std::string_view prefix = "anticheat_";

 private:
  static std::string StoreKey(std::string_view key);
};

// The platform's default number texts: integers as optional minus and
// digits; floats in their shortest round-trip form. Parsing accepts
// surrounding white space and a leading sign, and throws PrefValueError for
// anything else.
std::string IntToText(std::int32_t value);
std::string FloatToText(float value);
std::int32_t ParseInt(std::string_view text);
float ParseFloat(std::string_view text);

}  // namespace TarvelCommon
