// An analytics event kept by ServerLogger until it can be sent.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "services/any_value.hpp"

namespace Tarvel {

class EventCache {
 public:
  EventCache(std::string name, std::optional<ObjectArray> pairs)
      : eventName(std::move(name)), parameters(std::move(pairs)) {}

  std::string eventName;
  std::optional<ObjectArray> parameters;
};

}  // namespace Tarvel
