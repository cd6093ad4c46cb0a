// What the game-server client keeps on the device between runs: the access
// token of the last session start (sent back at the next), the number of
// application starts, the player's record as the server last returned it,
// and a remote-configuration id that nothing sets. Stored encrypted under the
// name "remote_pref" (framework/base_pref.hpp). Main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "framework/base_pref.hpp"
#include "platform/json/record.hpp"
#include "telemetry/user_info.hpp"

namespace Tarvel::Core::Pref {

class RemotePref : public BasePref<RemotePref> {
 public:
  std::optional<std::string> AccessToken;
  int32_t LaunchCount = 0;
  std::optional<::com::tarvel::sdk::message::UserInfo> UserInfo;
  int32_t RemoteConfigId = 0;
};

TARVEL_JSON_RECORD(RemotePref, AccessToken, LaunchCount, UserInfo, RemoteConfigId)
TARVEL_PREF(RemotePref, "remote_pref");
// Loaded and saved in remote_pref.cpp.
extern template class BasePref<RemotePref>;

}  // namespace Tarvel::Core::Pref
