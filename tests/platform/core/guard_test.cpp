/*
 * Checks that Guarded runs a callable, returns whether it came back without throwing, and hands an
 * escaped exception either to the log or to the handler given as its second argument.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "log_capture.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"

using namespace engine;
using testsupport::LogCapture;

TEST(Guarded, SaysWhetherTheCallReturnedAndLogsWhatEscapedWhole) {
  LogCapture log;
  int ran = 0;
  EXPECT_TRUE(Guarded([&] { ++ran; }));
  EXPECT_FALSE(Guarded([] { throw std::out_of_range("slot 7"); }));
  // A thrown string carries no what(), so its log line can say only "unknown exception".
  EXPECT_FALSE(Guarded([] { throw std::string("not an exception class"); }));
  EXPECT_EQ(ran, 1);
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, LogLevel::Exception);
  EXPECT_EQ(lines[0].text, "std::out_of_range: slot 7");
  EXPECT_EQ(lines[1].level, LogLevel::Exception);
  EXPECT_EQ(lines[1].text, "unknown exception");
}

TEST(Guarded, AFailureHandlerTakesTheExceptionInsteadOfTheLog) {
  LogCapture log;
  std::exception_ptr caught;
  EXPECT_TRUE(Guarded([] {}, [&](std::exception_ptr e) { caught = e; }));
  // The handler is not called when nothing was thrown.
  EXPECT_FALSE(caught);
  EXPECT_FALSE(Guarded([] { throw std::runtime_error("fetch failed"); }, [&](std::exception_ptr e) { caught = e; }));
  ASSERT_NE(AsStdException(caught), nullptr);
  // The exception_ptr keeps the exception alive after Guarded has returned, so its text can still
  // be read.
  EXPECT_STREQ(AsStdException(caught)->what(), "fetch failed");
  EXPECT_TRUE(log.Lines().empty());

  // An int is caught like any other throw, but AsStdException finds no std::exception in it and
  // gives null.
  Guarded([] { throw 3; }, [&](std::exception_ptr e) { caught = e; });
  EXPECT_TRUE(caught);
  EXPECT_EQ(AsStdException(caught), nullptr);
  EXPECT_EQ(AsStdException(nullptr), nullptr);
}
