/*
 * Fetches named text values from an HTTP address or a local file, keeps the activated set in
 * memory and on disk, and answers typed readings from it. A fetch runs on a worker thread:
 * ReadSource gets the body, ParseValues turns it into key and text pairs, and Activate installs
 * them, either at once or later through ActivateFetched. One non-recursive mutex guards the
 * instance's state; it is released during the fetch itself, so readings go on while a source is
 * slow. EnsureOpen loads the saved file on first use and has to run before the activated values or
 * the last fetch time are read. Failures travel as Result values and become exceptions only at the
 * task boundary.
 */
#include "platform/standins/remote_config_service.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/core/clock.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/process_state.hpp"
#include "platform/json/json.hpp"
#include "platform/net/http_get.hpp"
#include "platform/net/url.hpp"
#include "platform/standins/analytics.hpp"
#include "platform/storage/json_lines_file.hpp"

namespace engine::standins {

namespace {

// Activate writes this file and EnsureOpen reads it back, so the member names "fetchTimeMillis"
// and "values" have to stay the same in both.
constexpr const char* kActivatedFile = "remote_config.json";
// Remote values are a few dozen short texts; a source that sends more than
// this is not a remote-configuration source.
constexpr size_t kMaxDocumentBytes = 1 << 20;

// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool IsHttpUrl(const std::string& source) { return Lower(source.substr(0, 7)) == "http://"; }

// `url` with `parameters` added to its query, each name and value percent-encoded.
std::string WithQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& parameters) {
  if (parameters.empty()) return url;
  const size_t fragment = url.find('#');
  std::string out = url.substr(0, fragment);
  char sep = out.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : parameters) {
    out += sep;
    out += net::PercentEncode(name) + "=" + net::PercentEncode(value);
    sep = '&';
  }
  return out;
}

// Thrown by ParseValues and caught in FetchValues; the asynchronous operations also wrap a
// failure's text in it to fault their tasks.
class FetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text form of a remote value as the source gave it.
std::optional<std::string> ValueText(const json::Value& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Numbers are kept as their JSON text, so the typed readings parse them just as they parse
  // values sent as texts. Null, arrays and objects fall through to nullopt.
  if (v.is_number()) return json::Dump(v);
  return std::nullopt;
}

// Only a body that is not a JSON object fails the fetch; a member of an unsupported type is logged
// and skipped while the rest are kept. An empty object is a valid answer with no values, and
// activating it clears the earlier ones.
std::vector<std::pair<std::string, std::string>> ParseValues(const std::string& body, const std::string& source) {
  json::Value doc;
  try {
    doc = json::Parse(body);
  } catch (const std::exception& e) {
    throw FetchError("the answer of " + source + " is not JSON (" + e.what() + ")");
  }
  if (!doc.is_object()) throw FetchError("the answer of " + source + " is not a JSON object");
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& [key, value] : doc.items()) {
    if (auto text = ValueText(value))
      values.emplace_back(key, *text);
    else
      Log::Error("Remote config: \"" + key + "\" from " + source + " is not a text, number or boolean; left out");
  }
  return values;
}

}  // namespace

// --- values ---

void RemoteValue::Fail(const char* type) const {
  throw RemoteValueError("remote value \"" + text_ + "\" of \"" + key_ + "\" is not " + type);
}

int64_t RemoteValue::LongValue() const {
  const std::string& s = text_;
  // from_chars takes a minus sign but not a plus, so a leading '+' is stepped over: "+45" is read
  // from index 1 and gives 45.
  size_t start = (!s.empty() && s[0] == '+') ? 1 : 0;
  int64_t value = 0;
  auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  // The whole text has to be used up: "12.5" stops at the '.', so end falls short of the text's
  // end and the reading throws.
  if (s.size() == start || ec != std::errc() || end != s.data() + s.size()) Fail("a 64-bit integer");
  return value;
}

bool RemoteValue::BooleanValue() const {
  const std::string v = Lower(text_);
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  // Fail is [[noreturn]], which is why no return follows.
  Fail("a boolean");
}

double RemoteValue::DoubleValue() const {
  const std::string& s = text_;
  size_t start = (!s.empty() && s[0] == '+') ? 1 : 0;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
  // from_chars accepts "inf" and "nan" for a double, so the isfinite test is what turns them away.
  if (s.size() == start || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
    Fail("a number");
  return value;
}

// --- the instance ---

RemoteConfigService& RemoteConfigService::Service() {
  static RemoteConfigService service;
  return service;
}

RemoteConfigService* RemoteConfigService::DefaultInstance() {
  // Only this accessor checks availability. The static setters use Service() directly and so work
  // before the dependency check is done.
  return Analytics::IsAvailable() ? &Service() : nullptr;
}

void RemoteConfigService::EnsureOpen() const {
  if (open_) return;
  // Set before the read, so a missing or damaged file is tried once and not again at each reading.
  open_ = true;
  activated_.clear();
  lastFetchMillis_ = 0;
  const auto path = Paths::DataDirectory() / kActivatedFile;
  auto text = ReadWholeFile(path);
  if (!text) return;  // nothing activated yet
  try {
    json::Value doc = json::Parse(*text);
    // A missing member or one of the wrong type throws too. The handler then clears both fields,
    // because some values may already have been added. A time of 0 means no known fetch, so the
    // minimum interval does not hold back the next one.
    lastFetchMillis_ = doc.at("fetchTimeMillis").get<int64_t>();
    for (const auto& [key, value] : doc.at("values").items()) activated_.emplace_back(key, value.get<std::string>());
  } catch (const std::exception& e) {
    activated_.clear();
    lastFetchMillis_ = 0;
    Log::Error("Remote config: " + path.string() + " is unreadable (" + e.what() + "); starting without activated values");
  }
}

Task<Done> RemoteConfigService::SetConfigSettingsAsync(const ConfigSettings& settings) {
  auto task = Task<Done>::Make();
  // The settings are captured by value because the worker may run after the caller's object is
  // gone.
  WorkerPool::Shared().Submit([this, task, settings] {
    {
      std::lock_guard lock(mutex_);
      settings_ = settings;
    }
    // The task is completed after the lock is released, so code that reacts to it does not run
    // under mutex_.
    task.SetResult(Done{});
  });
  return task;
}

Task<Done> RemoteConfigService::SetDefaultsAsync(const std::map<std::string, std::string>& defaults) {
  auto task = Task<Done>::Make();
  WorkerPool::Shared().Submit([this, task, defaults] {
    {
      std::lock_guard lock(mutex_);
      // Replaces the whole map: defaults from an earlier call that are absent from this one are
      // gone.
      defaults_ = defaults;
    }
    task.SetResult(Done{});
  });
  return task;
}

Task<bool> RemoteConfigService::FetchAndActivateAsync() {
  auto task = Task<bool>::Make();
  WorkerPool::Shared().Submit([this, task] {
    Guarded(
        [&] {
          Result<bool> activated = FetchAndActivate();
          if (activated)
            task.SetResult(*activated);
          else
            task.SetException(std::make_exception_ptr(FetchError(activated.error())));
        },
        [&](std::exception_ptr error) { task.SetException(std::move(error)); });
  });
  return task;
}

// A failed fetch comes back as a Failure, not a thrown FetchError: the
// first throw of a process costs a fifth of a millisecond, and the failed
// fetch of an offline start-up was the one that paid it, on the way to the
// quit.
Result<bool> RemoteConfigService::FetchAndActivate() {
  const AnalyticsSettings configured = Analytics::Settings();
  const std::string& source = configured.source;
  ConfigSettings settings;
  {
    // The lock ends before the fetch. FetchValues locks the same mutex itself, so keeping it here
    // would deadlock.
    std::lock_guard lock(mutex_);
    EnsureOpen();
    settings = settings_;
    const int64_t sinceLast = WallClock::NowMillis() - lastFetchMillis_;
    // A negative difference means the wall clock was set back, and the fetch then goes ahead; the
    // test also makes the cast to unsigned valid. With the default interval of 43,200,000 ms, a
    // call one hour after the last activation (3,600,000 ms) is skipped.
    if (lastFetchMillis_ != 0 && sinceLast >= 0 &&
        static_cast<uint64_t>(sinceLast) < settings.minimumFetchIntervalInMilliseconds) {
      Log::Message("Remote config: fetch skipped, the last one was " + std::to_string(sinceLast) + " ms ago");
      return false;
    }
  }
  auto values = FetchValues(settings);
  // The last fetch time stays as it was, so a failed fetch does not delay the next attempt.
  if (!values) return Failure{values.error()};
  std::lock_guard lock(mutex_);
  Activate(std::move(*values), source);
  return true;
}

// Call without mutex_ held, as it is taken below.
Result<std::vector<std::pair<std::string, std::string>>> RemoteConfigService::FetchValues(const ConfigSettings& settings) const {
  const AnalyticsSettings configured = Analytics::Settings();
  const std::string& source = configured.source;
  std::string address = source;
  if (IsHttpUrl(source)) {
    FetchParameters parameters;
    {
      std::lock_guard lock(mutex_);
      // The function is copied under the lock but called outside it, so it may itself use the
      // service without deadlocking.
      parameters = fetchParameters_;
    }
    if (parameters) address = WithQuery(source, parameters());
  }
  std::vector<std::pair<std::string, std::string>> values;
  Result<std::string> body = ReadSource(address, configured.fetch, settings.fetchTimeoutInMilliseconds);
  std::optional<std::string> failure;
  if (!body) {
    failure = body.error();
  } else {
    try {
      values = ParseValues(*body, source);
    } catch (const FetchError& e) {
      failure = e.what();
    }
  }
  if (failure) {
    Log::Error("Remote config: fetch failed: " + *failure + "; the activated values stay");
    return Failure{*failure};
  }
  return values;
}

void RemoteConfigService::Activate(std::vector<std::pair<std::string, std::string>> values, const std::string& source) {
  // The same time goes to the file and to memory, so a later run measures the minimum interval
  // from the same moment.
  const int64_t now = WallClock::NowMillis();
  json::Value stored = json::Value::object();
  stored["fetchTimeMillis"] = now;
  stored["values"] = json::Value::object();
  // Has to come before the move below, which takes the contents of `values`.
  for (const auto& [key, text] : values) stored["values"][key] = text;
  activated_ = std::move(values);
  lastFetchMillis_ = now;
  const auto path = Paths::DataDirectory() / kActivatedFile;
  if (!WriteFileAtomically(path, json::Dump(stored)))
    Log::Error("Remote config: cannot keep the activated values in " + path.string() + "; they last for this run");
  Log::Message("Remote config: activated " + std::to_string(activated_.size()) + " values from " + source);
}

Task<bool> RemoteConfigService::FetchAsync() {
  auto task = Task<bool>::Make();
  WorkerPool::Shared().Submit([this, task] {
    Guarded(
        [&] {
          ConfigSettings settings;
          {
            std::lock_guard lock(mutex_);
            EnsureOpen();
            settings = settings_;
          }
          auto values = FetchValues(settings);
          if (!values) {
            // Returns before fetched_ is touched, so values still waiting from an earlier fetch
            // survive a failure.
            task.SetException(std::make_exception_ptr(FetchError(values.error())));
            return;
          }
          {
            std::lock_guard lock(mutex_);
            fetched_ = std::move(*values);
          }
          task.SetResult(true);
        },
        [&](std::exception_ptr error) { task.SetException(std::move(error)); });
  });
  return task;
}

bool RemoteConfigService::ActivateFetched() {
  std::lock_guard lock(mutex_);
  EnsureOpen();
  if (!fetched_) return false;
  auto values = std::move(*fetched_);
  // Moving from the contents leaves the optional engaged; without the reset, the next call would
  // activate a moved-from list.
  fetched_.reset();
  Activate(std::move(values), Analytics::Settings().source);
  return true;
}

Result<std::string> RemoteConfigService::ReadSource(const std::string& source, const std::string& mode,
                                                    uint64_t timeoutMs) const {
  // The two simulated failures return before the source is touched; with another mode the source
  // is really read.
  if (mode == "timeout") return Failure{source + " did not answer within " + std::to_string(timeoutMs) + " ms"};
  if (mode == "fail") return Failure{source + " answered with an error (QA setting fetch=fail)"};
  if (!IsHttpUrl(source)) {
    std::error_code ec;
    // The error_code overload reports a missing file without throwing. The size is checked before
    // the content is loaded; a file of exactly 1,048,576 bytes still passes.
    const auto size = std::filesystem::file_size(source, ec);
    if (ec) return Failure{"cannot read the file " + source};
    if (size > kMaxDocumentBytes) return Failure{"the file " + source + " is larger than 1 MiB"};
    auto text = ReadWholeFile(source);
    if (!text) return Failure{"cannot read the file " + source};
    return std::move(*text);
  }
  net::HttpResponse answer =
      net::HttpGet(source, {.timeout = std::chrono::milliseconds(timeoutMs), .maxBodySize = kMaxDocumentBytes, .headers = {}});
  // A transport error is checked first, as the status means something only when an answer came.
  if (!answer.error.empty()) return Failure{source + ": " + answer.error};
  if (answer.status < 200 || answer.status >= 300)
    return Failure{source + " answered with HTTP status " + std::to_string(answer.status)};
  return std::move(answer.body);
}

std::vector<std::string> RemoteConfigService::Keys() const {
  std::lock_guard lock(mutex_);
  EnsureOpen();
  std::vector<std::string> keys;
  for (const auto& [key, text] : activated_) keys.push_back(key);
  // The map iterates in key order, so activated keys b, a with defaults a, c give b, a, c.
  for (const auto& [key, text] : defaults_)
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  return keys;
}

// The value is returned as a copy, so it stays usable after a later activation replaces the list.
RemoteValue RemoteConfigService::GetValue(const std::string& key) const {
  std::lock_guard lock(mutex_);
  EnsureOpen();
  for (const auto& [k, text] : activated_)
    if (k == key) return RemoteValue(key, text, ValueSource::Remote);
  if (auto it = defaults_.find(key); it != defaults_.end()) return RemoteValue(key, it->second, ValueSource::Default);
  return RemoteValue(key, "", ValueSource::Static);
}

ConfigSettings RemoteConfigService::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

void RemoteConfigService::SetFetchParameters(FetchParameters parameters) {
  RemoteConfigService& s = Service();
  std::lock_guard lock(s.mutex_);
  s.fetchParameters_ = std::move(parameters);
}

void RemoteConfigService::SetSource(const std::string& urlOrFile) {
  // Copies the current settings and changes one field, so the configured dependency status and
  // fetch mode are kept.
  AnalyticsSettings settings = Analytics::Settings();
  settings.source = urlOrFile;
  Analytics::Configure(settings);
}

// Clearing open_ makes the next use load the saved file, which is left alone here. A new field
// guarded by mutex_ needs its own line, or its value would outlive the reset.
const ProcessReset RemoteConfigService::s_reset{[] {
  RemoteConfigService& s = Service();
  std::lock_guard lock(s.mutex_);
  s.open_ = false;
  s.activated_.clear();
  s.lastFetchMillis_ = 0;
  s.defaults_.clear();
  s.settings_ = ConfigSettings{};
  s.fetched_.reset();
  s.fetchParameters_ = nullptr;
}};

}  // namespace engine::standins
