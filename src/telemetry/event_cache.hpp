// An analytics event kept by ServerLogger until it can be sent.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "services/any_value.hpp"

namespace Tarvel {

class EventCache {
 public:
  EventCache(std::string eventName, std::optional<ObjectArray> parameters)
      : eventName(std::move(eventName)), parameters(std::move(parameters)) {}

  std::string eventName;
  std::optional<ObjectArray> parameters;
};

}  // namespace Tarvel
