/*
 * Collects the handler declarations in one table and works out, from an object's run-time class,
 * which of them apply to it.
 */
#include "telemetry/socket_handlers.hpp"

#include <deque>
#include <typeindex>
#include <unordered_map>

namespace Tarvel {

namespace {

// A deque: the per-class lists point into it.
std::deque<SocketHandlerEntry>& Table() {
  // Function-local, so it is built on the first Declare, whichever source file's initializers run
  // first.
  static std::deque<SocketHandlerEntry> table;
  return table;
}

}  // namespace

bool SocketHandlerDeclarations::Declare(const SocketHandlerEntry& entry) {
  Table().push_back(entry);
  return true;
}

const std::vector<const SocketHandlerEntry*>& SocketHandlerDeclarations::For(const engine::Object& object) {
  // An entry declared after a class's first lookup never reaches that class's list.
  static std::unordered_map<std::type_index, std::vector<const SocketHandlerEntry*>> byClass;
  const std::type_index type(typeid(object));
  auto found = byClass.find(type);
  if (found != byClass.end()) return found->second;
  std::vector<const SocketHandlerEntry*> entries;
  for (const SocketHandlerEntry& entry : Table())
    if (entry.isInstance(object)) entries.push_back(&entry);
  return byClass.emplace(type, std::move(entries)).first->second;
}

}  // namespace Tarvel
