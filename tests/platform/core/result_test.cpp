/*
 * Checks a type that holds either a value or the text of a failure, with a void form that only
 * passes or fails. Functions return a plain value or a Failure; callers test ok() or the bool and
 * then read the matching side. Reading the other side throws BadResultAccess.
 */
#include "platform/core/result.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using engine::BadResultAccess;
using engine::Failure;
using engine::Result;

// A small parser in the style the callers use: a value returned as is, a
// failure by its text.
Result<int> Digit(char c) {
  if (c < '0' || c > '9') return Failure{"not a digit '" + std::string(1, c) + "'"};
  return c - '0';
}

TEST(Result, HoldsTheValueOrTheFailureText) {
  Result<int> seven = Digit('7');
  ASSERT_TRUE(seven.ok());
  EXPECT_TRUE(static_cast<bool>(seven));
  EXPECT_EQ(seven.value(), 7);
  EXPECT_EQ(*seven, 7);

  Result<int> bad = Digit('x');
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(static_cast<bool>(bad));
  EXPECT_EQ(bad.error(), "not a digit 'x'");
}

TEST(Result, AStringValueIsNotTakenForAnError) {
  // Both sides are text; what was returned decides which side it is on.
  auto read = [](bool good) -> Result<std::string> {
    if (!good) return Failure{"no label"};
    return "LIFT";
  };
  Result<std::string> label = read(true);
  ASSERT_TRUE(label);
  EXPECT_EQ(*label, "LIFT");
  EXPECT_EQ(label->size(), 4u);
  Result<std::string> none = read(false);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no label");
}

TEST(Result, WrongSideReadsThrowAndSayWhy) {
  Result<int> bad = Digit('?');
  try {
    (void)bad.value();
    // Reached only if value() returns. Another type of exception is not caught here and fails the
    // test as well.
    FAIL() << "value() of a failure returned";
  } catch (const BadResultAccess& e) {
    EXPECT_NE(std::string(e.what()).find("not a digit '?'"), std::string::npos) << e.what();
  }
  EXPECT_THROW((void)*bad, BadResultAccess);
  EXPECT_THROW((void)Digit('1').error(), BadResultAccess);
  // A default Result<void> is a success, so it has no error to read. The check in the next test
  // returns empty braces for the same meaning.
  EXPECT_THROW((void)Result<void>().error(), BadResultAccess);
}

TEST(Result, VoidIsACheckThatPassesOrSaysWhy) {
  auto check = [](int n) -> Result<void> {
    if (n < 0) return Failure{std::to_string(n) + " is negative"};
    return {};
  };
  EXPECT_TRUE(check(3).ok());
  EXPECT_TRUE(static_cast<bool>(check(0)));
  Result<void> bad = check(-2);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "-2 is negative");
}

TEST(Result, CarriesAMoveOnlyValueOut) {
  auto make = [](bool good) -> Result<std::unique_ptr<std::vector<int>>> {
    if (!good) return Failure{"nothing made"};
    return std::make_unique<std::vector<int>>(std::vector<int>{1, 2, 3});
  };
  Result<std::unique_ptr<std::vector<int>>> made = make(true);
  ASSERT_TRUE(made);
  EXPECT_EQ((*made)->size(), 3u);
  // The unique_ptr cannot be copied, so value() is called on an rvalue to move it out. made is not
  // read again after this.
  std::unique_ptr<std::vector<int>> taken = std::move(made).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->back(), 3);

  // Moving a whole result keeps its side.
  Result<std::unique_ptr<std::vector<int>>> failed = make(false);
  // The source held a failure, so the moved result must report a failure with the same text.
  Result<std::unique_ptr<std::vector<int>>> moved = std::move(failed);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), "nothing made");
}

}  // namespace
