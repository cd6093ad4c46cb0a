// The stand-ins' record files in the data directory stay bounded however long
// the game runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "harness.hpp"
#include "platform/json/json.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/standins/attribution.hpp"

using namespace engine::standins;

namespace {

// The numbers of the file's records, each line read as a whole record.
std::vector<int> Numbers(const std::filesystem::path& path, const std::function<int(const engine::json::Value&)>& number) {
  std::vector<int> out;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) out.push_back(number(engine::json::Parse(line)));
  return out;
}

}  // namespace

// Each file is capped at 1 MiB and moves to <name>.1 when full: the two keep
// the latest 2 MiB at most, in whole records.
TEST(StandInRecordFiles, EachIsCappedAtOneMebibyteAndMovesToDotOne) {
  struct Case {
    const char* file;
    std::function<void()> start;
    std::function<void(int)> record;
    std::function<int(const engine::json::Value&)> number;
  };
  const Case cases[] = {
      {"analytics.jsonl", [] {},
       [](int n) {
         Analytics::LogEvent("ad_impression",
                             {{"ad_unit_name", std::string("5b3e9c1d7a2f4e60")}, {"value", 0.01}, {"n", int64_t{n}}});
       },
       [](const engine::json::Value& r) { return r.at("parameters").at("n").get<int>(); }},
      {"attribution.jsonl",
       [] { Attribution::Start({"t4rv3l1ft2k6", AttributionEnvironment::Production, AttributionLogLevel::Suppress}); },
       [](int n) {
         AttributionEvent event("ab12cd");
         event.AddCallbackParameter("n", std::to_string(n));
         Attribution::TrackEvent(event);
       },
       [](const engine::json::Value& r) { return std::stoi(r.at("callbackParameters").at("n").get<std::string>()); }},
  };
  constexpr uintmax_t kCap = 1 << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::Harness h;
    c.start();
    const auto path = h.dataDir() / c.file;
    auto older = path;
    older += ".1";
    int n = 0;
    while (!std::filesystem::exists(older) && n < 100'000) c.record(n++);
    ASSERT_TRUE(std::filesystem::exists(older)) << n << " records";
    const int filled = n;
    for (int i = 0; i < filled * 3 / 2; ++i) c.record(n++);  // past a second move

    EXPECT_LE(std::filesystem::file_size(path), kCap);
    EXPECT_LE(std::filesystem::file_size(older), kCap);
    EXPECT_GT(std::filesystem::file_size(older), kCap - 1024);
    std::vector<int> kept = Numbers(older, c.number);
    for (int k : Numbers(path, c.number)) kept.push_back(k);
    ASSERT_FALSE(kept.empty());
    EXPECT_GT(kept.front(), filled / 2);  // the first file's records are gone
    for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], n - static_cast<int>(kept.size() - i));
    EXPECT_TRUE(h.log().Texts().empty());
  }
}
