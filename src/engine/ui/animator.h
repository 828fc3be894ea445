#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace Engine {

class Transform;
class Graphic;
class CanvasGroup;

enum class Ease {
  Linear,
  InQuad,
  OutQuad,
  InOutQuad,
  InCubic,
  OutCubic,
  InOutCubic,
  InBack,
  OutBack,
  OutElastic,
  OutBounce,
  InSine,
  OutSine,
  InOutSine
};

// `t` in [0, 1] eased; the ends map to 0 and 1.
float Evaluate(Ease ease, float t);

enum class TweenProperty {
  LocalPosition,  // a RectTransform moves through its anchored position
  LocalScale,
  RotationZ,  // degrees
  GraphicColor,
  GraphicAlpha,
  CanvasGroupAlpha
};

// One property animated over part of a state. Values are packed in a
// Vector4 (x, y, z for vectors and colours' r, g, b; x for scalars; w for
// a colour's alpha). A null target means the animator's own object (its
// Transform, Graphic or CanvasGroup). With `from_current` the start value
// is read when the state is entered.
struct Tween {
  TweenProperty property = TweenProperty::LocalPosition;
  Ref<Component> target;
  Vector4 from;
  Vector4 to;
  float start = 0;     // seconds into the state
  float duration = 0;  // seconds; 0 jumps at `start`
  Ease ease = Ease::Linear;
  bool from_current = false;
  // Set by the builders for a non-null target: a destroyed target then
  // stops the tween instead of falling back to the animator's object.
  bool explicit_target = false;

  static Tween LocalPosition(Transform* target, Vector3 from, Vector3 to, float start,
                             float duration, Ease ease = Ease::OutCubic);
  static Tween LocalScale(Transform* target, Vector3 from, Vector3 to, float start, float duration,
                          Ease ease = Ease::OutBack);
  static Tween RotationZ(Transform* target, float from, float to, float start, float duration,
                         Ease ease = Ease::OutCubic);
  static Tween GraphicColor(Graphic* target, Color from, Color to, float start, float duration,
                            Ease ease = Ease::Linear);
  static Tween GraphicAlpha(Graphic* target, float from, float to, float start, float duration,
                            Ease ease = Ease::Linear);
  static Tween GroupAlpha(CanvasGroup* target, float from, float to, float start, float duration,
                          Ease ease = Ease::Linear);
  // Starts from wherever the property is when the state begins.
  Tween& FromCurrent() {
    from_current = true;
    return *this;
  }
};

// A named state: tweens and keyed events over `duration` seconds. When it
// completes it loops, moves on to `next`, or holds its last pose.
struct AnimatorState {
  std::string name;
  float duration = 0;
  std::vector<Tween> tweens;
  struct KeyEvent {
    float time;
    int id;
  };
  std::vector<KeyEvent> events;
  bool loop = false;
  std::string next;
};

// A small state player for UI motion: states are built in code,
// `SetTrigger(name)` jumps to the state the trigger names (a state of the
// same name unless mapped with AddTrigger) and restarts it. `onStateEnd`
// reports each completed (non-looping) state once; `onEvent` fires keyed
// events as their time passes. Runs on unscaled time unless
// `mUseUnscaledTime` is false.
class Animator : public Behaviour {
 public:
  bool mUseUnscaledTime = true;
  std::string mDefaultState;  // played on Start when nothing else was
  std::function<void(const std::string&)> onStateEnd;
  std::function<void(int)> onEvent;

  AnimatorState& AddState(std::string name, float duration);
  AnimatorState* FindState(std::string_view name);
  void AddTrigger(std::string trigger, std::string state);

  // False (with a warning) for an unknown trigger.
  bool SetTrigger(std::string_view trigger);
  bool Play(std::string_view state);
  void Stop();

  const std::string& CurrentState() const { return mCurrent; }
  bool IsPlaying() const { return mPlaying; }
  bool IsInState(std::string_view name) const { return mCurrent == name; }
  // True once the named state ran to its end (until another state starts).
  bool HasFinished(std::string_view name) const { return mFinished && mCurrent == name; }
  float StateTime() const { return mTime; }
  // Applies the current state at its current time (for a pose without a frame step).
  void Sample();

 protected:
  void Start() override;
  void Update() override;

 private:
  struct Trigger {
    std::string trigger;
    std::string state;
  };
  void Enter(AnimatorState& state);
  void Advance(float dt);
  void Apply(AnimatorState& state, float time);
  // Fires events with time in (from, to], or [from, to] when `inclusive`.
  void FireEvents(AnimatorState& state, float from, float to, bool inclusive);
  void Complete(AnimatorState& state);
  Component* Resolve(const Tween& tween) const;
  Vector4 Read(const Tween& tween) const;
  void Write(const Tween& tween, Vector4 value);

  std::vector<std::unique_ptr<AnimatorState>> mStates;
  std::vector<Trigger> mTriggers;
  std::vector<Vector4> mStartValues;  // per tween of the current state
  std::vector<bool> mLeads;           // the tween starts its target's property first
  std::string mCurrent;
  float mTime = 0;
  bool mPlaying = false;
  bool mFinished = false;
};

}  // namespace Engine
