#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "scene/scene_base.h"

namespace Engine {
class Animator;
class Camera;
class GameObject;
class Transform;
}  // namespace Engine

namespace App {
class VPad;
namespace Scene {
class Shake;
namespace Setting {
class SettingButton;
}
}  // namespace Scene
namespace UI {
class ButtonIcon;
class FlyText;
class HpGauge;
class PressIcon;
class TextBase;
class TutorialText;
}  // namespace UI
}  // namespace App

namespace Game {

class TopScore;
class ToGoIcon;
class StageStart;
class SubtitleText;
class BulletIcon;
namespace Stage {
class Manager;
class Minimap;
}  // namespace Stage

// The in-game screen's view: the stage manager (3D course) and the whole
// HUD: score and time, hit points, homing stock, target counter, lock-on
// marker, goal arrow, world markers, mission title, fly-in banner, the
// virtual pad, the four manoeuvre buttons and the settings button. Every
// in-game component reaches it through Game::Manager::Instance()->GameView.
class View : public App::Scene::Base::View {
 public:
  static constexpr const char* kAddress = "Scenes/Game";
  enum class ButtonType : int { RollL = 0, RollR = 1, Pitch = 2, Reverse = 3, Max = 4 };
  static constexpr int kButtonCount = static_cast<int>(ButtonType::Max);

  // The input action of a button ("RollL", "RollR", "Pitch", "Reverse").
  static const char* ButtonTypeName(ButtonType type);
  static View* Create(Engine::Transform* root);

  // The manoeuvres, installed by the player's ship; called on press.
  std::array<std::function<void()>, kButtonCount> onClick;

  // Set by the template.
  Game::Stage::Manager* mStage = nullptr;
  App::VPad* mVPad = nullptr;
  Engine::Ref<App::UI::FlyText> mFlyText;
  Engine::Ref<App::UI::ButtonIcon> mSettingButton;
  Engine::Ref<Engine::Transform> mUiRoot;
  Engine::Ref<TopScore> mTopScore;
  std::array<Engine::Ref<App::UI::PressIcon>, kButtonCount> mPressIcons;
  Engine::Ref<Engine::Transform> mWorldInfoRoot;
  Engine::Ref<Engine::Transform> mMinimapRoot;          // slot for the minimap
  Engine::Ref<Engine::Transform> mMinimapTutorialRoot;  // anchor for a minimap hint
  Engine::Ref<Engine::Transform> mTutorialRoot;         // slot for operator messages
  Engine::Ref<Engine::Transform> mSubtitleRoot;         // slot for ally radio lines
  Engine::Ref<App::UI::TutorialText> mTutorialText;     // the operator balloon
  Engine::Ref<Game::SubtitleText> mSubtitleText;        // the ally radio line
  Engine::Ref<StageStart> mStaageStart;
  Engine::Ref<Engine::Transform> mLockonIcon;
  Engine::Ref<App::UI::HpGauge> mHpGauge;
  Engine::Ref<Engine::Transform> mBulletIconRoot;  // slot for the homing stock row
  Engine::Ref<Game::BulletIcon> mBulletIcon;
  Engine::Ref<Game::Stage::Minimap> mMinimap;
  Engine::Ref<App::UI::TextBase> mTargetCountText;
  Engine::Ref<Engine::Transform> mTargetCountRoot;  // moved by the target shake
  Engine::Ref<Engine::Animator> mTargetCountAnim;
  Engine::Ref<ToGoIcon> mToGoIcon;

  // Registers the view, its stage manager and its pad with the game manager
  // and clears the manoeuvre handlers.
  void Setup();
  // Hooks the settings (pause) button with the pause action, and the press
  // buttons (touch and the input actions of the user's gamepad mapping);
  // shows the controls unless a gamepad is connected.
  void StartControl();
  void StopControl();
  // Pad visible = `on`; arrow mode and sensitivity from the saved settings.
  void ShowControlUI(bool on);
  // Pitch and reverse usable or greyed out (inside the tube).
  void SetEnableButtonInTube(bool on);
  void UpdateTargetCount(int num, int max);
  // The hit-point gauge with `full_scale` points, full.
  void SetupHp(float full_scale);
  void ShowHp(float hp);
  void ShakeUI(float power);
  void ShakeTarget(float power);
  // The lock-on hint for an enemy at `pos`; true when it was shown.
  bool ShowLockonTutorial(Engine::Vector3 pos);
  // A press icon's handler: calls onClick[type] on press when set.
  void OnPress(ButtonType type, bool pressed);
  bool IsControl() const { return mIsControl; }

  // The course's stage camera, or null.
  Engine::Camera* Camera() const;
  // Where the user's ship must stay on screen, in screen pixels (y up): below the top bar,
  // above the manoeuvre buttons, inside side margins.
  Engine::Rect SafeFrame() const;
  App::UI::FlyText* FlyText() const { return mFlyText.Get(); }
  Engine::Transform* UiRoot() const { return mUiRoot.Get(); }
  Engine::Transform* WorldInfoRoot() const { return mWorldInfoRoot.Get(); }
  Engine::Transform* MinimapRoot() const { return mMinimapTutorialRoot.Get(); }
  Engine::Transform* MinimapSlot() const { return mMinimapRoot.Get(); }
  Engine::Transform* TutorialRoot() const { return mTutorialRoot.Get(); }
  Engine::Transform* SubtitleRoot() const { return mSubtitleRoot.Get(); }
  App::UI::TutorialText* TutorialText() const { return mTutorialText.Get(); }
  Game::SubtitleText* Subtitle() const { return mSubtitleText.Get(); }
  Game::StageStart* GetStageStart() const { return mStaageStart.Get(); }
  Engine::Transform* LockonIcon() const { return mLockonIcon.Get(); }
  App::UI::HpGauge* HpGauge() const { return mHpGauge.Get(); }
  Engine::Transform* BulletIconRoot() const { return mBulletIconRoot.Get(); }
  Game::ToGoIcon* GetToGoIcon() const { return mToGoIcon.Get(); }
  Game::BulletIcon* BulletIcon() const { return mBulletIcon.Get(); }
  Game::Stage::Minimap* Minimap() const { return mMinimap.Get(); }
  Game::TopScore* GetTopScore() const { return mTopScore.Get(); }
  App::UI::PressIcon* PressIcon(ButtonType type) const;
  // The settings button's opener (the pause), or null.
  App::Scene::Setting::SettingButton* SettingOpener() const;
  App::UI::TextBase* TargetCountText() const { return mTargetCountText.Get(); }

 protected:
  void LateUpdate() override;
  void OnDestroy() override;

 private:
  App::Scene::Shake* CourseShake(bool is_target) const;
  void RememberShakeBases();

  bool mIsControl = false;
  Engine::Vector2 mUiRootBase;
  Engine::Vector2 mTargetCountBase;
};

// Registers "Scenes/Game", "InGame/vpad" and the HUD marker templates.
void RegisterViewTemplates();
// The world markers "TargetIcon", "EnemyIcon", "LockonIcon" and the
// minimap's "MinimapChip".
void RegisterMarkerTemplates();

}  // namespace Game
