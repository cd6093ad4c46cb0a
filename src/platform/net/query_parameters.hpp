// The live query of a socket.io connection: parameters the game may change
// at any time on its thread; the network thread copies them at every
// handshake, so a change takes effect at the next (re)connection.
// Shared between the two through a std::shared_ptr.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::net {

class QueryParameters {
 public:
  using Entries = std::vector<std::pair<std::string, std::string>>;

  // Replaces the value of an existing key in place; a new key goes last.
  void Set(const std::string& key, std::string value);
  bool Remove(const std::string& key);
  std::optional<std::string> Get(const std::string& key) const;
  void Clear();
  // The entries in insertion order, as they are at this moment.
  Entries Snapshot() const;

 private:
  mutable std::mutex mutex_;  // guards entries_: written by the game, read by the network thread
  Entries entries_;
};

}  // namespace engine::net
