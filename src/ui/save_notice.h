#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace Engine {
class GameObject;
class Text;
class Transform;
}  // namespace Engine

namespace App::UI {

// A band at the top of the screen that tells the player when progress is
// not being saved (the save store cannot use its file, or saving keeps
// failing). It shows once per episode, for kShowSeconds, and again only
// after saving has worked in between. The details are in the log.
class SaveNotice : public Engine::Behaviour {
 public:
  static constexpr float kShowSeconds = 8.0f;
  static constexpr const char* kTextKey = "common_save_failing";

  // An overlay canvas under `parent`, hidden until needed.
  static SaveNotice* Create(Engine::Transform* parent);

  Engine::Ref<Engine::GameObject> mBand;
  Engine::Ref<Engine::Text> mLabel;

  bool IsShown() const;

 protected:
  void Update() override;

 private:
  bool mInEpisode = false;
  float mHideAt = 0;
};

}  // namespace App::UI
