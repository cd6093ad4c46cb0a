// Parameterised tests print their case by its name, so a test's listing
// reads "GetParam() = LockedPastTheNext" rather than the case's bytes.
// GoogleTest finds PrintTo through the case type's namespace: a test file
// brings this one in with `using testsupport::PrintTo;` next to its cases.
// A case says what it is in a `name` or a `what` member, or in a Name()
// that makes the text from its values.
#pragma once

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

template <class Case>
concept NamedCase = requires(const Case& c) { std::string_view(c.name); } ||
                    requires(const Case& c) { std::string_view(c.what); } ||
                    requires(const Case& c) { std::string_view(c.Name()); };

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
  if constexpr (requires { std::string_view(c.name); })
    *os << std::string_view(c.name);
  else if constexpr (requires { std::string_view(c.what); })
    *os << std::string_view(c.what);
  else
    *os << std::string_view(c.Name());
}

// An instantiation's name generator: the case's name as PrintTo prints it,
// with any character a test name cannot hold written as '_'.
//   INSTANTIATE_TEST_SUITE_P(Keys, AGameKey, ::testing::ValuesIn(kKeys), testsupport::CaseName());
struct CaseName {
  template <class Info>
  std::string operator()(const Info& param) const {
    std::ostringstream out;
    PrintTo(param.param, &out);
    std::string name = out.str();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  }
};

}  // namespace testsupport
