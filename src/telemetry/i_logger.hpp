// A logging back-end of the fan-out logger TarvelLogger: the attribution
// back-end (AdjustLogger), the game-server client (ServerLogger), or any
// other. A back-end that is a scene component is found on the logger's
// object; others are added with TarvelLogger::AddLogger.
#pragma once

#include <optional>
#include <string>

#include "services/any_value.hpp"

namespace Tarvel {

class ILogger {
 public:
  virtual ~ILogger() = default;

  virtual void Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) = 0;
  virtual void LogAdRevenue(const std::string& source, double revenue, const std::string& currencyCode,
                            const std::optional<ObjectArray>& otherParameters) = 0;
  virtual void LogIAP(const std::string& productId, double revenue, const std::string& currencyCode,
                      const std::optional<std::string>& receipt, const std::optional<ObjectArray>& otherParameters) = 0;
};

}  // namespace Tarvel
