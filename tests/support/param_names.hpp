// Parameterised tests print their case by its name, so a test's listing
// reads "GetParam() = LockedPastTheNext" rather than the case's bytes.
// GoogleTest finds PrintTo through the case type's namespace: a test file
// brings this one in with `using testsupport::PrintTo;` next to its cases.
#pragma once

#include <ostream>
#include <string_view>

namespace testsupport {

template <class Case>
  requires requires(const Case& c) { std::string_view(c.name); }
void PrintTo(const Case& c, std::ostream* os) {
  *os << std::string_view(c.name);
}

// Cases that say what they are in a `what`.
template <class Case>
  requires requires(const Case& c) { std::string_view(c.what); }
void PrintTo(const Case& c, std::ostream* os) {
  *os << std::string_view(c.what);
}

}  // namespace testsupport
