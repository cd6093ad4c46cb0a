// Speed of the preference store, the JSON record layer and the preference
// cipher. Targets: a 300-byte set <= 20 us median, a flush <= 2 ms median,
// a JSON round trip of a 10-member record <= 5 us, encrypt + Base64 of 300
// bytes <= 10 us. Build optimized (the release preset) before reading them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/crypto/crypto.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/pref_store.hpp"

namespace {

// The store's file lives on the same kind of disk as a real data directory
// (not a RAM disk), or the flush figure would mean nothing.
class ScratchStore {
 public:
  ScratchStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvel-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    dir_ = tmpl;
    // Flushes by hand only: the figures are of the flushes the loop makes.
    engine::PrefStore::Options options;
    options.flushDelay = std::chrono::milliseconds(0);
    store_ = std::make_unique<engine::PrefStore>(dir_ / "prefs.db", options);
  }
  ~ScratchStore() {
    store_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  engine::PrefStore& Store() { return *store_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<engine::PrefStore> store_;
};

std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    std::string key = "anticheat_key";
    key += std::to_string(i);
    keys.push_back(std::move(key));
  }
  return keys;
}

void BM_PrefStoreSet300Bytes(benchmark::State& state) {
  ScratchStore scratch;
  auto keys = Keys(256);
  const std::string value(300, 'v');
  std::size_t i = 0;
  for (auto _ : state) scratch.Store().SetString(keys[i++ % keys.size()], value);
  scratch.Store().Flush();
}
BENCHMARK(BM_PrefStoreSet300Bytes)->Repetitions(9)->ReportAggregatesOnly(true);

// One changed 300-byte key per flush, as a save followed by a flush is.
void BM_PrefStoreFlush(benchmark::State& state) {
  ScratchStore scratch;
  auto keys = Keys(64);
  for (const auto& k : keys) scratch.Store().SetString(k, std::string(300, 'a'));
  scratch.Store().Flush();
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    scratch.Store().SetString(keys[i % keys.size()], std::string(300, static_cast<char>('a' + i % 26)));
    ++i;
    state.ResumeTiming();
    if (!scratch.Store().Flush()) state.SkipWithError("flush failed");
  }
}
BENCHMARK(BM_PrefStoreFlush)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The progress record of a long game (every item unlocked and owned) as the
// game stores it -- encrypted JSON, Base64 -- rewritten and flushed: what a
// save followed by the store's own flush costs.
void BM_PrefStoreFlushGameDataSizedChange(benchmark::State& state) {
  ScratchStore scratch;
  std::string record = R"({"coin":123456789,"strength":987654,"totalStrength":123456789012,"listItemUnlock":[)";
  for (int i = 0; i < 60; ++i) record += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
  record += R"(],"itemIdUsed":59,"bestHeightFt":4321,"upgradeLiftingSpeed":20,"upgradeEarningScale":20})";
  const std::string key = "anticheat_GameData";
  const std::string cipher = engine::crypto::Base64Encode(std::string_view(record));
  const std::string stored = cipher + cipher.substr(0, cipher.size() / 3);  // 3DES padding and Base64 growth
  scratch.Store().SetString(key, stored);
  scratch.Store().Flush();
  std::size_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string changed = stored;
    changed[i++ % changed.size()] ^= 1;
    scratch.Store().SetString(key, changed);
    state.ResumeTiming();
    if (!scratch.Store().Flush()) state.SkipWithError("flush failed");
  }
  state.counters["bytes"] = static_cast<double>(stored.size());
}
BENCHMARK(BM_PrefStoreFlushGameDataSizedChange)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

struct ItemData {
  int32_t id = 0;
};
TARVEL_JSON_RECORD(ItemData, id)

// Ten members of the kinds the game's records have.
struct BenchRecord {
  int64_t coin = 123456789;
  int64_t strength = 4200;
  int64_t totalStrength = 987654321;
  std::vector<ItemData> listItemUnlock{{0}, {1}, {2}, {3}};
  int32_t itemIdUsed = 3;
  int64_t bestHeightFt = 17;
  int32_t upgradeLiftingSpeed = 5;
  float upgradeFactor = 1.25f;
  bool rated = true;
  std::string accessToken = "d3f1c0a2-77b4-4e1b-9a0e-5b6c7d8e9f00";
};
TARVEL_JSON_RECORD(BenchRecord, coin, strength, totalStrength, listItemUnlock, itemIdUsed, bestHeightFt,
                   upgradeLiftingSpeed, upgradeFactor, rated, accessToken)

void BM_JsonRoundTrip10Members(benchmark::State& state) {
  BenchRecord record;
  for (auto _ : state) {
    std::string text = engine::json::ToJson(record);
    BenchRecord back = engine::json::FromJson<BenchRecord>(text);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_JsonRoundTrip10Members)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_JsonWrite10Members(benchmark::State& state) {
  BenchRecord record;
  for (auto _ : state) benchmark::DoNotOptimize(engine::json::ToJson(record));
}
BENCHMARK(BM_JsonWrite10Members)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_JsonRead10Members(benchmark::State& state) {
  const std::string text = engine::json::ToJson(BenchRecord{});
  for (auto _ : state) benchmark::DoNotOptimize(engine::json::FromJson<BenchRecord>(text));
}
BENCHMARK(BM_JsonRead10Members)->Repetitions(9)->ReportAggregatesOnly(true);

// As the encrypted preferences do it: key from MD5 of the key text, made
// anew in every call, then cipher and Base64.
void BM_EncryptBase64300Bytes(benchmark::State& state) {
  const std::string plain(300, 'p');
  for (auto _ : state) {
    auto key = engine::crypto::Md5("T4rv3lL1ftPr3fK3y202");
    benchmark::DoNotOptimize(
        engine::crypto::Base64Encode(engine::crypto::TripleDesEcbEncrypt(key, engine::crypto::AsBytes(plain))));
  }
}
BENCHMARK(BM_EncryptBase64300Bytes)->Repetitions(9)->ReportAggregatesOnly(true);

// The parts of the figure above: the cipher alone is bound by triple DES's
// speed (three DES passes per 8-byte block).
void BM_Md5OfKeyText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(engine::crypto::Md5("T4rv3lL1ftPr3fK3y202"));
}
BENCHMARK(BM_Md5OfKeyText)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_TripleDesEncrypt300Bytes(benchmark::State& state) {
  auto key = engine::crypto::Md5("T4rv3lL1ftPr3fK3y202");
  const std::string plain(300, 'p');
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::crypto::TripleDesEcbEncrypt(key, engine::crypto::AsBytes(plain)));
}
BENCHMARK(BM_TripleDesEncrypt300Bytes)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_TripleDesEncrypt8Bytes(benchmark::State& state) {
  auto key = engine::crypto::Md5("T4rv3lL1ftPr3fK3y202");
  const std::string plain(7, 'p');
  for (auto _ : state)
    benchmark::DoNotOptimize(engine::crypto::TripleDesEcbEncrypt(key, engine::crypto::AsBytes(plain)));
}
BENCHMARK(BM_TripleDesEncrypt8Bytes)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_Base64Encode304Bytes(benchmark::State& state) {
  const engine::crypto::Bytes data(304, 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(engine::crypto::Base64Encode(data));
}
BENCHMARK(BM_Base64Encode304Bytes)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_DecryptBase64300Bytes(benchmark::State& state) {
  auto key = engine::crypto::Md5("T4rv3lL1ftPr3fK3y202");
  const std::string stored = engine::crypto::Base64Encode(
      engine::crypto::TripleDesEcbEncrypt(key, engine::crypto::AsBytes(std::string(300, 'p'))));
  for (auto _ : state) {
    auto k = engine::crypto::Md5("T4rv3lL1ftPr3fK3y202");
    benchmark::DoNotOptimize(engine::crypto::TripleDesEcbDecrypt(k, engine::crypto::Base64Decode(stored)));
  }
}
BENCHMARK(BM_DecryptBase64300Bytes)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
