/*
 * Initializes the social platform when the component awakes, or just reports an activation if that
 * is already done. The service answers through InitCallback, and OnHideGame stops and restarts
 * scaled time.
 */
#include "telemetry/facebook_sdk.hpp"

#include "platform/core/log.hpp"
#include "platform/core/object.hpp"
#include "platform/core/time.hpp"
#include "platform/standins/social_platform.hpp"

namespace Tarvel {

using engine::standins::SocialPlatform;

void FacebookSdk::Awake() {
  engine::Log::Message("FacebookSdk Init");
  if (SocialPlatform::IsInitialized()) {
    SocialPlatform::ActivateApp();
    return;
  }
  // The service answers later; by then the component may be gone.
  const engine::Ref<FacebookSdk> self(this);
  SocialPlatform::Initialize(
      [self] {
        if (FacebookSdk* sdk = self.Get()) sdk->InitCallback();
      },
      [self](bool isGameShown) {
        if (FacebookSdk* sdk = self.Get()) sdk->OnHideGame(isGameShown);
      });
}

void FacebookSdk::InitCallback() {
  // The callback carries no result, so success is read from the service's state.
  if (SocialPlatform::IsInitialized())
    SocialPlatform::ActivateApp();
  else
    engine::Log::Message("Failed to Initialize the Facebook SDK");
}

// Coming back sets the scale to 1, not to the value it had before.
void FacebookSdk::OnHideGame(bool isGameShown) { engine::Time::SetTimeScale(isGameShown ? 1.0f : 0.0f); }

}  // namespace Tarvel
