// What the persisted records do with a stored text they cannot read (not
// Base64, wrong padding, not JSON of the record): the game must go on, and
// the player's data must not be lost. The text is copied, unchanged, to a
// backup key next to it ("<store key>.corrupt-1", then -2, ... so that an
// earlier backup is never overwritten), the store is flushed so that the
// copy is durable before a new record can overwrite the original, and an
// error naming the record, the reason and the backup key is logged. The
// caller then goes on with a new record.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace TarvelCommon::record_recovery {

// Returns the backup key.
std::string KeepUnreadable(std::string_view recordName, std::string_view storeKey, const std::exception& why);

}  // namespace TarvelCommon::record_recovery
