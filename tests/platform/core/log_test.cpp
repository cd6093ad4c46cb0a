#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "log_capture.hpp"
#include "platform/core/log.hpp"
#include "platform/core/main_thread.hpp"
#include "secret_texts.hpp"
#include "support/test_paths.hpp"

using namespace engine;
using testsupport::LogCapture;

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
  // The ring can still be read after its removal through the shared_ptr held here, and lines
  // logged by later tests no longer reach it.
  Log::RemoveSink(ring);
  auto lines = ring->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "b");
  EXPECT_EQ(lines[1].text, "c");
}

TEST(MainThread, WorkPostedFromOtherThreadsRunsInOrderAtTheDrain) {
  std::vector<int> seen;
  std::thread t([&] {
    // i is captured by value because the work runs after the loop has ended. seen needs no lock,
    // as it is changed only inside Drain, on the test's own thread.
    for (int i = 0; i < 3; ++i) MainThread::Post([&seen, i] { seen.push_back(i); });
  });
  t.join();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(MainThread::Drain(), 3u);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
}

TEST(MainThread, WorkPostedWhileDrainingWaitsForTheNextDrainAndAThrowIsLogged) {
  LogCapture capture;
  int later = 0;
  // The inner item is posted while the drain runs and is left for the next one, so work that posts
  // itself again cannot keep one drain going for ever. The throw that follows does not lose it.
  MainThread::Post([&] { MainThread::Post([&] { ++later; }); throw std::runtime_error("posted work failed"); });
  MainThread::Drain();
  EXPECT_EQ(later, 0);
  EXPECT_TRUE(capture.ContainsError("posted work failed"));
  MainThread::Drain();
  EXPECT_EQ(later, 1);
}

TEST(Log, ALongLineIsCutAtACharacterBoundaryAndNamesItsSize) {
  LogCapture capture;
  // "é" is two bytes; the cut must not split one.
  std::string text = "x" + std::string(Log::kMaxLineBytes, '\0');
  // After the single x, characters start at odd offsets. If kMaxLineBytes is even, a cut at
  // exactly that offset would land on the second byte of a character.
  for (size_t i = 1; i < text.size(); i += 2) text.replace(i, 2, "\xc3\xa9");
  Log::Message(text);
  const std::string line = capture.Texts().at(0);
  const std::string note = "... (" + std::to_string(text.size()) + " bytes)";
  ASSERT_GE(line.size(), note.size());
  EXPECT_EQ(line.substr(line.size() - note.size()), note);
  const std::string kept = line.substr(0, line.size() - note.size());
  EXPECT_LE(kept.size(), Log::kMaxLineBytes);
  EXPECT_EQ(text.compare(0, kept.size(), kept), 0);
  // In UTF-8 a continuation byte has the top bits 10: 0xA9 & 0xC0 is 0x80 and would fail here,
  // while the lead byte 0xC3 gives 0xC0 and passes.
  EXPECT_NE(static_cast<unsigned char>(text[kept.size()]) & 0xC0, 0x80u);  // a character starts after the cut
}

TEST(Log, ExcerptsMaskEverySecretMemberEvenInBrokenText) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {R"({"accessToken":"abc","userInfo":{"id":"p"}})", R"({"accessToken":"***","userInfo":{"id":"p"}})"},
      {R"({"AccessToken" : "abc"})", R"({"AccessToken" : "***"})"},
      {R"({"token":"a\"b","access_token":"c"})", R"({"token":"***","access_token":"***"})"},
      {R"(["init_session",{"accessToken":"abcdef)", R"(["init_session",{"accessToken":"***)"},
      {R"({"accessToken":null,"id":"accessToken"})", R"({"accessToken":null,"id":"accessToken"})"},
      {R"({"tokens":"kept","id":"token"})", R"({"tokens":"kept","id":"token"})"},
      {"plain text", "plain text"},
      // Every occurrence, in every form outside text takes.
      {R"([{"token":"a"},{"token":"a"},{"x":{"token":"b"}}])",
       R"([{"token":"***"},{"token":"***"},{"x":{"token":"***"}}])"},
      {R"({"sid":"s1","pid":"p1"})", R"({"sid":"s1","pid":"***"})"},
      {R"({"pid":12345,"ok":true,"token":false})", R"({"pid":***,"ok":true,"token":false})"},
      {R"({"token": abc-def_1, "x":1})", R"({"token": ***, "x":1})"},
      {R"({"token":"a\\"tail)", R"({"token":"***"tail)"},
      {R"({"token":{"value":"v","n":[1]},"x":1})", R"({"token":***,"x":1})"},
      {R"("{\"accessToken\":\"abc\",\"x\":1}")", R"("{\"accessToken\":\"***\",\"x\":1}")"},
      {R"("[\"a\",\"{\\\"token\\\":\\\"abc\\\"}\"]")", R"("[\"a\",\"{\\\"token\\\":\\\"***\\\"}\"]")"},
      {R"("{\"token\":\"a\\\"b\",\"x\":1}")", R"("{\"token\":\"***\",\"x\":1}")"},
      {R"("{\"pid\":12345,\"token\":abc\"}")", R"("{\"pid\":***,\"token\":***\"}")"},
      {"ws://h:8888/socket.io/?EIO=4&token=abc&x=1", "ws://h:8888/socket.io/?EIO=4&token=***&x=1"},
      {"http://h/dashboard#token=abc", "http://h/dashboard#token=***"},
      {"q=%22accessToken%22%3A%22abc%22&z=1", "q=%22accessToken%22%3A%22***%22&z=1"},
      {"{ token: 'abc', pid: 'def' }", "{ token: '***', pid: '***' }"},
      {R"({"refresh_token":"a","Password":"b","clientSecret":"c"})",
       R"({"refresh_token":"***","Password":"***","clientSecret":"***"})"},
      {R"({"id":"p","rapid":"kept","pids":"kept"})", R"({"id":"p","rapid":"kept","pids":"kept"})"},
      {R"({"accessToken":"***"})", R"({"accessToken":"***"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Log::Excerpt(c.text), c.shown) << c.text;

  // Cut first, then masked: a token running past the cut is masked to the end.
  const std::string secret(3000, 'q');
  const std::string reply = R"({"accessToken":")" + secret + R"("})";
  const std::string shown = Log::Excerpt(reply);
  EXPECT_EQ(shown, R"({"accessToken":"***... ()" + std::to_string(reply.size()) + " bytes)");
}

TEST(Log, TheRingIsBoundedInBytesAndTheFileRotates) {
  auto ring = std::make_shared<RingSink>(1000, 10 * 1024);
  Log::AddSink(ring);
  for (int i = 0; i < 100; ++i) Log::Message(std::string(1000, 'r'));
  Log::RemoveSink(ring);
  // The texts come to 100000 bytes against 10240, so the byte limit decides and the limit of 1000
  // lines is never reached. Ten texts would fit; asking for nine leaves room for a charge per
  // line.
  EXPECT_LE(ring->Bytes(), 10u * 1024);
  EXPECT_GE(ring->Lines().size(), 9u);

  testsupport::TempDir dir;
  const std::string path = (dir.Path() / "game.log").string();
  {
    auto file = std::make_shared<FileSink>(path, 4096, 3);
    Log::AddSink(file);
    // Forty lines of over 500 bytes exceed 20000 bytes, more than three files of 4096 can hold, so
    // the oldest must be dropped.
    for (int i = 0; i < 40; ++i) Log::Message("line " + std::to_string(i) + " " + std::string(500, 'f'));
    Log::RemoveSink(file);
  }
  namespace fs = std::filesystem;
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path + ".1"));
  EXPECT_TRUE(fs::exists(path + ".2"));
  EXPECT_FALSE(fs::exists(path + ".3"));
  for (const auto& p : {path, path + ".1", path + ".2"}) EXPECT_LE(fs::file_size(p), 4096u) << p;
  // The newest line is in the live file, and a re-opened sink appends to it.
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("line 39 "), std::string::npos);
}

// On a disk nearly full the log gives way: the older files go, then the
// file stops with a line saying so, and says how many lines it missed once
// there is room again.
TEST(Log, TheFileGivesWayToTheSaveOnANearlyFullDisk) {
  testsupport::TempDir dir;
  const std::string path = (dir.Path() / "game.log").string();
  FileSink::Room room{64u << 20, 1u << 30};  // a quarter of the size is over 16 MiB: 16 MiB are kept
  auto file = std::make_shared<FileSink>(path, 8192, 3, [&](const std::string&) { return room; });
  Log::AddSink(file);
  auto write = [](int from, int count, size_t length = 400) {
    for (int i = from; i < from + count; ++i) Log::Message("line " + std::to_string(i) + " " + std::string(length, 'f'));
  };
  write(0, 100);  // enough to rotate into .1 and .2
  namespace fs = std::filesystem;
  ASSERT_TRUE(fs::exists(path + ".2"));
  room.free = 8u << 20;  // under the 16 MiB kept
  write(100, 100);
  EXPECT_FALSE(fs::exists(path + ".1")) << "the older files go first";
  EXPECT_FALSE(fs::exists(path + ".2"));
  room.free = 1u << 20;
  write(200, 10, 8);
  room.free = 32u << 20;  // room again: seen within kLookEveryLines lines
  const int last = 1000 + static_cast<int>(FileSink::kLookEveryLines);
  write(1000, static_cast<int>(FileSink::kLookEveryLines) + 1, 8);
  Log::RemoveSink(file);
  file.reset();
  std::ifstream in(path);
  const std::string all((std::istreambuf_iterator<char>(in)), {});
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("the log stops here"), 1u) << all.substr(0, 300);
  EXPECT_EQ(count("lines were not written while the disk was nearly full"), 1u);
  EXPECT_EQ(count("line 200 "), 0u) << "not written while paused";
  EXPECT_EQ(count("line " + std::to_string(last) + " "), 1u) << "written again once there is room";
}

// Whatever a line quotes, no sink shows a secret: the masking, an excerpt
// cut at every length and a line logged (the capture and standard error)
// leave no 8-byte piece of a token, for random texts cut at every length.
TEST(Log, NoLineShowsAPieceOfATokenWhateverTheTextAndWhereverItIsCut) {
  constexpr uint32_t kSeed = 20270104;
  secrettexts::SecretTexts texts(kSeed);
  auto toStderr = std::make_shared<StderrSink>();
  for (int n = 0; n < 120; ++n) {
    const secrettexts::SecretText secret = texts.Next();
    const secrettexts::LeakFinder leaks(secrettexts::SecretTexts::Pieces(secret));
    ASSERT_FALSE(leaks.In(secret.text).empty()) << "the check finds the tokens it looks for: " << secret.text;
    LogCapture capture;
    testing::internal::CaptureStderr();
    Log::AddSink(toStderr);
    for (size_t length = 0; length <= secret.text.size(); ++length) {
      const std::string_view cut = std::string_view(secret.text).substr(0, length);
      for (const std::string& shown : {Log::MaskSecrets(cut), Log::Excerpt(secret.text, length)})
        ASSERT_EQ(leaks.In(shown), "") << "seed " << kSeed << ", text " << n << " cut at " << length << ": " << cut
                                       << "\nshown: " << shown;
      Log::Error(cut);
    }
    Log::RemoveSink(toStderr);
    const std::string written = testing::internal::GetCapturedStderr();
    for (const std::string& line : capture.Texts())
      ASSERT_EQ(leaks.In(line), "") << "seed " << kSeed << ", text " << n << ": " << line;
    ASSERT_EQ(leaks.In(written), "") << "seed " << kSeed << ", text " << n << " on standard error";
    ASSERT_EQ(capture.Texts().size(), secret.text.size() + 1);
  }
}

// A line is masked after its cut, and "***" longer than what it hides
// cannot take it past the limit.
TEST(Log, AMaskedLineStaysWithinTheLineLimit) {
  LogCapture capture;
  std::string text;
  while (text.size() < 3 * Log::kMaxLineBytes) text += R"({"pid":1},)";
  Log::Message(text);
  const std::string line = capture.Texts().at(0);
  const std::string note = "... (" + std::to_string(text.size()) + " bytes)";
  ASSERT_GT(line.size(), note.size());
  EXPECT_EQ(line.substr(line.size() - note.size()), note);
  EXPECT_LE(line.size() - note.size(), Log::kMaxLineBytes);
  EXPECT_EQ(line.find(R"("pid":1)"), std::string::npos);
}

// Posted work learns whether the drain running it has spent its budget.
TEST(MainThread, PostedWorkSeesWhetherItsDrainIsOverBudget) {
  std::vector<bool> over;
  auto note = [&] { over.push_back(MainThread::OverBudget()); };
  MainThread::Post(note);
  MainThread::Drain();
  MainThread::Post(note);
  MainThread::Drain(std::chrono::hours(1));
  MainThread::Post(note);
  // A zero budget is spent from the outset, yet the item still runs and reads true.
  MainThread::Drain(std::chrono::nanoseconds(0));
  EXPECT_EQ(over, (std::vector<bool>{false, false, true}));
  EXPECT_FALSE(MainThread::OverBudget());  // outside any drain
}

// A waiting loop wakes for work posted from another thread, and gives up
// after its time-out when nothing comes.
TEST(MainThread, WaitForWorkWakesWhenWorkIsPostedAndTimesOutOtherwise) {
  EXPECT_FALSE(MainThread::WaitForWork(std::chrono::milliseconds(20)));
  int ran = 0;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    MainThread::Post([&] { ++ran; });
  });
  // The twenty seconds are only an upper limit for a slow machine; the wait ends as soon as the
  // work arrives.
  EXPECT_TRUE(MainThread::WaitForWork(std::chrono::seconds(20)));
  poster.join();
  EXPECT_TRUE(MainThread::WaitForWork(std::chrono::milliseconds(0)));  // still waiting to run
  EXPECT_EQ(MainThread::Drain(), 1u);
  EXPECT_EQ(ran, 1);
}

TEST(MainThread, AFramesDrainStopsBeforeWeightedWorkOnceItsBudgetIsSpentAndKeepsTheOrder) {
  std::vector<int> seen;
  MainThread::Post([&] { seen.push_back(0); });
  for (int i = 1; i <= 3; ++i) MainThread::Post([&seen, i] { seen.push_back(i); }, 1000);
  MainThread::Post([&] { seen.push_back(4); });
  EXPECT_EQ(MainThread::PendingBytes(), 3000u);
  // A spent budget: the unweighted head runs, the first weighted item waits.
  EXPECT_EQ(MainThread::Drain(std::chrono::nanoseconds(0)), 1u);
  EXPECT_EQ(seen, (std::vector<int>{0}));
  // Item 5 carries no weight but queues behind the weighted ones, as running it early would break
  // the order. The next drain finds a weighted head and runs it all the same, or the queue could
  // never move on under a spent budget.
  MainThread::Post([&] { seen.push_back(5); });
  EXPECT_EQ(MainThread::Drain(std::chrono::nanoseconds(0)), 1u);  // at least one item
  EXPECT_EQ(seen, (std::vector<int>{0, 1}));
  EXPECT_EQ(MainThread::PendingBytes(), 2000u);
  MainThread::Drain();
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(MainThread::PendingBytes(), 0u);
}
