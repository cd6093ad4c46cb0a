// The loading and saving of the framework's preference records
// (base_pref.hpp): included by the one unit that instantiates a record
// class's BasePref, and by a unit that defines a record class for its own
// use (a test).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/base_pref.hpp"
#include "framework/record_recovery.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"

namespace Tarvel::Core::Pref {

template <class T>
std::unique_ptr<T> BasePref<T>::Load() {
  const std::string& key = RequirePrefName();
  const std::optional<std::string> stored = engine::PrefStore::Default().GetRawString(key);
  bool isNew = EncryptUtils::IsNullOrEmpty(stored);
  std::unique_ptr<T> record;
  try {
    record = std::make_unique<T>(engine::json::FromJson<T>(isNew ? std::string("{}") : EncryptUtils::Decrypt(*stored)));
  } catch (const std::exception& e) {
    TarvelCommon::record_recovery::KeepUnreadable(TarvelCommon::FullTypeName<T>(), key, e);
    record = std::make_unique<T>();
    isNew = true;
  }
  if (isNew) static_cast<BasePref&>(*record).Init();
  return record;
}

template <class T>
void BasePref<T>::Save() {
  if (!s_instance) return;
  engine::PrefStore& store = engine::PrefStore::Default();
  store.SetString(RequirePrefName(), EncryptUtils::Encrypt(engine::json::ToJson(*s_instance)));
  store.Flush();
}

}  // namespace Tarvel::Core::Pref
