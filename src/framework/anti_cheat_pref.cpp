#include "framework/anti_cheat_pref.hpp"

#include <build_settings.hpp>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "framework/pref_cipher.hpp"
#include "platform/core/process_state.hpp"
#include "platform/storage/pref_store.hpp"

namespace TarvelCommon {

namespace {

constexpr std::string_view kKey = build_settings::ANTICHEAT_KEY;

// The store makes a value's encrypted text when it first needs it
// (PrefStore::SetStringLater), on the main thread at a get or on the store's
// own thread at a flush: an encrypter is used under its lock only.
class SharedEncrypter {
 public:
  SharedEncrypter() : encrypter_(kKey) {}
  std::string Encrypt(std::string_view plain) {
    std::lock_guard lock(mutex_);
    return encrypter_.Encrypt(plain);
  }

 private:
  std::mutex mutex_;
  pref_cipher::ValueEncrypter encrypter_;
};

// One encrypter per stored key (the record saved after every change of the
// game's state encrypts only its changed blocks again), for the first few
// keys: the callers' keys are fixed names, the cap only bounds the memory.
// The makers waiting in the store share theirs, so a reset of the map (a
// new game in one process) leaves them theirs.
constexpr size_t kMaxEncrypters = 16;
engine::ProcessLocal<std::map<std::string, std::shared_ptr<SharedEncrypter>, std::less<>>> g_encrypters;

// Null past the cap.
std::shared_ptr<SharedEncrypter> EncrypterFor(const std::string& storeKey) {
  auto it = g_encrypters.find(storeKey);
  if (it == g_encrypters.end()) {
    if (g_encrypters.size() >= kMaxEncrypters) return nullptr;
    it = g_encrypters.emplace(storeKey, std::make_shared<SharedEncrypter>()).first;
  }
  return it->second;
}

// The stored text of `plain`: empty for the empty text, else what
// AntiCheatPref::Encrypt gives.
std::string Stored(SharedEncrypter* encrypter, std::string_view plain) {
  if (plain.empty()) return {};
  return encrypter ? encrypter->Encrypt(plain) : pref_cipher::Encrypt(kKey, plain);
}

std::string_view Trim(std::string_view s) {
  auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Splits a leading sign off; from_chars takes a minus but not a plus.
std::string_view Unsigned(std::string_view s, bool& negative) {
  negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  return s;
}

[[noreturn]] void ThrowNotANumber(std::string_view text, const char* kind) {
  throw PrefValueError("stored value \"" + std::string(text) + "\" is not " + kind);
}

}  // namespace

std::string IntToText(std::int32_t value) { return std::to_string(value); }

std::string FloatToText(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}

std::int32_t ParseInt(std::string_view text) {
  bool negative = false;
  std::string_view digits = Unsigned(Trim(text), negative);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') ThrowNotANumber(text, "an integer");
  std::int64_t magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (ec == std::errc::result_out_of_range) ThrowNotANumber(text, "a 32-bit integer");
  if (ec != std::errc() || end != digits.data() + digits.size()) ThrowNotANumber(text, "an integer");
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) ThrowNotANumber(text, "a 32-bit integer");
  return static_cast<std::int32_t>(value);
}

float ParseFloat(std::string_view text) {
  bool negative = false;
  std::string_view body = Unsigned(Trim(text), negative);
  if (body.empty() || body.front() == '-') ThrowNotANumber(text, "a number");
  float value = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec != std::errc() || end != body.data() + body.size()) ThrowNotANumber(text, "a number");
  return negative ? -value : value;
}

std::string AntiCheatPref::StoreKey(std::string_view key) {
  std::string storeKey(prefix);
  storeKey.append(key);
  return storeKey;
}

std::optional<std::string> AntiCheatPref::Encrypt(std::optional<std::string_view> toEncrypt) {
  if (!toEncrypt) return std::nullopt;
  if (toEncrypt->empty()) return std::string();
  return pref_cipher::Encrypt(kKey, *toEncrypt);
}

std::optional<std::string> AntiCheatPref::Decrypt(std::optional<std::string_view> toDecrypt) {
  if (!toDecrypt || toDecrypt->empty()) return std::nullopt;
  return pref_cipher::Decrypt(kKey, *toDecrypt);
}

void AntiCheatPref::SetString(std::string_view key, std::string_view value) {
  const std::string storeKey = StoreKey(key);
  if (value.empty()) {
    engine::PrefStore::Default().SetString(storeKey, std::string());
    return;
  }
  engine::PrefStore::Default().SetStringLater(
      storeKey, [encrypter = EncrypterFor(storeKey), plain = std::string(value)] { return Stored(encrypter.get(), plain); });
}

void AntiCheatPref::SetStringLater(std::string_view key, std::function<std::string()> plain) {
  const std::string storeKey = StoreKey(key);
  engine::PrefStore::Default().SetStringLater(
      storeKey, [encrypter = EncrypterFor(storeKey), plain = std::move(plain)] { return Stored(encrypter.get(), plain()); });
}

std::optional<std::string> AntiCheatPref::GetString(std::string_view key, std::optional<std::string> def) {
  std::optional<std::string> stored = engine::PrefStore::Default().GetRawString(StoreKey(key));
  if (!stored || stored->empty()) return def;
  std::optional<std::string> value = Decrypt(*stored);
  return value ? value : def;
}

void AntiCheatPref::SetInt(std::string_view key, std::int32_t value) { SetString(key, IntToText(value)); }

std::int32_t AntiCheatPref::GetInt(std::string_view key, std::int32_t def) {
  return ParseInt(*GetString(key, IntToText(def)));
}

void AntiCheatPref::SetFloat(std::string_view key, float value) { SetString(key, FloatToText(value)); }

float AntiCheatPref::GetFloat(std::string_view key, float def) { return ParseFloat(*GetString(key, FloatToText(def))); }

}  // namespace TarvelCommon
