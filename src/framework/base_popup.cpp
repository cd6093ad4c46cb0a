#include "framework/base_popup.hpp"

#include "platform/core/transform.hpp"

namespace TarvelCommon::detail {

void StretchToAnchors(engine::GameObject& popup) {
  // Filled in with the screen rectangle (corner offsets to zero).
}

engine::TweenHandle ScaleBody(engine::GameObject& body, float from, float to, float seconds) {
  body.transform->SetLocalScale({from, from, from});
  return engine::Tweens::Scale(body.transform, {to, to, to}, seconds);
}

void ThrowDuplicateKey(const std::string& key) {
  throw PopupDataError("popup data key \"" + key + "\" is given twice");
}

}  // namespace TarvelCommon::detail
