// A writer process is killed with SIGKILL at random moments, over and over,
// on the same store. After each kill the store must open cleanly and hold
// every change up to the last flush the writer reported, and the changes of
// one flush must be there all together or not at all.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>

#include "platform/storage/pref_store.hpp"
#include "support/test_paths.hpp"

using engine::PrefStore;
namespace fs = std::filesystem;

namespace {

// Built by appending: GCC 12 at -O3 warns falsely about "literal" + string.
std::string Numbered(std::string_view prefix, long n) {
  std::string s(prefix);
  s += std::to_string(n);
  return s;
}

std::string Key(int n) { return Numbered("k", n); }

std::string ValueFor(int n) {
  std::string s(static_cast<std::size_t>(n * 37 % 700 + 1), ' ');
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (n + static_cast<int>(i)) % 26);
  return s;
}

// A large value rewritten in most batches, so that commits span many pages;
// its length and first letter are recorded beside it in the same batch. The
// same text goes under "laterBlob" as a text made later (SetStringLater),
// which the flush makes.
std::string BlobFor(int n) { return std::string(static_cast<std::size_t>(n % 9 * 4000 + 10), static_cast<char>('A' + n % 26)); }

// Runs in the child until it is killed: numbered keys, the counter of the
// last one, and flushes after random batch sizes, each one reported to the
// parent once Flush has returned.
[[noreturn]] void RunWriter(const fs::path& file, int reportFd, unsigned seed) {
  try {
    std::mt19937 rng(seed);
    // Flushes only where the writer reports them: the check below knows the
    // batches apart.
    PrefStore store(file, PrefStore::Options{.flushDelay = std::chrono::milliseconds(0)});
    int n = store.GetInt("counter", 0);
    for (;;) {
      int batch = static_cast<int>(rng() % 8) + 1;
      for (int i = 0; i < batch; ++i) {
        ++n;
        store.SetString(Key(n), ValueFor(n));
        if (rng() % 3 == 0) {
          store.SetString("blob", BlobFor(n));
          store.SetStringLater("laterBlob", [n] { return BlobFor(n); });
          store.SetInt("blobOf", n);
        }
        store.SetInt("counter", n);
      }
      if (!store.Flush()) _exit(3);
      std::int32_t done = n;
      if (write(reportFd, &done, sizeof done) != sizeof done) _exit(4);
    }
  } catch (...) {
    _exit(2);
  }
}

}  // namespace

TEST(PrefStoreDurability, KilledWriterLeavesEveryFlushedChange) {
  testsupport::TempDir dir;
  const fs::path file = dir.Path() / "prefs.db";
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE(Numbered("seed ", static_cast<long>(seed)));
  std::mt19937 rng(seed);

  int lastReported = 0;
  int roundsWithFlushes = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(Numbered("round ", round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      RunWriter(file, fds[1], seed + static_cast<unsigned>(round));
    }
    close(fds[1]);

    int reported = lastReported;
    auto readReports = [&](int timeoutMs) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return false;
      std::int32_t buf[256];
      ssize_t got = read(fds[0], buf, sizeof buf);
      if (got <= 0) return false;
      for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(std::int32_t)); ++i) reported = buf[i];
      return true;
    };
    // Every fourth kill lands at a random moment from the start, often while
    // the store is still opening (recovering the last round's log); the others
    // at a random moment after the writer's first flush of the round, in the
    // middle of sets and commits however slowly a busy machine starts it.
    const bool fromTheStart = round % 4 == 3;
    if (!fromTheStart) {
      const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (reported == lastReported && std::chrono::steady_clock::now() < patience) readReports(10);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 60000);
    while (std::chrono::steady_clock::now() < deadline) readReports(1);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    while (readReports(0)) {
    }
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself, status " << status;
    if (reported > lastReported) ++roundsWithFlushes;
    lastReported = reported;

    PrefStore store(file);
    ASSERT_TRUE(store.IsPersistent());
    const int stored = store.GetInt("counter", 0);
    ASSERT_GE(stored, lastReported) << "a reported flush was lost";
    for (int n = 1; n <= stored; ++n) ASSERT_EQ(store.GetString(Key(n), "<missing>"), ValueFor(n)) << n;
    EXPECT_FALSE(store.HasKey(Key(stored + 1))) << "a change after the last commit survived";
    if (store.HasKey("blob")) {
      const int blobOf = store.GetInt("blobOf", -1);
      EXPECT_LE(blobOf, stored);
      EXPECT_TRUE(store.GetString("blob") == BlobFor(blobOf)) << "blob and blobOf come from different commits";
      EXPECT_TRUE(store.GetString("laterBlob") == BlobFor(blobOf)) << "the text made later is not the last one set";
    }
    lastReported = stored;  // what the next writer starts from
  }
  for (const auto& e : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find(".corrupt-"), std::string::npos) << e.path();
  EXPECT_GE(roundsWithFlushes, 10) << "too few rounds got as far as a flush to test anything";
}
