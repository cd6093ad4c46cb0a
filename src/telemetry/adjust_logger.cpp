/*
 * Sends the logger's calls to the attribution service. Log and LogIAP look up a token in
 * eventToTokens and send nothing when the name has none, while LogAdRevenue needs no token.
 * AddPairs puts the parameters on the event or revenue object as texts before that object is
 * tracked. Awake publishes the component that Instance returns.
 */
#include "telemetry/adjust_logger.hpp"

#include "platform/standins/attribution.hpp"

namespace Tarvel {

namespace {

using engine::standins::Attribution;
using engine::standins::AttributionAdRevenue;
using engine::standins::AttributionEvent;

// Pairs of an array that is present, non-empty and of even length; any other
// array adds no callback parameter at all.
template <class Target>
void AddPairs(Target& target, const std::optional<ObjectArray>& parameters) {
  // An odd count would leave a key without a value, so an array of three elements adds nothing,
  // not even its first pair.
  if (!parameters || parameters->empty() || parameters->size() % 2 != 0) return;
  for (size_t i = 0; i + 1 < parameters->size(); i += 2)
    target.AddCallbackParameter((*parameters)[i].Text(), (*parameters)[i + 1].Text());
}

}  // namespace

AdjustLogger* AdjustLogger::Instance() { return s_instance.Get(); }

// A component that awakes later takes the place of the earlier one.
void AdjustLogger::Awake() { s_instance = this; }

void AdjustLogger::Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) {
  auto token = eventToTokens.find(eventName);
  if (token == eventToTokens.end()) return;
  AttributionEvent event(token->second);
  AddPairs(event, parameters);
  Attribution::TrackEvent(event);
}

void AdjustLogger::LogAdRevenue(const std::string& source, double revenue, const std::string& currencyCode,
                                const std::optional<ObjectArray>& otherParameters) {
  AttributionAdRevenue adRevenue(source);
  adRevenue.SetRevenue(revenue, currencyCode);
  AddPairs(adRevenue, otherParameters);
  Attribution::TrackAdRevenue(adRevenue);
}

void AdjustLogger::LogIAP(const std::string& productId, double revenue, const std::string& currencyCode,
                          const std::optional<std::string>& /*receipt: not sent to attribution*/,
                          const std::optional<ObjectArray>& otherParameters) {
  // A purchase is tracked under the token mapped to "in_app_purchase"; without that entry nothing
  // is sent.
  auto token = eventToTokens.find(IN_APP_PURCHASE);
  if (token == eventToTokens.end()) return;
  AttributionEvent event(token->second);
  event.AddCallbackParameter("product_id", productId);
  AddPairs(event, otherParameters);
  event.SetRevenue(revenue, currencyCode);
  Attribution::TrackEvent(event);
}

}  // namespace Tarvel
