/*
 * Holds reports in the default PrefStore until they are written. Keep adds one and trims the
 * oldest, Pending lists what remains, and Written erases one by its number. The members dropping_
 * and dropped_ span these calls, so a full spell logs one error at its start and one total at its
 * end.
 */
#include "telemetry/outbox.hpp"

#include <nlohmann/json.hpp>

#include "platform/core/log.hpp"
#include "platform/storage/pref_store.hpp"

namespace Tarvel {

std::uint64_t Outbox::Keep(const std::string& eventName, const std::string& text) {
  if (text.size() > kMaxReportBytes) {
    engine::Log::Error("ServerLogger: the report \"" + eventName + "\" of " + std::to_string(text.size()) +
                       " bytes is over the message limit; dropped");
    // Zero tells the caller that nothing was stored.
    return 0;
  }
  engine::PrefStore& store = engine::PrefStore::Default();
  const std::uint64_t seq = store.OutboxPush(eventName, text);
  // Trimming follows the push, so the new report counts towards both limits; exactly reaching a
  // limit drops nothing.
  while (store.OutboxCount() > kMaxEvents || store.OutboxBytes() > kMaxBytes) {
    auto oldest = store.OutboxFront();
    // Ends the loop if the store has no entry left to drop.
    if (!oldest) break;
    if (!dropping_) {
      engine::Log::Error("ServerLogger: the outbox is full (" + std::to_string(kMaxEvents) + " reports or " +
                         std::to_string(kMaxBytes >> 20) + " MB); the oldest are dropped until the server takes some, "
                         "first \"" + oldest->kind + "\"");
      dropping_ = true;
    }
    ++dropped_;
    store.OutboxErase(oldest->seq);
  }
  return seq;
}

std::vector<Outbox::Report> Outbox::Pending() {
  engine::PrefStore& store = engine::PrefStore::Default();
  std::vector<Report> out;
  for (auto& entry : store.OutboxEntries()) {
    if (!nlohmann::json::accept(entry.payload)) {
      engine::Log::Error("ServerLogger: outbox entry " + std::to_string(entry.seq) + " (\"" + entry.kind +
                         "\") is not JSON; dropped");
      // Erased as well as skipped, so the next call does not meet the same entry again.
      store.OutboxErase(entry.seq);
      continue;
    }
    out.push_back({entry.seq, std::move(entry.kind), std::move(entry.payload)});
  }
  return out;
}

void Outbox::Written(std::uint64_t seq) {
  engine::PrefStore::Default().OutboxErase(seq);
  // The first report written after a drop ends the spell: with three dropped, the message says 3
  // and the count restarts at zero.
  if (dropping_) {
    engine::Log::Message("ServerLogger: the server takes reports again; " + std::to_string(dropped_) +
                         " of the oldest were dropped while the outbox was full");
    dropping_ = false;
    dropped_ = 0;
  }
}

std::size_t Outbox::Count() const { return engine::PrefStore::Default().OutboxCount(); }

}  // namespace Tarvel
