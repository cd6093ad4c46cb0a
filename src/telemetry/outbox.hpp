// The game server's reports -- analytics events ("log"), play sessions
// ("game_session") and player properties ("update_property") -- kept in the
// preference store's outbox table from the moment they are made until the
// server has acknowledged them, so that neither a quit, a crash, a dead
// network nor a server whose own store failed loses one. ReportDelivery
// (report_delivery.hpp) sends them; this class only keeps them.
//
// Each report has an id unique to the installation: the installation's id
// (made once, kept in the store under "server_install_id") and the report's
// number, which is its row's number in the outbox: the run's number times
// kRunStride plus its place in the run. The run's number ("server_report_run")
// grows by one at every start and must be on disk before any report of the
// run goes out (RunIsDurable): a crash can lose the last reports from the
// store after they were sent, and a number given again would then name a
// report the server has. The server keeps the highest number it stored per
// installation, so a report sent again is stored once (docs/services.md).
//
// Bounded: at most kMaxEvents reports, and at most kMaxBytes or a tenth of
// the data folder's free space, whichever is smaller (the save comes first
// on a small disk); beyond that the oldest go, with one log line for each
// run of drops. Main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tarvel {

class Outbox {
 public:
  static constexpr std::size_t kMaxEvents = 10000;
  static constexpr std::size_t kMaxBytes = 8u << 20;
  // A report bigger than this could never be sent (the client's message
  // limit): refused with a log line.
  static constexpr std::size_t kMaxReportBytes = 1u << 20;
  // How often the free space of the data folder is looked at again.
  static constexpr std::chrono::seconds kFreeSpaceLookInterval{1};

  struct Report {
    std::uint64_t seq = 0;
    std::string eventName;
    std::string payload;  // the JSON text of the emit's one argument
  };

  // The free bytes of the data folder's file system, or nullopt when they
  // cannot be told; tests give their own.
  using FreeSpace = std::function<std::optional<std::uint64_t>()>;
  Outbox();
  explicit Outbox(FreeSpace freeSpace);

  // Numbers of one run: run * kRunStride + 1, + 2, ... (JSON numbers stay
  // exact up to 2^53: about nine million runs).
  static constexpr std::uint64_t kRunStride = 1'000'000'000;

  // Starts this run's numbers (at the first Keep at the latest): the stored
  // run number grows by one, on disk with the next flush.
  void BeginRun();
  // Whether this run's number is on disk, so its reports may go; tries a
  // flush while it is not known to be.
  bool RunIsDurable();

  // Keeps one report; returns its number, or 0 when it was refused.
  std::uint64_t Keep(const std::string& eventName, const std::string& payload);
  // Every kept report, oldest first. Rows whose payload is no longer JSON
  // are dropped with a log line.
  std::vector<Report> Pending();
  // The server has the report: it leaves the store. Safe to call again.
  void Acknowledged(std::uint64_t seq);
  std::size_t Count() const;
  // The bound on the kept reports' bytes now.
  std::size_t ByteLimit();

  // The installation's id, made at its first use and kept in the store:
  // 32 lower-case hex digits.
  static std::string InstallId();

 private:
  void DropOldestBeyondLimits();

  FreeSpace freeSpace_;
  bool runBegun_ = false;
  bool runDurable_ = false;
  std::size_t byteLimit_ = kMaxBytes;
  std::optional<std::chrono::steady_clock::time_point> byteLimitAt_;
  bool dropping_ = false;  // in a run of drops (logged once)
  std::size_t dropped_ = 0;
};

}  // namespace Tarvel
