/*
 * Records haptic requests in one process-wide list instead of driving a device. Play appends to
 * it, Requests exposes it, and Clear, also run by the process reset, empties it.
 */
#include "platform/standins/haptics.hpp"

#include "platform/core/process_state.hpp"

namespace engine::standins {

namespace {
std::vector<HapticRequest>& RequestLog() {
  static std::vector<HapticRequest> requests;
  return requests;
}
}  // namespace

const char* HapticTypeName(HapticType type) {
  switch (type) {
    case HapticType::None: return "none";
    case HapticType::Selection: return "selection";
    case HapticType::Success: return "success";
    case HapticType::Warning: return "warning";
    case HapticType::Failure: return "failure";
    case HapticType::LightImpact: return "light impact";
    case HapticType::MediumImpact: return "medium impact";
    case HapticType::HeavyImpact: return "heavy impact";
    case HapticType::RigidImpact: return "rigid impact";
    case HapticType::SoftImpact: return "soft impact";
  }
  // Reached only by a value outside the listed cases.
  return "unknown";
}

void Haptics::Play(HapticType type, bool fallbackToVibration, bool controllerRumble) {
  RequestLog().push_back({type, fallbackToVibration, controllerRumble});
}

// Refers to the live list, so a later Play may move its elements and Clear removes them; copy what
// must outlast either.
const std::vector<HapticRequest>& Haptics::Requests() { return RequestLog(); }

int Haptics::Vibrations() { return 0; }

void Haptics::Clear() { RequestLog().clear(); }

namespace {
const ProcessReset kReset{[] { Haptics::Clear(); }};
}  // namespace

}  // namespace engine::standins
