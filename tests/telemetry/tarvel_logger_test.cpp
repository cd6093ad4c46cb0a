/*
 * Checks how TarvelLogger hands one call on to several back-ends. The fixture gives it two: a
 * component on its own game object and a plain shared object added by hand. Both write into one
 * journal, so a single comparison shows who was reached and in what order. The tests then make the
 * first back-end throw, or destroy it, and look at what is left in the journal.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "harness.hpp"
#include "telemetry/tarvel_logger.hpp"

using Tarvel::ObjectArray;
using Tarvel::TarvelLogger;

namespace {

// Writes what it receives into a shared journal, so the order across
// back-ends shows; throws when told to.
class JournalLogger : public Tarvel::ILogger {
 public:
  // The journal is borrowed, not owned, so it must outlive any call that logs through this object.
  JournalLogger(std::string name, std::vector<std::string>* journal) : name_(std::move(name)), journal_(journal) {}
  bool fail = false;
  void Log(const std::string& eventName, const std::optional<ObjectArray>&) override { Note("Log " + eventName); }
  void LogAdRevenue(const std::string& source, double, const std::string&, const std::optional<ObjectArray>&) override {
    Note("LogAdRevenue " + source);
  }
  void LogIAP(const std::string& productId, double, const std::string&, const std::optional<std::string>&,
              const std::optional<ObjectArray>&) override {
    Note("LogIAP " + productId);
  }

 private:
  void Note(const std::string& what) {
    // The line is written before the throw, so a failing back-end still shows that it was reached.
    journal_->push_back(name_ + ": " + what);
    if (fail) throw std::runtime_error(name_ + " failed");
  }
  std::string name_;
  std::vector<std::string>* journal_;
};

struct ComponentLogger : engine::Behaviour, JournalLogger {
  explicit ComponentLogger(std::vector<std::string>* journal) : JournalLogger("component", journal) {}
};

class TarvelLoggerTest : public ::testing::Test {
 protected:
  TarvelLoggerTest() {
    h.Build([&] {
      auto* go = engine::GameObject::Create("Sdk");
      logger = go->AddComponent<TarvelLogger>();
      // No AddLogger call is made for this one: being on the logger's object is enough, even
      // though it is added after the logger.
      component = go->AddComponent<ComponentLogger>(&journal);
      return go;
    });
    plain = std::make_shared<JournalLogger>("plain", &journal);
    // A back-end that is not a component has to be registered explicitly, and it lands behind the
    // component.
    logger->AddLogger(plain);
  }
  testsupport::Harness h;
  std::vector<std::string> journal;
  TarvelLogger* logger = nullptr;
  ComponentLogger* component = nullptr;
  std::shared_ptr<JournalLogger> plain;
};

}  // namespace

TEST_F(TarvelLoggerTest, BecomesTheInstanceAndTakesTheBackEndsOnItsObject) {
  EXPECT_EQ(TarvelLogger::Instance(), logger);
  EXPECT_EQ(logger->loggers(), (std::vector<Tarvel::ILogger*>{component, plain.get()}));
}

TEST_F(TarvelLoggerTest, LogWritesTheDebugLineThenReachesEveryBackEndInOrder) {
  logger->Log("log_ads", ObjectArray{"type", "REWARDED", "value", 2.5, "absent", nullptr});
  logger->LogAdRevenue("source", 0.01, "USD", std::nullopt);
  logger->LogIAP("product", 1.99, "USD", std::nullopt, std::nullopt);
  // Three calls were made but one line is expected: only Log writes the debug line. Strings are
  // quoted, 2.5 is not, and nullptr prints as null.
  EXPECT_EQ(h.log().Texts(), (std::vector<std::string>{
                                 R"(TarvelLogger: eventName=log_ads, params=["type","REWARDED","value",2.5,"absent",null])"}));
  EXPECT_EQ(journal, (std::vector<std::string>{"component: Log log_ads", "plain: Log log_ads",
                                               "component: LogAdRevenue source", "plain: LogAdRevenue source",
                                               "component: LogIAP product", "plain: LogIAP product"}));
}

TEST_F(TarvelLoggerTest, AFailingBackEndEndsTheFanOutAndTheErrorReachesTheCaller) {
  // The component comes first in the order, so its exception leaves "plain" without a line.
  component->fail = true;
  EXPECT_THROW(logger->Log("log_play", ObjectArray{}), std::runtime_error);
  EXPECT_EQ(journal, std::vector<std::string>{"component: Log log_play"});
}

TEST_F(TarvelLoggerTest, ADestroyedComponentBackEndIsSkipped) {
  engine::GameObject::Destroy(component);
  h.Frames(1);
  logger->Log("log_play", std::nullopt);
  EXPECT_EQ(journal, std::vector<std::string>{"plain: Log log_play"});
  // A missing parameter list prints as a bare null, without the brackets an array gets.
  EXPECT_TRUE(h.log().Contains("TarvelLogger: eventName=log_play, params=null"));
}
