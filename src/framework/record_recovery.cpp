/*
 * Copies a record's raw stored text to a free backup key, flushes the store and logs where the
 * copy went, leaving the original key as it is.
 */
#include "framework/record_recovery.hpp"

#include "platform/core/log.hpp"
#include "platform/storage/pref_store.hpp"

namespace TarvelCommon::record_recovery {

std::string KeepUnreadable(std::string_view recordName, std::string_view storeKey, const std::exception& why) {
  engine::PrefStore& store = engine::PrefStore::Default();
  // An absent record is backed up as an empty text.
  const std::string stored = store.GetRawString(storeKey).value_or("");
  std::string backupKey;
  for (int n = 1;; ++n) {
    backupKey = std::string(storeKey) + ".corrupt-" + std::to_string(n);
    // Takes the first gap: with -1 and -3 present, -2 is used.
    if (!store.HasKey(backupKey)) break;
  }
  store.SetString(backupKey, stored);
  store.Flush();
  engine::Log::Error("Stored record " + std::string(recordName) + " cannot be read (" + why.what() +
                     "); its stored text is kept under \"" + backupKey + "\" and a new record is used");
  return backupKey;
}

}  // namespace TarvelCommon::record_recovery
