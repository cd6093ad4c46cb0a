/*
 * Keeps an ordered list of analytics back-ends and hands each event to those still alive. Awake
 * publishes the logger and collects its object's back-ends, AddLogger appends further ones under
 * either of two ownership rules, and the three event methods share ForEach, which works on the
 * snapshot made by loggers().
 */
#include "telemetry/tarvel_logger.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace Tarvel {

TarvelLogger* TarvelLogger::Instance() { return s_instance.Get(); }

void TarvelLogger::Awake() {
  s_instance = this;
  engine::GameObject::DontDestroyOnLoad(gameObject);
  for (ILogger* logger : gameObject->GetComponents<ILogger>()) AddLogger(logger);
}

void TarvelLogger::AddLogger(ILogger* logger) {
  if (!logger) return;
  // The cast reaches the engine object behind the interface; the weak reference to it later tells
  // whether the raw logger pointer may still be used.
  auto* component = dynamic_cast<engine::Object*>(logger);
  if (!component) {
    engine::Log::Error("TarvelLogger: a back-end that is not a scene component is added as a std::shared_ptr");
    return;
  }
  Entry entry;
  entry.component = component;
  entry.logger = logger;
  loggers_.push_back(std::move(entry));
}

void TarvelLogger::AddLogger(std::shared_ptr<ILogger> logger) {
  if (!logger) return;
  Entry entry;
  // Taken before the move below, which leaves logger empty.
  entry.logger = logger.get();
  entry.owned = std::move(logger);
  loggers_.push_back(std::move(entry));
}

std::vector<ILogger*> TarvelLogger::loggers() const {
  std::vector<ILogger*> out;
  // Entries of destroyed components stay in loggers_ and are passed over here, so their stale
  // pointer is not handed out.
  for (const Entry& e : loggers_)
    if (e.owned || e.component) out.push_back(e.logger);
  return out;
}

template <class Call>
void TarvelLogger::ForEach(const Call& call) {
  // A back-end may add another while the event is handed out: walk a copy.
  for (ILogger* logger : loggers()) call(*logger);
}

void TarvelLogger::Log(const std::string& eventName, const std::optional<ObjectArray>& parameters) {
  // Written even when there are no back-ends; the two revenue events below write no such line.
  engine::Log::Message("TarvelLogger: eventName=" + eventName + ", params=" + ToJsonText(parameters));
  ForEach([&](ILogger& l) { l.Log(eventName, parameters); });
}

void TarvelLogger::LogAdRevenue(const std::string& source, double revenue, const std::string& currencyCode,
                                const std::optional<ObjectArray>& otherParameters) {
  ForEach([&](ILogger& l) { l.LogAdRevenue(source, revenue, currencyCode, otherParameters); });
}

void TarvelLogger::LogIAP(const std::string& productId, double revenue, const std::string& currencyCode,
                          const std::optional<std::string>& receipt,
                          const std::optional<ObjectArray>& otherParameters) {
  ForEach([&](ILogger& l) { l.LogIAP(productId, revenue, currencyCode, receipt, otherParameters); });
}

}  // namespace Tarvel
