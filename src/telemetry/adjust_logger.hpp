// The attribution back-end of the fan-out logger: an event is tracked only
// when eventToTokens maps its name to an attribution event token (scene data).
#pragma once

#include <map>
#include <string>

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "telemetry/i_logger.hpp"

namespace Tarvel {

class AdjustLogger : public engine::Behaviour, public ILogger {
 public:
  static constexpr const char* IN_APP_PURCHASE = "in_app_purchase";

  // Event name -> attribution event token; filled by the scene's builder.
  std::map<std::string, std::string> eventToTokens;

  static AdjustLogger* Instance();
  void Awake() override;

  void Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) override;
  void LogAdRevenue(const std::string& source, double revenue, const std::string& currencyCode,
                    const std::optional<ObjectArray>& otherParameters) override;
  void LogIAP(const std::string& productId, double revenue, const std::string& currencyCode,
              const std::optional<std::string>& receipt, const std::optional<ObjectArray>& otherParameters) override;

 private:
  static inline engine::ProcessLocal<engine::Ref<AdjustLogger>> s_instance{};
};

}  // namespace Tarvel
