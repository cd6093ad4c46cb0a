/*
 * Starts the attribution service and sends its fixed events. The tokens are read from
 * TarvelConfig::CONFIG at each call, so the configuration must be loaded before Init, which
 * otherwise sees the constructor's defaults.
 */
#include "telemetry/adjust_manager.hpp"

#include <stdexcept>

#include "platform/core/log.hpp"
#include "platform/standins/attribution.hpp"
#include "services/tarvel_config.hpp"

namespace Tarvel {

namespace {

using namespace engine::standins;

void Track(const std::string& token) { Attribution::TrackEvent(AttributionEvent(token)); }

}  // namespace

void AdjustManager::Init() {
  engine::Log::Message("InitAdjust");
  const TarvelConfig& config = TarvelConfig::CONFIG;
  // The check stands before Start, so the service is not started when one of these four texts is
  // empty.
  if (config.adjustAppToken.empty() || config.adjustEventShowInterstitial.empty() ||
      config.adjustEventShowRewarded.empty() || config.adjustEventCompleteRewarded.empty())
    throw std::runtime_error("You mush config Adjust in TarvelConfig class");
  Attribution::Start({config.adjustAppToken, AttributionEnvironment::Production, AttributionLogLevel::Suppress});
}

void AdjustManager::ShowInterstitial() { Track(TarvelConfig::CONFIG.adjustEventShowInterstitial); }
void AdjustManager::ShowRewarded() { Track(TarvelConfig::CONFIG.adjustEventShowRewarded); }
void AdjustManager::CompleteRewarded() { Track(TarvelConfig::CONFIG.adjustEventCompleteRewarded); }

// The amount goes out as given, in the currency that isoCurrencyCode names; no conversion happens
// here.
void AdjustManager::LogIAPRevenue(double localizedPrice, const std::string& isoCurrencyCode) {
  AttributionEvent event(TarvelConfig::CONFIG.adjustEventTokenIAP);
  event.SetRevenue(localizedPrice, isoCurrencyCode);
  Attribution::TrackEvent(event);
}

}  // namespace Tarvel
