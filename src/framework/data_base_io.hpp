// The loading and saving of the persisted game records (data_base.hpp):
// included by the one unit that instantiates a record class's DataBase, and
// by a unit that defines a record class for its own use (a test).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "framework/anti_cheat_pref.hpp"
#include "framework/data_base.hpp"
#include "framework/record_recovery.hpp"
#include "platform/json/json.hpp"

namespace TarvelCommon {

template <class T>
void DataBase<T>::Init() {
  INSTANCE = std::make_unique<T>();
  const std::string name = INSTANCE->Pref();
  try {
    if (std::optional<std::string> text = AntiCheatPref::GetString(name, std::nullopt))
      INSTANCE = std::make_unique<T>(engine::json::FromJson<T>(*text));
  } catch (const std::exception& e) {
    record_recovery::KeepUnreadable(FullTypeName<T>(), StoreKey(name), e);
  }
  static_cast<DataBase&>(*INSTANCE).InitData();
}

template <class T>
void DataBase<T>::Save() {
  if (!INSTANCE) return;
  AntiCheatPref::SetString(INSTANCE->Pref(), engine::json::ToJson(*INSTANCE));
}

}  // namespace TarvelCommon
