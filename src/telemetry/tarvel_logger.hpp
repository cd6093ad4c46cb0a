// The fan-out logger: every analytics event of the SDK goes through
// TarvelLogger::Instance() to each logging back-end in turn. It sits on the
// SDK's scene object, which survives scene changes, beside its back-ends
// (AdjustLogger, ServerLogger). Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/behaviour.hpp"
#include "platform/core/object.hpp"
#include "platform/core/process_state.hpp"
#include "telemetry/i_logger.hpp"

namespace Tarvel {

class TarvelLogger : public engine::Behaviour {
 public:
  // The logger in force, or null when none was created (or it was destroyed).
  static TarvelLogger* Instance();

  // Becomes Instance, keeps its object across scene changes, and takes every
  // component of its object that is an ILogger, in component order.
  void Awake() override;

  // Writes the debug line, then hands the event to every back-end in order.
  // An error raised by a back-end ends the fan-out and reaches the caller.
  void Log(const std::string& eventName, const std::optional<ObjectArray>& parameters);
  void LogAdRevenue(const std::string& source, double revenue, const std::string& currencyCode,
                    const std::optional<ObjectArray>& otherParameters);
  void LogIAP(const std::string& productId, double revenue, const std::string& currencyCode,
              const std::optional<std::string>& receipt, const std::optional<ObjectArray>& otherParameters);

  // Appends a back-end that is a scene component (ServerLogger, AdjustLogger,
  // ...); no check for duplicates. It is kept by weak reference and skipped
  // once destroyed.
  void AddLogger(ILogger* logger);
  // A back-end that is not a scene object, owned by the logger from now on.
  void AddLogger(std::shared_ptr<ILogger> logger);

  // The live back-ends, in order.
  std::vector<ILogger*> loggers() const;

 private:
  struct Entry {
    engine::Ref<engine::Object> component;  // set for back-ends that are components
    ILogger* logger = nullptr;
    std::shared_ptr<ILogger> owned;          // set for the others
  };
  template <class Call>
  void ForEach(const Call& call);

  std::vector<Entry> loggers_;
  static inline engine::ProcessLocal<engine::Ref<TarvelLogger>> s_instance{};
};

}  // namespace Tarvel
