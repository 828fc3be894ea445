#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "resources/pool.h"
#include "resources/sound.h"

namespace Engine {
class Animator;
class Camera;
class GameObject;
class Transform;
}  // namespace Engine

namespace App::UI {

class ButtonBase;
class TextBase;

// The user's tutorial switch, saved as "IsTutorial" (on by default).
class TutorialToggle {
 public:
  static constexpr const char* kSaveKey = "IsTutorial";

  // True without a save store.
  static bool IsOn();
  static void SetIsOn(bool on);
};

// A message balloon with an optional arrow, a voice and a release rule.
// Messages queue: a new one hides the shown one at once and appears when
// that one has been released. Timing is on real time, so a message's own
// time scale does not stretch it.
class TutorialText : public Engine::Behaviour {
 public:
  enum class ReleaseType : int {
    Time = 0,
    Tap = 1,
    Action = 2,
    MoveUp = 3,
    MoveDown = 4,
    Distance = 5
  };

  static constexpr const char* kPrefab = "InGame/TutorialText";

  struct Arg {
    std::string prefab = kPrefab;  // widget template used by Create
    Engine::Ref<Engine::Transform> ui_root;
    Engine::Ref<Engine::Transform> root;   // world object the balloon follows
    Engine::Ref<Engine::Camera> root_cam;  // null: the main camera
    bool is_move_parent_to_root = false;   // the balloon moves under `root` while shown
    std::string text;                      // text or "#" key; also the identity for repeat limits
    float delay = 0;                       // real seconds before showing
    float time_scale = 1;
    bool is_play_anim = true;
    std::function<void()> on_release;
    std::function<bool()> is_in_game;  // when set and false at show time, dropped
    ReleaseType release_type = ReleaseType::Time;
    float release_time = 3;  // real seconds; <= 0 = no timeout
    Engine::Ref<Engine::Transform> distance_root_a;
    Engine::Ref<Engine::Transform> distance_root_b;
    float distance = 0;
    Engine::Ref<Engine::Transform> arrow_t;  // no arrow when null
    bool is_arrow_world = false;             // arrow_t is a world object, placed on screen
    bool is_arrow_up = false;                // the arrow is turned to point up at arrow_t
    bool is_skipable = true;                 // suppressed when the switch is off
    float repeat_interval = 0;               // game seconds between showings
    int repeat_count = 0;                    // showings per app run
    Sound::Manager::Type voice_channel = Sound::Manager::Type::Se;
    std::string voice_key;
    int voice_priority = -1;
  };

  Engine::Ref<Engine::GameObject> mRoot;     // shown while a message is up
  Engine::Ref<Engine::Transform> mTextRoot;  // the balloon; a child of mRoot
  Engine::Ref<TextBase> mText;
  Engine::Ref<ButtonBase> mMask;                     // tap catcher; may be absent
  Engine::Ref<Engine::Transform> mArrowRoot;         // may be absent
  Engine::Ref<Engine::Transform> mActionButtonRoot;  // the arrow's target for Action hints
  Engine::Ref<Engine::Animator> mAnimator;           // "entry", "out"; may be absent

  // A pooled widget from arg.prefab under arg.ui_root, showing `arg`; it returns to its pool
  // on release. Null when the template cannot be made.
  static TutorialText* Create(Arg arg);

  // Shows `arg` when the rules allow it (see the source for the order).
  Engine::Task<> Setup(Arg arg);
  Engine::Task<> Release();
  void UpdateArrow();
  // Action, MoveUp and MoveDown hints: the arrow on the action buttons (turned, pushed out
  // along its own axis) or above or below arrow_t.
  void PlaceMoveArrow();
  bool IsBusy() const { return mIsBusy; }
  const Arg& CurrentArg() const { return mArg; }

  // Forgets every repeat limit (the maps otherwise live for the app run).
  static void ClearRepeats();

 protected:
  void LateUpdate() override;  // follows arg.root while busy

 private:
  // Whether the repeat rules let `arg` show now; records the showing.
  static bool PassRepeat(const Arg& arg);
  void Show();
  Engine::Task<> WaitRelease(int serial);
  void RestoreTimeScale() const;

  Engine::Camera* PlacementCamera() const;
  Engine::Vector3 ArrowPointOn(const Engine::Transform* target) const;
  void MoveArrowLocal(Engine::Vector3 local);

  Arg mArg;
  App::Pool::PoolInstance mPool;
  bool mIsBusy = false;
  int mSerial = 0;  // showing count; a stale release wait ends itself

  static std::map<std::string, float> mRepeatInterval;
  static std::map<std::string, int> mRepeatCount;
};

}  // namespace App::UI
