/*
 * Translates error codes to and from their text names, and builds the schema that turns a settings
 * file or inline list into AdMediationSettings. Load passes its text to Schema(), whose readers
 * write straight into the settings object and return false for a value they refuse. One name table
 * serves both lookups and the list of accepted values, so the three agree.
 */
#include "platform/standins/ad_mediation_settings.hpp"

#include <array>
#include <utility>

namespace engine::standins {

namespace {

// A new error code needs a row here and a larger count; without a row its name reads as
// "Unspecified" and settings cannot select it.
constexpr std::array<std::pair<AdErrorCode, const char*>, 8> kErrorNames{{
    {AdErrorCode::NoFill, "NoFill"},
    {AdErrorCode::NoNetwork, "NoNetwork"},
    {AdErrorCode::Timeout, "Timeout"},
    {AdErrorCode::NotInitialized, "NotInitialized"},
    {AdErrorCode::AdNotReady, "AdNotReady"},
    {AdErrorCode::AlreadyShowing, "AlreadyShowing"},
    {AdErrorCode::DisplayFailed, "DisplayFailed"},
    {AdErrorCode::Unspecified, "Unspecified"},
}};

// The member pointer is captured by value, so one reader serves both load_error and display_error.
// An unknown name returns before the field is touched.
SettingsSchema<AdMediationSettings>::Reader ErrorCodeInto(AdErrorCode AdMediationSettings::*field) {
  return [field](AdMediationSettings& s, std::string_view v) {
    auto code = AdErrorCodeFromName(v);
    if (!code) return false;
    s.*field = *code;
    return true;
  };
}

std::string ErrorCodeForm() {
  std::string names;
  for (const auto& [code, name] : kErrorNames) names += (names.empty() ? "" : ", ") + std::string(name);
  return "one of " + names;
}

}  // namespace

const char* AdErrorCodeName(AdErrorCode code) {
  for (const auto& [c, name] : kErrorNames)
    if (c == code) return name;
  return "Unspecified";
}

// The match is exact, including case: "NoFill" is found, "nofill" gives nullopt.
std::optional<AdErrorCode> AdErrorCodeFromName(std::string_view name) {
  for (const auto& [code, n] : kErrorNames)
    if (name == n) return code;
  return std::nullopt;
}

const SettingsSchema<AdMediationSettings>& AdMediationSettings::Schema() {
  using S = AdMediationSettings;
  static const SettingsSchema<S> schema = [] {
    SettingsSchema<S> s("ad mediation settings");
    s.Rate("fill", &S::fill)
        .Seconds("latency", &S::latency)
        .Seconds("init_latency", &S::initLatency)
        .Rate("fail", &S::fail)
        .Seconds("length", &S::length)
        .Seconds("close_after", &S::closeAfter)
        .Flag("close_early", &S::closeEarly)
        .Key("ecpm", "a number of dollars, 0 or more", [](S& x, std::string_view v) {
          auto n = ReadNumber(v);
          if (!n || *n < 0) return false;
          x.ecpm = *n;
          return true;
        })
        .Flag("tablet", &S::tablet)
        .Flag("auto_close", &S::autoClose)
        .Key("load_error", ErrorCodeForm(), ErrorCodeInto(&S::loadError))
        .Key("display_error", ErrorCodeForm(), ErrorCodeInto(&S::displayError))
        .Key("seed", "a whole number", [](S& x, std::string_view v) {
          // Assigning fills the optional, so a given seed of 0 still differs from no seed.
          auto n = ReadWhole(v);
          if (!n) return false;
          x.seed = *n;
          return true;
        });
    return s;
  }();
  return schema;
}

AdMediationSettings AdMediationSettings::Load(std::string_view fileOrList) { return Schema().Load(fileOrList); }

}  // namespace engine::standins
