/*
 * Turns tracked events and ad revenue into JSON records, which go to a file or, while offline,
 * into a queue. Start has to succeed first: it stores the config, whose presence is what marks the
 * service as started, and the install identifier. The two Track methods check that mark, build a
 * record and pass it to Send, which adds the environment and picks file or queue.
 * SetOffline(false) later empties the queue into the file.
 */
#include "platform/standins/attribution.hpp"

#include <deque>
#include <random>

#include "platform/core/clock.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/process_state.hpp"
#include "platform/json/json.hpp"
#include "platform/storage/json_lines_file.hpp"

namespace engine::standins {

namespace {

constexpr size_t kMaxHeld = 1000;

// An empty config means not started; Start fills config and adid together. Records in held are
// complete, environment included, and stand in the order they were tracked.
struct State {
  AttributionSettings settings;
  std::optional<AttributionConfig> config;
  std::optional<std::string> adid;
  std::deque<json::Value> held;
};

State& S() {
  static State state;
  return state;
}
// A fresh State means not started and drops held records unwritten. The identifier file is left
// alone, so a later Start can read the same identifier.
const ProcessReset kReset{[] { S() = State{}; }};

JsonLinesFile& RecordsFile() {
  static JsonLinesFile file("attribution.jsonl");
  return file;
}

bool IsToken(const std::string& token, size_t length) {
  if (token.size() != length) return false;
  for (char c : token)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Replaces in place, so keys keep the order of their first insertion: a=1, b=2, a=3 leaves a=3,
// b=2.
void Put(CallbackParameters& params, const std::string& key, const std::string& value) {
  for (auto& [k, v] : params)
    if (k == key) {
      v = value;
      return;
    }
  params.emplace_back(key, value);
}

json::Value ToObject(const CallbackParameters& params) {
  json::Value out = json::Value::object();
  // The parameter lists are public, so a key may have been added twice without Put; the last value
  // wins here.
  for (const auto& [k, v] : params) out[k] = v;
  return out;
}

// Levels grow quieter as they rise, so a message passes when the configured level is at or below
// its own. For an Info message, a configured Debug (1 <= 2) lets it through and Warn (3 <= 2) does
// not. Before the start it is false.
bool Says(AttributionLogLevel level) { return S().config && S().config->logLevel <= level; }

std::string NewInstallId() {
  std::random_device device;
  std::uniform_int_distribution<int> hex(0, 15);
  std::string id;
  for (int i = 0; i < 32; ++i) id += "0123456789abcdef"[hex(device)];
  return id;
}

// The identifier made at the first start, kept in the data directory.
std::string LoadOrMakeInstallId() {
  const auto path = Paths::DataDirectory() / "attribution_id";
  // Anything but exactly 32 letters and digits is replaced by a new identifier; even a trailing
  // newline in the text would make it 33.
  if (auto text = ReadWholeFile(path); text && IsToken(*text, 32)) return *text;
  std::string id = NewInstallId();
  // A failed write is only logged: this run still uses the identifier, but a later start may have
  // to make a different one.
  if (!WriteFileAtomically(path, id))
    Log::Error("Attribution: cannot keep the install identifier in " + path.string());
  return id;
}

// Reads the config without checking it, so callers must pass Started first.
void Send(json::Value record) {
  State& s = S();
  record["environment"] = s.config->environment == AttributionEnvironment::Production ? "production" : "sandbox";
  if (s.settings.offline) {
    // At the limit the oldest record gives way: the 1001st pushes out the first and the size stays
    // at 1000.
    if (s.held.size() == kMaxHeld) s.held.pop_front();
    s.held.push_back(std::move(record));
    return;
  }
  RecordsFile().Append(record);
}

bool Started(const char* what) {
  if (S().config) return true;
  // Silent when the service is disabled, since Start then does nothing and each tracking call
  // would otherwise log an error.
  if (S().settings.enabled) Log::Error(std::string("Attribution: ") + what + " before the service was started; dropped");
  return false;
}

}  // namespace

void AttributionEvent::AddCallbackParameter(const std::string& key, const std::string& value) {
  Put(callbackParameters, key, value);
}

void AttributionEvent::SetRevenue(double amount, const std::string& currencyCode) {
  revenue = amount;
  currency = currencyCode;
}

void AttributionAdRevenue::AddCallbackParameter(const std::string& key, const std::string& value) {
  Put(callbackParameters, key, value);
}

void AttributionAdRevenue::SetRevenue(double amount, const std::string& currencyCode) {
  revenue = amount;
  currency = currencyCode;
}

const SettingsSchema<AttributionSettings>& AttributionSettings::Schema() {
  using A = AttributionSettings;
  static const SettingsSchema<A> schema = [] {
    SettingsSchema<A> s("attribution settings");
    s.Flag("enabled", &A::enabled).Flag("offline", &A::offline);
    return s;
  }();
  return schema;
}

AttributionSettings AttributionSettings::Load(std::string_view fileOrList) { return Schema().Load(fileOrList); }

void Attribution::Configure(const AttributionSettings& settings) { S().settings = settings; }
const AttributionSettings& Attribution::Settings() { return S().settings; }

void Attribution::Start(const AttributionConfig& config) {
  State& s = S();
  // A second start is ignored without a message, and the first config stays in force.
  if (!s.settings.enabled || s.config) return;
  if (!IsToken(config.appToken, 12)) {
    Log::Error("Attribution: the app token is not 12 letters and digits; the service does not start");
    return;
  }
  // Has to be stored before the Says call below, which answers false without a config.
  s.config = config;
  s.adid = LoadOrMakeInstallId();
  if (Says(AttributionLogLevel::Info))
    Log::Message(std::string("Attribution: started in the ") +
                 (config.environment == AttributionEnvironment::Production ? "production" : "sandbox") +
                 " environment");
}

bool Attribution::IsStarted() { return S().config.has_value(); }

void Attribution::TrackEvent(const AttributionEvent& event) {
  if (!Started("event")) return;
  if (!IsToken(event.token, 6)) {
    Log::Error("Attribution: event token \"" + event.token + "\" is not 6 letters and digits; dropped");
    return;
  }
  json::Value record = json::Value::object();
  record["time"] = WallClock::NowMillis();
  record["kind"] = "event";
  record["token"] = event.token;
  record["callbackParameters"] = ToObject(event.callbackParameters);
  // Tests presence, not amount, so a revenue of 0 is still written. Currency is written only
  // alongside a revenue.
  if (event.revenue) {
    record["revenue"] = *event.revenue;
    record["currency"] = event.currency;
  }
  Send(std::move(record));
  if (Says(AttributionLogLevel::Info)) Log::Message("Attribution: tracked event " + event.token);
}

void Attribution::TrackAdRevenue(const AttributionAdRevenue& ad) {
  if (!Started("ad revenue")) return;
  json::Value record = json::Value::object();
  record["time"] = WallClock::NowMillis();
  record["kind"] = "ad_revenue";
  record["source"] = ad.source;
  if (ad.revenue) {
    record["revenue"] = *ad.revenue;
    record["currency"] = ad.currency;
  }
  record["network"] = ad.adRevenueNetwork;
  record["adUnit"] = ad.adRevenueUnit;
  record["placement"] = ad.adRevenuePlacement;
  record["callbackParameters"] = ToObject(ad.callbackParameters);
  Send(std::move(record));
  if (Says(AttributionLogLevel::Info)) Log::Message("Attribution: tracked ad revenue from " + ad.source);
}

std::optional<std::string> Attribution::GetAdid() {
  // The identifier is only hidden while offline; it stays in the state and is returned again once
  // online.
  if (S().settings.offline) return std::nullopt;
  return S().adid;
}

void Attribution::SetOffline(bool offline) {
  State& s = S();
  s.settings.offline = offline;
  if (offline) return;
  // Writes from the front, so the file keeps the tracking order, and each record keeps the time it
  // was tracked rather than the time it was sent.
  while (!s.held.empty()) {
    RecordsFile().Append(s.held.front());
    s.held.pop_front();
  }
}

}  // namespace engine::standins
