/*
 * Queues outgoing reports as numbered rows in the default preference store. The object itself
 * holds only the run flags, the last computed byte limit and the state of the drop log. Keep makes
 * sure the run's numbering has begun, pushes the row, then trims from the oldest end. A sender
 * needs RunIsDurable to return true before it sends what Pending lists, and then passes each
 * confirmed number to Acknowledged, which erases the row.
 */
#include "telemetry/outbox.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <charconv>
#include <random>

#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/storage/pref_store.hpp"

namespace Tarvel {

namespace {

constexpr const char* kInstallIdKey = "server_install_id";
constexpr const char* kRunKey = "server_report_run";

std::optional<std::uint64_t> DataFolderFreeBytes() {
  struct statvfs fs {};
  if (statvfs(engine::Paths::DataDirectory().c_str(), &fs) != 0) return std::nullopt;
  // f_bavail counts blocks of f_frsize bytes; widening it first keeps the product in 64 bits.
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

std::uint64_t StoredRun(const engine::PrefStore& store) {
  const std::string text = store.GetString(kRunKey);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is not a digit, so "12x" is caught by the end
  // check and a number too large by ec. Each gives 0, as on a first start, and BeginRun then takes
  // run 1.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

}  // namespace

Outbox::Outbox() : Outbox(DataFolderFreeBytes) {}

Outbox::Outbox(FreeSpace freeSpace) : freeSpace_(std::move(freeSpace)) {}

std::string Outbox::InstallId() {
  engine::PrefStore& store = engine::PrefStore::Default();
  std::string id = store.GetString(kInstallIdKey);
  const bool wellFormed = id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
                            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                          });
  if (wellFormed) return id;
  if (!id.empty()) engine::Log::Error("ServerLogger: the stored installation id is damaged; a new one is made");
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 15);
  id.clear();
  for (int i = 0; i < 32; ++i) id += "0123456789abcdef"[digit(device)];
  store.SetString(kInstallIdKey, id);
  return id;
}

std::uint64_t Outbox::Keep(const std::string& eventName, const std::string& text) {
  if (text.size() > kMaxReportBytes) {
    engine::Log::Error("ServerLogger: the report \"" + eventName + "\" of " + std::to_string(text.size()) +
                       " bytes is over the message limit; dropped");
    return 0;
  }
  // The numbering has to start before the push, because the push is what gives the row its number.
  BeginRun();
  const std::uint64_t seq = engine::PrefStore::Default().OutboxPush(eventName, text);
  DropOldestBeyondLimits();
  return seq;
}

void Outbox::BeginRun() {
  if (runBegun_) return;
  runBegun_ = true;
  engine::PrefStore& store = engine::PrefStore::Default();
  // With a stored run of 2 this is run 3, whose first report gets number 3000000001.
  const std::uint64_t run = StoredRun(store) + 1;
  store.SetString(kRunKey, std::to_string(run));
  // Rows of earlier runs keep their numbers; this run's come after them all.
  store.OutboxNumberFrom(run * kRunStride + 1);
}

bool Outbox::RunIsDurable() {
  // One successful flush settles the question for the whole run; after a failed one the next call
  // tries again.
  if (runDurable_) return true;
  BeginRun();
  // Nothing pending makes this a look, not a write.
  runDurable_ = engine::PrefStore::Default().Flush();
  return runDurable_;
}

std::size_t Outbox::ByteLimit() {
  const auto now = std::chrono::steady_clock::now();
  // Within the interval the earlier result is returned, so a burst of reports does not query the
  // file system each time.
  if (byteLimitAt_ && now - *byteLimitAt_ < kFreeSpaceLookInterval) return byteLimit_;
  byteLimitAt_ = now;
  const std::optional<std::uint64_t> free = freeSpace_ ? freeSpace_() : std::nullopt;
  // What the outbox holds now is counted as free: it is the outbox's own room.
  const std::uint64_t room = free ? *free + engine::PrefStore::Default().OutboxBytes() : kMaxBytes * 10ull;
  // With 46 MB free and 4 MB held, the room is 50 MB and the limit 5 MB. From 80 MB of room on,
  // kMaxBytes decides, and an unknown free space gives exactly that value.
  byteLimit_ = static_cast<std::size_t>(std::min<std::uint64_t>(kMaxBytes, room / 10));
  return byteLimit_;
}

void Outbox::DropOldestBeyondLimits() {
  engine::PrefStore& store = engine::PrefStore::Default();
  const std::size_t byteLimit = ByteLimit();
  // The newest report stays whatever its size: a report is never refused
  // for a full outbox, the oldest make room.
  while (store.OutboxCount() > 1 && (store.OutboxCount() > kMaxEvents || store.OutboxBytes() > byteLimit)) {
    auto oldest = store.OutboxFront();
    if (!oldest) break;
    // The flag outlives this call and is cleared only in Acknowledged, so later drops are counted
    // without another log line.
    if (!dropping_) {
      engine::Log::Error("ServerLogger: the outbox is full (" + std::to_string(kMaxEvents) + " reports or " +
                         std::to_string(byteLimit / 1024) + " KB, a tenth of the free disk space at most); the "
                         "oldest are dropped until the server takes some, first \"" + oldest->kind + "\"");
      dropping_ = true;
    }
    ++dropped_;
    store.OutboxErase(oldest->seq);
  }
}

std::vector<Outbox::Report> Outbox::Pending() {
  engine::PrefStore& store = engine::PrefStore::Default();
  std::vector<Report> out;
  for (auto& entry : store.OutboxEntries()) {
    // The payload is only checked for syntax here; its text is handed on unchanged.
    if (!nlohmann::json::accept(entry.payload)) {
      engine::Log::Error("ServerLogger: outbox entry " + std::to_string(entry.seq) + " (\"" + entry.kind +
                         "\") is not JSON; dropped");
      store.OutboxErase(entry.seq);
      continue;
    }
    out.push_back({entry.seq, std::move(entry.kind), std::move(entry.payload)});
  }
  return out;
}

void Outbox::Acknowledged(std::uint64_t seq) {
  engine::PrefStore::Default().OutboxErase(seq);
  // The first acknowledgement after drops ends that run of drops and resets the count, so the next
  // overflow is logged afresh.
  if (dropping_) {
    engine::Log::Message("ServerLogger: the server takes reports again; " + std::to_string(dropped_) +
                         " of the oldest were dropped while the outbox was full");
    dropping_ = false;
    dropped_ = 0;
  }
}

std::size_t Outbox::Count() const { return engine::PrefStore::Default().OutboxCount(); }

}  // namespace Tarvel
