#include "telemetry/remote_pref.hpp"

#include "framework/encrypt_utils.hpp"
#include "platform/storage/pref_store.hpp"

namespace Tarvel::Core::Pref {

void RemotePref::ReloadForTests() {
  RemotePref fresh;
  const std::string key = EncryptUtils::Encrypt(TarvelPrefDeclaration(std::type_identity<RemotePref>{}).Name);
  const std::optional<std::string> stored = engine::PrefStore::Default().GetRawString(key);
  if (!EncryptUtils::IsNullOrEmpty(stored)) engine::json::FromJson(EncryptUtils::Decrypt(*stored), fresh);
  Instance() = fresh;
}

}  // namespace Tarvel::Core::Pref
