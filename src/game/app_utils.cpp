#include "game/app_utils.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "build_settings.hpp"
#include "framework/anti_cheat_pref.hpp"
#include "platform/core/application.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/guard.hpp"
#include "platform/core/log.hpp"
#include "platform/core/screen.hpp"
#include "platform/ui/canvas.hpp"
#include "platform/ui/rect_transform.hpp"
#include "platform/world/camera.hpp"
#include "services/tarvel_app_utils.hpp"

engine::ProcessLocal<std::mt19937> AppUtils::rnd{std::random_device{}()};

// ---------------------------------------------------------------------------
// Number formats

std::string AppUtils::FormatNumber(int64_t number) { return std::to_string(number); }

namespace {

// Adds one to a string of decimal digits, carrying into a new leading digit.
void IncrementDigits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// |value| * 100 rounded half away from zero, as decimal digits, computed from
// the value's first 15 significant digits (so binary noise below them, as in
// 1.005 = 1.00499999..., does not decide the rounding).
std::string HundredthsOf(double magnitude) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);  // d.dddddddddddddde±X
  std::string digits;
  digits += buffer[0];
  digits.append(buffer + 2, 14);
  const int exponent = std::atoi(buffer + 17);
  // magnitude = 0.<digits> * 10^(exponent + 1); keep the digits down to the
  // hundredths, i.e. the first exponent + 3 of them.
  const int keep = exponent + 3;
  const int significant = static_cast<int>(digits.size());
  if (keep < 0) return "0";
  if (keep == 0) return digits[0] >= '5' ? "1" : "0";
  if (keep >= significant) return digits + std::string(keep - significant, '0');
  const bool roundUp = digits[keep] >= '5';
  digits.resize(keep);
  if (roundUp) IncrementDigits(digits);
  return digits;
}

}  // namespace

std::string AppUtils::FormatNumber(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-Infinity" : "Infinity";

  std::string hundredths = HundredthsOf(std::fabs(number));
  const auto firstNonZero = hundredths.find_first_not_of('0');
  const bool isZero = firstNonZero == std::string::npos;
  hundredths.erase(0, isZero ? hundredths.size() : firstNonZero);
  if (hundredths.size() < 3) hundredths.insert(0, 3 - hundredths.size(), '0');
  hundredths.insert(hundredths.size() - 2, 1, '.');
  return (number < 0 && !isZero) ? "-" + hundredths : hundredths;
}

std::string AppUtils::FormatNumberSign(int64_t number) {
  // The magnitude is taken in unsigned arithmetic so that INT64_MIN has one.
  const uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : static_cast<uint64_t>(number);
  return (number < 0 ? "-" : "+") + std::to_string(magnitude);
}

namespace {

// `start` is where shortening begins; each band is a thousand times wider
// than the one below it.
std::string ShortForm(int64_t number, int64_t start) {
  if (number < start) return std::to_string(number);
  if (number < start * 1000) return std::to_string(number / 1'000) + "K";
  if (number < start * 1'000'000) return std::to_string(number / 1'000'000) + "M";
  return std::to_string(number / 1'000'000'000) + "B";
}

}  // namespace

std::string AppUtils::FormatSortNumber(int64_t number) { return ShortForm(number, 100'000); }

std::string AppUtils::FormatSortNumber2(int64_t number) { return ShortForm(number, 10'000); }

// ---------------------------------------------------------------------------
// Random draws

std::mt19937 AppUtils::NewGenerator() {
  std::random_device entropy;
  return std::mt19937(entropy());
}

int32_t AppUtils::RandomInt(int32_t from, int32_t to) {
  if (from > to) {
    throw std::invalid_argument("RandomInt: from (" + std::to_string(from) + ") is greater than to (" +
                                std::to_string(to) + ")");
  }
  if (from == to) return from;
  std::uniform_int_distribution<int32_t> draw(from, to - 1);
  return draw(rnd);
}

float AppUtils::RandomFloat(float from, float to) {
  // A 32-bit draw over its full range, divided by its maximum, reaches both
  // 0 and 1 exactly; the result is clamped so rounding cannot leave the bounds.
  const double unit = static_cast<double>(rnd()) / static_cast<double>(std::mt19937::max());
  const double value = from + (static_cast<double>(to) - from) * unit;
  const float low = std::min(from, to);
  const float high = std::max(from, to);
  return std::clamp(static_cast<float>(value), low, high);
}

bool AppUtils::isOccurrence(float probabilityPercent) { return RandomFloat(0, 100) < probabilityPercent; }

int32_t AppUtils::RandomWithProbably(std::span<const float> probablys) {
  float sum = 0;
  for (float weight : probablys) sum += weight;
  // The 0.1 taken off keeps the draw below the end of the last band.
  const float r = RandomFloat(0, sum - 0.1f);
  float total = 0;
  for (size_t j = 0; j < probablys.size(); ++j) {
    if (total <= r && r < total + probablys[j]) return static_cast<int32_t>(j);
    total += probablys[j];
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Clock readings

namespace {

struct UtcFields {
  int year, month, day, hour, minute;
};

UtcFields UtcNow() {
  using namespace std::chrono;
  const sys_time<milliseconds> now{milliseconds{AppUtils::CurrentTimeMiliseconds()}};
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{now - day};
  return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count())};
}

}  // namespace

int64_t AppUtils::CurrentTimeMiliseconds() { return Tarvel::AppUtils::CurrentTimeMiliseconds(); }

int32_t AppUtils::CurrentTimeSeconds() { return static_cast<int32_t>(CurrentTimeMiliseconds() / 1000); }

// Each component takes its own reading of the clock (so a reading that
// straddles midnight can mix two days, as the date fields are defined).
int32_t AppUtils::CurrentDateInt() {
  const int year = UtcNow().year;
  const int month = UtcNow().month;
  const int day = UtcNow().day;
  return year * 10000 + month * 100 + day;
}

int32_t AppUtils::CurrentTimeInt() {
  const int hour = UtcNow().hour;
  const int minute = UtcNow().minute;
  return hour * 100 + minute;
}

// ---------------------------------------------------------------------------
// Stored flags

namespace {

bool StoredFlagIsSet(const char* key) {
  try {
    return TarvelCommon::AntiCheatPref::GetInt(key, 0) == 1;
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("AppUtils: the stored flag \"") + key + "\" cannot be read (" + e.what() +
                       "); it counts as not set");
    return false;
  }
}

}  // namespace

bool AppUtils::GetRemoveAds() { return StoredFlagIsSet(PREF_REMOVE_ADS); }

void AppUtils::SetRemoveAds() { TarvelCommon::AntiCheatPref::SetInt(PREF_REMOVE_ADS, 1); }

bool AppUtils::IsRated() { return StoredFlagIsSet(PREF_RATED); }

void AppUtils::Rate(int32_t star) {
  TarvelCommon::AntiCheatPref::SetInt(PREF_RATED, 1);
  TarvelCommon::AntiCheatPref::SetInt(PREF_RATE_STAR, star);
}

// ---------------------------------------------------------------------------
// Connectivity

bool AppUtils::InternetAvaiable() {
  return engine::Application::internetReachability() != engine::NetworkReachability::NotReachable;
}

// ---------------------------------------------------------------------------
// Canvas positions

namespace {

const engine::Canvas& RequireCanvas(const engine::Canvas* canvas, const char* operation) {
  if (!canvas) throw std::invalid_argument(std::string(operation) + ": the canvas is absent");
  return *canvas;
}

const engine::Camera& RequireMainCamera(const char* operation) {
  const engine::Camera* camera = engine::Camera::main();
  if (!camera) throw std::logic_error(std::string(operation) + ": the scene has no main camera");
  return *camera;
}

// The canvas's rect as laid out; every canvas carries a rect transform.
engine::Vector2 CanvasSize(const engine::Canvas& canvas) {
  if (const auto* rect = canvas.gameObject->GetComponent<engine::RectTransform>()) return rect->rect().size();
  return canvas.size();
}

}  // namespace

engine::Vector3 AppUtils::ViewportToCanvasPosition(const engine::Canvas* canvas, engine::Vector3 viewportPosition) {
  const engine::Vector2 size = CanvasSize(RequireCanvas(canvas, "ViewportToCanvasPosition"));
  return {(viewportPosition.x - 0.5f) * size.x, (viewportPosition.y - 0.5f) * size.y, 0};
}

engine::Vector3 AppUtils::ScreenToCanvasPosition(const engine::Canvas* canvas, engine::Vector3 screenPosition) {
  const engine::Vector3 viewport{screenPosition.x / static_cast<float>(engine::Screen::width()),
                                 screenPosition.y / static_cast<float>(engine::Screen::height()), 0};
  return ViewportToCanvasPosition(&RequireCanvas(canvas, "ScreenToCanvasPosition"), viewport);
}

engine::Vector3 AppUtils::WorldToCanvasPosition(const engine::Canvas* canvas, engine::Vector3 worldPosition) {
  const engine::Canvas& target = RequireCanvas(canvas, "WorldToCanvasPosition");
  return ViewportToCanvasPosition(&target, RequireMainCamera("WorldToCanvasPosition").WorldToViewportPoint(worldPosition));
}

// A screen canvas is seen through no camera of its own: the rect's local
// point under the screen point comes straight from the canvas's layout. A
// rect scaled flat has no such point; the canvas's origin is used then.
engine::Vector2 AppUtils::WorldToUISpace(const engine::Canvas* canvas, engine::Vector3 worldPos) {
  const engine::Canvas& target = RequireCanvas(canvas, "WorldToUISpace");
  const engine::Vector3 screen = RequireMainCamera("WorldToUISpace").WorldToScreenPoint(worldPos);
  engine::Vector2 local{};
  if (const auto* rect = target.gameObject->GetComponent<engine::RectTransform>())
    rect->ScreenPointToLocalPoint({screen.x, screen.y}, local);
  const engine::Vector3 world = target.transform->TransformPoint({local.x, local.y, 0});
  return {world.x, world.y};
}

// ---------------------------------------------------------------------------
// Version number

int32_t AppUtils::GetAppVersion() { return GetAppVersion(build_settings::APP_VERSION); }

int32_t AppUtils::GetAppVersion(std::string_view versionText) {
  const auto quoted = "version text \"" + std::string(versionText) + "\"";
  const auto firstDot = versionText.find('.');
  if (firstDot == std::string_view::npos) {
    throw std::invalid_argument("GetAppVersion: " + quoted + " has no second part");
  }
  std::string_view part = versionText.substr(firstDot + 1);
  part = part.substr(0, part.find('.'));

  // An integer with optional surrounding spaces and an optional sign.
  const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
  while (!part.empty() && isSpace(part.front())) part.remove_prefix(1);
  while (!part.empty() && isSpace(part.back())) part.remove_suffix(1);
  if (part.size() > 1 && part.front() == '+') part.remove_prefix(1);

  int32_t value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || error != std::errc() || end != part.data() + part.size()) {
    throw std::invalid_argument("GetAppVersion: the second part of " + quoted + " is not an integer");
  }
  return value;
}

// ---------------------------------------------------------------------------
// Elo ratings

float AppUtils::GetProbabilityWinning(float ratingPlayer1, float ratingPlayer2) {
  return 1.0f / (1.0f + std::pow(10.0f, (ratingPlayer2 - ratingPlayer1) / 400.0f));
}

float AppUtils::GetEloEarns(float ratingPlayer1, float ratingPlayer2, float multiplier, bool isPlayer1Winner) {
  const float p = GetProbabilityWinning(ratingPlayer1, ratingPlayer2);
  return isPlayer1Winner ? ratingPlayer1 + multiplier * (1 - p) : ratingPlayer1 - multiplier * p;
}

// ---------------------------------------------------------------------------
// Log

void AppUtils::Log(std::string_view msg) { engine::Log::Message(msg); }

namespace {

constexpr std::string_view NO_STACK_TRACE = "<no stack trace>";

}  // namespace

void AppUtils::LogError(const std::exception& e) {
  engine::Log::Error(engine::Log::Describe(e));
  engine::Log::Error(NO_STACK_TRACE);
}

void AppUtils::LogError(std::exception_ptr e) {
  if (!e) return;
  if (const std::exception* ex = engine::AsStdException(e)) return LogError(*ex);
  engine::Log::Error("unknown error");
  engine::Log::Error(NO_STACK_TRACE);
}

// ---------------------------------------------------------------------------
// Scene tree

void AppUtils::RemoveAllChild(engine::GameObject* gameObject) {
  if (!gameObject) throw std::invalid_argument("RemoveAllChild: the object is absent");
  // A copy, so the walk does not depend on when the runtime detaches a child.
  const std::vector<engine::Transform*> children = gameObject->transform->children();
  for (engine::Transform* child : children) engine::GameObject::Destroy(child->gameObject);
}
