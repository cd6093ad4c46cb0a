// Modal screens. A popup is made from its template by the first INSTANCE()
// (singleton_prefab.hpp), shown with a list of (key, value) data, grows its
// body from nothing when shown and shrinks it when closed, and is destroyed
// when closed: it is never hidden and kept. A Show during the closing
// animation stops that animation and shows the same object again.
//
//   class PopupSetting : public TarvelCommon::BasePopup<PopupSetting> {
//    public:
//     void Awake() override;               // BasePopup::Awake() first, then bind buttons
//    protected:
//     void PopupShowBegin() override;      // fill texts from the game state; may Close()
//     void PopupShowComplete() override;
//   };
//   TARVEL_PREFAB(PopupSetting, "Prefabs/Popup/PopupSetting", 100);
//
//   PopupSetting::INSTANCE()->Show();
//
// The animations run on the game's (scaled) time with the tweening library's
// default easing. Main thread.
#pragma once

#include <any>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ui/pointer_input.hpp"
#include "framework/singleton_prefab.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/process_state.hpp"
#include "platform/core/tween.hpp"
#include "platform/json/record.hpp"

namespace TarvelCommon {

struct PopupAdvancedConfig {
  bool animScaleWhenShow = true;
  bool animScaleWhenClose = true;
  float timeAnimScaleShow = 0.3f;   // seconds
  float timeAnimScaleClose = 0.2f;  // seconds
};
TARVEL_JSON_RECORD(PopupAdvancedConfig, animScaleWhenShow, animScaleWhenClose, timeAnimScaleShow, timeAnimScaleClose)

// One (key, value) pair given to Show. An empty value is an absent one.
struct PopupData {
  std::string key;
  std::any value;
};

class PopupDataError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace detail {
// The show and close steps that do not depend on the popup's class.
// Both corner offsets to zero: the popup covers exactly what its anchors give.
void StretchToAnchors(engine::GameObject& popup);
engine::TweenHandle ScaleBody(engine::GameObject& body, float from, float to, float seconds);
[[noreturn]] void ThrowDuplicateKey(const std::string& key);
// Popups of every class made and not yet freed. Main thread. A process
// reset comes while no runtime runs, when no popup is left, and puts it back
// to zero all the same.
inline engine::ProcessLocal<int> popupsInExistence{0};
}  // namespace detail

// Whether any popup exists, of any class, closing ones and ones marked for
// destruction included. False means that no popup class's IsAwake() holds,
// which a caller polling several popups every frame can ask first.
inline bool AnyPopupExists() { return detail::popupsInExistence > 0; }

template <class T>
class BasePopup : public SingletonPrefab<T> {
 public:
  BasePopup() { detail::popupsInExistence += 1; }
  ~BasePopup() override { detail::popupsInExistence -= 1; }

  PopupAdvancedConfig advancedConfig;
  // The visible panel, set on the template; the part the animations scale.
  engine::Ref<engine::GameObject> body;

  virtual void Show(const std::vector<PopupData>& datas = {});
  virtual void Close();

 protected:
  // The value stored under `key` by the last Show: `def` when the key was
  // not given, V{} when its value was absent; std::bad_any_cast when it is
  // not a V.
  template <class V>
  V GetData(std::string_view key, V def) const;

  // After the data is stored and the popup is active, before the showing
  // animation. May call Close(); Show then stops right after it.
  virtual void PopupShowBegin() = 0;
  // At the end of the showing animation, or at once without one.
  virtual void PopupShowComplete() = 0;

 private:
  bool closing = false;
  std::unordered_map<std::string, std::any> dataDic;
  engine::TweenHandle tweenerClose;
};

template <class T>
void BasePopup<T>::Show(const std::vector<PopupData>& datas) {
  dataDic.clear();
  for (const PopupData& data : datas)
    if (!dataDic.try_emplace(data.key, data.value).second) detail::ThrowDuplicateKey(data.key);

  if (engine::GameObject* shownBody = body.Get()) shownBody->SetActive(true);
  closing = false;
  this->gameObject->SetActive(true);
  // A popup shown again while it closes must not be destroyed by that close.
  if (tweenerClose.IsActive()) tweenerClose.Kill(false);

  PopupShowBegin();
  if (closing) return;

  // A press meant for what lay here a moment ago is not the popup's.
  engine::PointerInput::ShieldArrival(this->gameObject);
  detail::StretchToAnchors(*this->gameObject);
  engine::GameObject* shownBody = body.Get();
  if (shownBody && advancedConfig.animScaleWhenShow) {
    engine::Ref<T> self(static_cast<T*>(this));
    detail::ScaleBody(*shownBody, 0, 1, advancedConfig.timeAnimScaleShow).OnComplete([self] {
      if (T* popup = self.Get()) static_cast<BasePopup&>(*popup).PopupShowComplete();
    });
  } else {
    PopupShowComplete();
  }
}

template <class T>
void BasePopup<T>::Close() {
  // Still under the pointer while it shrinks, but a key looks past it.
  engine::PointerInput::NoteLeaving(this->gameObject);
  engine::GameObject* closedBody = body.Get();
  if (closedBody && advancedConfig.animScaleWhenClose) {
    engine::Ref<engine::GameObject> popupObject(this->gameObject);
    tweenerClose = detail::ScaleBody(*closedBody, 1, 0, advancedConfig.timeAnimScaleClose);
    tweenerClose.OnComplete([popupObject] { engine::GameObject::Destroy(popupObject.Get()); });
  } else {
    engine::GameObject::Destroy(this->gameObject);
  }
  closing = true;
}

template <class T>
template <class V>
V BasePopup<T>::GetData(std::string_view key, V def) const {
  auto it = dataDic.find(std::string(key));
  if (it == dataDic.end()) return def;
  if (!it->second.has_value()) return V{};
  return std::any_cast<V>(it->second);
}

}  // namespace TarvelCommon
