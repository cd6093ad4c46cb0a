// Framework preference records: one process-wide instance per record class,
// loaded on the first read of Instance() and written back (and flushed) by
// Save. Unlike DataBase the record goes straight into the preference store
// with both its key and its value encrypted by EncryptUtils. A record class
// derives from BasePref of itself, declares its JSON members and its name:
//
//   class RemotePref : public Tarvel::Core::Pref::BasePref<RemotePref> {
//    public:
//     std::string token;
//   };
//   TARVEL_JSON_RECORD(RemotePref, token)
//   TARVEL_PREF(RemotePref, "remote_pref");
//   extern template class Tarvel::Core::Pref::BasePref<RemotePref>;
//
// Loading and saving are defined in base_pref_io.hpp, which brings in the
// JSON layer: one unit per record class includes it and instantiates the
// record (`template class BasePref<RemotePref>;`).
//
// Only a declaration on the class itself counts. A class without one has no
// storage key and its storage operations throw PrefDeclarationError. A new
// record (nothing stored, or an empty text) gets Init(); a stored text that
// cannot be read is kept aside (record_recovery.hpp) and the record starts
// new, with Init(). Main thread.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/encrypt_utils.hpp"
#include "framework/type_name.hpp"
#include "platform/core/process_state.hpp"

namespace Tarvel::Core::Pref {

struct Pref {
  std::string_view Name;
};

class PrefDeclarationError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {
void TarvelPrefDeclaration() = delete;
// The tag type admits no conversion, so a base class's declaration is not
// found for a derived class.
template <class T>
concept HasOwnPref = requires { TarvelPrefDeclaration(std::type_identity<T>{}); };
}  // namespace detail

template <class T>
class BasePref {
 public:
  static T& Instance() {
    if (!s_instance) s_instance = Load();
    return *s_instance;
  }
  // Writes the shared record, whichever object it is called on.
  void Save();
  // Called only on a record that Instance() had to make new.
  virtual void Init() {}

  virtual ~BasePref() = default;

 protected:
  BasePref() = default;
  BasePref(const BasePref&) = default;
  BasePref& operator=(const BasePref&) = default;

 private:
  static const std::optional<std::string>& prefName();
  static const std::string& RequirePrefName();
  static std::unique_ptr<T> Load();

  static inline engine::ProcessLocal<std::unique_ptr<T>> s_instance{};
};

template <class T>
const std::optional<std::string>& BasePref<T>::prefName() {
  static const std::optional<std::string> name = []() -> std::optional<std::string> {
    if constexpr (detail::HasOwnPref<T>)
      return EncryptUtils::Encrypt(TarvelPrefDeclaration(std::type_identity<T>{}).Name);
    else
      return std::nullopt;
  }();
  return name;
}

template <class T>
const std::string& BasePref<T>::RequirePrefName() {
  if (!prefName()) throw PrefDeclarationError("record class " + TarvelCommon::FullTypeName<T>() + " declares no Pref");
  return *prefName();
}

}  // namespace Tarvel::Core::Pref

// Declares the storage name of a preference record class. At namespace
// scope, in the namespace of the class.
#define TARVEL_PREF(RecordClass, prefName)                                                         \
  [[maybe_unused]] constexpr ::Tarvel::Core::Pref::Pref TarvelPrefDeclaration(                     \
      std::type_identity<RecordClass>) {                                                           \
    return {prefName};                                                                             \
  }
