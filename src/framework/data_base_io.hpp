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

// The record as it is now, copied: its JSON is written (and encrypted) when
// the store first needs the text, perhaps on the store's own thread, so of
// the saves between two flushes only the last one is written out. A copy is
// a few hundred instructions, writing the record out a few thousand.
//
// The maker owns everything it reads, since it may run after all else is
// gone: at the close of a store whose owner is itself destroyed at exit
// (a static application object), after the statics made later than that
// owner. So the text is written through a JSON value, from the member
// names the record declares, and not by json::ToJson, whose member names
// quoted once per record type are a function's static (made by the first
// text, perhaps after the owner, and so destroyed before it). Both give the
// same text; this one takes 0.9 us for the game's record where ToJson took
// 0.2 (-O2), once per flush.
template <class T>
void DataBase<T>::Save() {
  if (!INSTANCE) return;
  AntiCheatPref::SetStringLater(INSTANCE->Pref(),
                                [record = T(*INSTANCE)] { return engine::json::Dump(engine::json::ToValue(record)); });
}

}  // namespace TarvelCommon
