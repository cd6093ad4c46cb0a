/*
 * Fills a new session request with the time zone and package identifier; the other members keep
 * their defaults.
 */
#include "telemetry/game_server_messages.hpp"

#include "platform/core/application.hpp"

namespace com::tarvel::sdk::message {

CSInitSession::CSInitSession()
    : timeZone(engine::Application::timeZoneName()), packageName(engine::Application::identifier()) {}

}  // namespace com::tarvel::sdk::message
