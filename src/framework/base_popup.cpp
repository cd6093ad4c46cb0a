#include "framework/base_popup.hpp"

#include "platform/core/transform.hpp"
#include "platform/ui/rect_transform.hpp"

namespace TarvelCommon::detail {

void StretchToAnchors(engine::GameObject& popup) {
  // A popup made without a template has no screen rectangle: nothing to do.
  if (auto* rect = popup.GetComponent<engine::RectTransform>()) {
    rect->SetOffsetMin({0, 0});
    rect->SetOffsetMax({0, 0});
  }
}

engine::TweenHandle ScaleBody(engine::GameObject& body, float from, float to, float seconds) {
  body.transform->SetLocalScale({from, from, from});
  return engine::Tweens::Scale(body.transform, {to, to, to}, seconds);
}

void ThrowDuplicateKey(const std::string& key) {
  throw PopupDataError("popup data key \"" + key + "\" is given twice");
}

}  // namespace TarvelCommon::detail
