#include <gtest/gtest.h>

#include <thread>

#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"

using namespace engine;

TEST(Log, CaptureSeesMessagesErrorsAndExceptionsWithTheirLevels) {
  LogCapture capture;
  Log::Message("hello");
  Log::Error("bad thing");
  Log::Exception(std::runtime_error("boom"));
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, LogLevel::Message);
  EXPECT_EQ(lines[1].level, LogLevel::Error);
  EXPECT_EQ(lines[2].level, LogLevel::Exception);
  EXPECT_EQ(lines[2].text, "std::runtime_error: boom");
}

TEST(Log, RingSinkKeepsOnlyTheNewestLines) {
  auto ring = std::make_shared<RingSink>(2);
  Log::AddSink(ring);
  Log::Message("a");
  Log::Message("b");
  Log::Message("c");
  Log::RemoveSink(ring);
  auto lines = ring->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "b");
  EXPECT_EQ(lines[1].text, "c");
}

TEST(MainThread, WorkPostedFromOtherThreadsRunsInOrderAtTheDrain) {
  MainThread::Clear();
  std::vector<int> seen;
  std::thread t([&] {
    for (int i = 0; i < 3; ++i) MainThread::Post([&seen, i] { seen.push_back(i); });
  });
  t.join();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(MainThread::Drain(), 3u);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(MainThread, WorkPostedWhileDrainingWaitsForTheNextDrainAndAThrowIsLogged) {
  MainThread::Clear();
  LogCapture capture;
  int later = 0;
  MainThread::Post([&] { MainThread::Post([&] { ++later; }); throw std::runtime_error("posted work failed"); });
  MainThread::Drain();
  EXPECT_EQ(later, 0);
  EXPECT_TRUE(capture.ContainsError("posted work failed"));
  MainThread::Drain();
  EXPECT_EQ(later, 1);
}
