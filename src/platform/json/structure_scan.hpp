// One pass over a JSON text outside its strings (escapes inside a string
// skipped; an unterminated string ends the pass), without building
// anything: the nesting check that guards every parse of outside text
// (json::NestsDeeperThan) and the plain reader's look for what it leaves to
// the library share it.
#pragma once

#include <cstddef>
#include <string_view>

namespace engine::json::detail {

// True once the text nests deeper than `limit` (arrays and objects), or
// once `stop(text, at)` is true for a character `at` outside strings.
template <class Stop>
bool ScanStructure(std::string_view text, int limit, Stop stop) {
  int depth = 0;
  const char* const begin = text.data();
  const char* p = begin;
  const char* const end = p + text.size();
  while (p != end) {
    const char c = *p++;
    if (c == '"') {
      while (p != end && *p != '"') p += (*p == '\\' && end - p > 1) ? 2 : 1;
      if (p != end) ++p;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;
    } else if (stop(text, static_cast<size_t>(p - 1 - begin))) {
      return true;
    }
  }
  return false;
}

}  // namespace engine::json::detail
