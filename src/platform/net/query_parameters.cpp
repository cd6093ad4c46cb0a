/*
 * Keeps key/value pairs in a vector, searched linearly under one mutex. Each method takes the lock
 * itself, so none may call another: std::mutex is not recursive.
 */
#include "platform/net/query_parameters.hpp"

#include <algorithm>

namespace engine::net {

void QueryParameters::Set(const std::string& key, std::string value) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  // Overwriting keeps keys unique, so Remove and Get can stop at the first match.
  if (it != entries_.end()) it->second = std::move(value);
  else entries_.emplace_back(key, std::move(value));
}

bool QueryParameters::Remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.first == key; });
  if (it == entries_.end()) return false;
  entries_.erase(it);
  return true;
}

std::optional<std::string> QueryParameters::Get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

void QueryParameters::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// Returns a copy, which the caller can walk without the lock.
QueryParameters::Entries QueryParameters::Snapshot() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace engine::net
