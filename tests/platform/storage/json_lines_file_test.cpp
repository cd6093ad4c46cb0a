#include "platform/storage/json_lines_file.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"

using engine::JsonLinesFile;
using engine::JsonLinesLimits;

namespace {

std::string Text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The numbers of the records in the file, each line read whole.
std::vector<int> Numbers(const std::filesystem::path& path) {
  std::vector<int> out;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) out.push_back(engine::json::Parse(line).at("n").get<int>());
  return out;
}

// A record of about 60 bytes.
engine::json::Value Record(int n) {
  engine::json::Value r = engine::json::Value::object();
  r["n"] = n;
  r["pad"] = std::string(40, 'x');
  return r;
}

JsonLinesLimits Limits(uint64_t maxBytes, uint64_t keepFreeBytes) {
  JsonLinesLimits limits;
  limits.maxBytes = maxBytes;
  limits.keepFreeBytes = keepFreeBytes;
  return limits;
}

}  // namespace

// A line that would take the file past the cap first moves it to <name>.1,
// replacing the older one: the two hold the latest records, in order, whole,
// each within the cap.
TEST(JsonLinesFile, AFullFileMovesToDotOneAndTheLatestRecordsStay) {
  testsupport::Harness h;
  JsonLinesFile file("records.jsonl", Limits(1000, 0));
  const int count = 100;  // six files' worth
  for (int n = 0; n < count; ++n) ASSERT_TRUE(file.Append(Record(n)));

  const auto older = h.dataDir() / "records.jsonl.1";
  EXPECT_LE(std::filesystem::file_size(file.Path()), 1000u);
  EXPECT_LE(std::filesystem::file_size(older), 1000u);
  const size_t longestLine = engine::json::Dump(Record(count)).size() + 1;
  EXPECT_GT(std::filesystem::file_size(older), 1000u - longestLine);  // filled before it moved
  std::vector<int> kept = Numbers(older);
  for (int n : Numbers(file.Path())) kept.push_back(n);
  ASSERT_FALSE(kept.empty());
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], count - static_cast<int>(kept.size()) + static_cast<int>(i));
  EXPECT_FALSE(std::filesystem::exists(h.dataDir() / "records.jsonl.2"));
  EXPECT_TRUE(h.log().Texts().empty());
}

// A disk that keeps too little free for the save, or refuses the write: the
// record is dropped at once, one error line says why for the whole run of
// drops, and the first write after it says how many were dropped.
TEST(JsonLinesFile, ARecordTheDiskCannotTakeIsDroppedWithOneLineForTheWholeRun) {
  struct Case {
    const char* what;
    const char* reason;  // in the error line
  };
  for (const Case c : {Case{"nearly full", "free, and the records leave"}, Case{"full", "No space left on device"}}) {
    SCOPED_TRACE(c.what);
    testsupport::Harness h;
    JsonLinesFile file("records.jsonl");
    ASSERT_TRUE(file.Append(Record(1)));
    const std::string before = Text(file.Path());
    if (std::string(c.what) == "full") {
      std::filesystem::rename(file.Path(), h.dataDir() / "kept");
      std::filesystem::create_symlink("/dev/full", file.Path());  // every write fails as on a full disk
    } else {
      file.SetLimits(Limits(1 << 20, std::numeric_limits<uint64_t>::max() / 2));
    }
    EXPECT_FALSE(file.Append(Record(2)));
    EXPECT_FALSE(file.Append(Record(3)));
    EXPECT_EQ(h.log().Count("cannot append to " + file.Path().string() + ": "), 1u);
    EXPECT_TRUE(h.log().ContainsError(c.reason));

    if (std::string(c.what) == "full") {
      std::filesystem::remove(file.Path());
      std::filesystem::rename(h.dataDir() / "kept", file.Path());
    } else {
      file.SetLimits({});
    }
    EXPECT_EQ(Text(file.Path()), before);
    EXPECT_TRUE(file.Append(Record(4)));
    EXPECT_EQ(Numbers(file.Path()), (std::vector<int>{1, 4}));
    EXPECT_TRUE(h.log().Contains("appending to " + file.Path().string() + " again; 2 records were dropped"));
    ASSERT_TRUE(file.Append(Record(5)));
    EXPECT_EQ(h.log().Count("again;"), 1u);
  }
}

// The kernel cuts a write short at the file size limit, as a disk that fills
// during the write does: the part that went in is taken back, so the file
// keeps whole lines only and the next record reads after them.
TEST(JsonLinesFile, ALineCutShortIsTakenBackWhole) {
  testsupport::Harness h;
  JsonLinesFile file("records.jsonl", Limits(1 << 20, 0));
  ASSERT_TRUE(file.Append(Record(1)));
  const std::string before = Text(file.Path());

  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit tight = saved;
  tight.rlim_cur = before.size() + 10;  // room for 10 bytes of the next line
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  const bool written = file.Append(Record(2));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_TRUE(h.log().ContainsError("File too large"));
  EXPECT_EQ(Text(file.Path()), before);
  ASSERT_TRUE(file.Append(Record(3)));
  EXPECT_EQ(Numbers(file.Path()), (std::vector<int>{1, 3}));
}

// A whole-file write that fails leaves the file it replaces and no temporary
// file taking room.
TEST(JsonLinesFile, AFailedAtomicWriteLeavesTheOldFileAndNoTemporary) {
  testsupport::TempDir dir;
  const auto path = dir.Path() / "kept.json";
  ASSERT_TRUE(engine::WriteFileAtomically(path, "old"));
  auto temp = path;
  temp += ".tmp";
  std::filesystem::create_symlink("/dev/full", temp);
  EXPECT_FALSE(engine::WriteFileAtomically(path, std::string(64 << 10, 'n')));
  EXPECT_EQ(engine::ReadWholeFile(path), "old");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temp)));
}
