// Stand-in for the haptics library: haptic feedback by type, with the
// library's two options (fall back to a plain vibration where the device has
// no haptic engine, rumble a game controller). The desktop has neither a
// haptic engine nor a vibration motor, so no request makes a vibration; each
// is recorded so that tests can see what was asked. Main thread.
#pragma once

#include <vector>

namespace engine::standins {

enum class HapticType {
  None,  // asks for nothing: no feedback on any device
  Selection,
  Success,
  Warning,
  Failure,
  LightImpact,
  MediumImpact,
  HeavyImpact,
  RigidImpact,
  SoftImpact,
};

const char* HapticTypeName(HapticType type);

struct HapticRequest {
  HapticType type = HapticType::None;
  bool fallbackToVibration = false;
  bool controllerRumble = false;
};

class Haptics {
 public:
  static void Play(HapticType type, bool fallbackToVibration = false, bool controllerRumble = false);

  // Every request since the last Clear, in order.
  static const std::vector<HapticRequest>& Requests();
  // Vibrations actually made: always 0 on the desktop.
  static int Vibrations();
  static void Clear();
};

}  // namespace engine::standins
