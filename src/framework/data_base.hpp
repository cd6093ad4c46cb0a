// Persisted game records: one process-wide instance per record class, loaded
// explicitly (Init, once at start-up) and written back by Save as compact
// JSON encrypted through AntiCheatPref under "anticheat_" + the record's
// storage name. A record class derives from DataBase of itself, declares its
// JSON members (platform/json/record.hpp) and its storage name:
//
//   class GameData : public TarvelCommon::DataBase<GameData> {
//    public:
//     int64_t coin = 0;
//    protected:
//     void InitData() override;          // after every load, new or stored
//   };
//   TARVEL_JSON_RECORD(GameData, coin)
//   TARVEL_DATA(GameData, "GameData");
//   extern template class TarvelCommon::DataBase<GameData>;
//
// Init and Save are defined in data_base_io.hpp, which brings in the JSON
// layer: one unit per record class includes it and instantiates the record
// (`template class TarvelCommon::DataBase<GameData>;`), so the units that
// only use the record never parse the JSON library.
//
// The storage name of a class without a declaration is the empty text, and
// every access logs a message line saying so. Saves are not flushed; the store
// writes them out under its own rules. A save hands the store a copy of the
// record, whose JSON is written and encrypted when the store first needs
// the text (perhaps on the store's own thread), so a record class must be
// copyable. A stored text that cannot be read is kept aside
// (record_recovery.hpp) and the record starts new. Main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "framework/anti_cheat_pref.hpp"
#include "framework/type_name.hpp"
#include "platform/core/log.hpp"
#include "platform/core/process_state.hpp"

namespace TarvelCommon {

struct DataAttribute {
  std::string_view pref;
};

namespace detail {
// Gives the unqualified call below a name; the declarations made by
// TARVEL_DATA are found by argument-dependent lookup. A record class
// derived from a declared one shares its declaration.
void TarvelDataAttribute() = delete;
template <class T>
concept HasDataAttribute = requires { TarvelDataAttribute(static_cast<const T*>(nullptr)); };
}  // namespace detail

template <class T>
class DataBase {
 public:
  static inline engine::ProcessLocal<std::unique_ptr<T>> INSTANCE{};

  static void Init();
  static void Save();

  virtual ~DataBase() = default;

 protected:
  DataBase() = default;
  DataBase(const DataBase&) = default;
  DataBase& operator=(const DataBase&) = default;

  virtual void InitData() {}

 private:
  const std::string& Pref();
  static std::string StoreKey(std::string_view name) { return std::string(AntiCheatPref::prefix) + std::string(name); }

  std::string pref;
};

template <class T>
const std::string& DataBase<T>::Pref() {
  if (!pref.empty()) return pref;
  if constexpr (detail::HasDataAttribute<T>) {
    pref = std::string(TarvelDataAttribute(static_cast<const T*>(nullptr)).pref);
  } else {
    engine::Log::Message("Cannot find atrtribute: " + FullTypeName<T>());
  }
  return pref;
}

}  // namespace TarvelCommon

// Declares the storage name of a record class. At namespace scope, in the
// namespace of the class.
#define TARVEL_DATA(RecordClass, prefName)                                                           \
  [[maybe_unused]] constexpr ::TarvelCommon::DataAttribute TarvelDataAttribute(const RecordClass*) { \
    return {prefName};                                                                               \
  }
