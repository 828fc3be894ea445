/*
 * Plays named states made of eased tweens and timed events. Enter records each tween's start
 * value, applies the pose at time 0 and fires the events due there; Update then feeds Advance,
 * which moves the clock, fires events, writes the pose and loops or completes the state. Apply
 * turns time into values through Evaluate, while Resolve finds the component that Read and Write
 * act on. Handlers run in the middle of these steps and may call back into the animator, so names,
 * events and handlers are copied before they are used.
 */
#include "engine/ui/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace Engine {

// Input outside 0 to 1 is clamped, but the result may leave that range: the Back and Elastic
// curves overshoot, and OutBack gives about 1.088 at 0.5.
float Evaluate(Ease ease, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  constexpr float kBack = 1.70158f;
  switch (ease) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic:
      return 1 - std::pow(1 - t, 3.0f);
    case Ease::InOutCubic:
      return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
    case Ease::InBack:
      return (kBack + 1) * t * t * t - kBack * t * t;
    case Ease::OutBack: {
      const float u = t - 1;
      return 1 + (kBack + 1) * u * u * u + kBack * u * u;
    }
    case Ease::OutElastic:
      // The formula misses the end slightly, giving about 1.0005 at 1, so the ends are returned as
      // they are.
      if (t <= 0 || t >= 1) {
        return t;
      }
      return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * Mathf::PI / 3)) + 1;
    case Ease::OutBounce: {
      // Four parabola pieces; the later three shift t to their own lowest point. At 0.5 the second
      // applies: t becomes about -0.045, and 7.5625 * t * t + 0.75 gives about 0.766.
      constexpr float n = 7.5625f, d = 2.75f;
      if (t < 1 / d) {
        return n * t * t;
      }
      if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
      }
      if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
      }
      t -= 2.625f / d;
      return n * t * t + 0.984375f;
    }
    case Ease::InSine:
      return 1 - std::cos(t * Mathf::PI / 2);
    case Ease::OutSine:
      return std::sin(t * Mathf::PI / 2);
    case Ease::InOutSine:
      return -(std::cos(Mathf::PI * t) - 1) / 2;
  }
  return t;
}

namespace {

Tween Make(TweenProperty property, Component* target, Vector4 from, Vector4 to, float start,
           float duration, Ease ease) {
  Tween t;
  t.property = property;
  t.target = target;
  t.explicit_target = target != nullptr;
  t.from = from;
  t.to = to;
  t.start = start;
  t.duration = duration;
  t.ease = ease;
  return t;
}

Vector4 Pack(Color c) {
  return {c.r, c.g, c.b, c.a};
}

}  // namespace

Tween Tween::LocalPosition(Transform* target, Vector3 from, Vector3 to, float start, float duration,
                           Ease ease) {
  return Make(TweenProperty::LocalPosition, target, {from, 0}, {to, 0}, start, duration, ease);
}

Tween Tween::LocalScale(Transform* target, Vector3 from, Vector3 to, float start, float duration,
                        Ease ease) {
  return Make(TweenProperty::LocalScale, target, {from, 0}, {to, 0}, start, duration, ease);
}

Tween Tween::RotationZ(Transform* target, float from, float to, float start, float duration,
                       Ease ease) {
  return Make(TweenProperty::RotationZ, target, {from, 0, 0, 0}, {to, 0, 0, 0}, start, duration,
              ease);
}

Tween Tween::GraphicColor(Graphic* target, Color from, Color to, float start, float duration,
                          Ease ease) {
  return Make(TweenProperty::GraphicColor, target, Pack(from), Pack(to), start, duration, ease);
}

Tween Tween::GraphicAlpha(Graphic* target, float from, float to, float start, float duration,
                          Ease ease) {
  return Make(TweenProperty::GraphicAlpha, target, {from, 0, 0, 0}, {to, 0, 0, 0}, start, duration,
              ease);
}

Tween Tween::GroupAlpha(CanvasGroup* target, float from, float to, float start, float duration,
                        Ease ease) {
  return Make(TweenProperty::CanvasGroupAlpha, target, {from, 0, 0, 0}, {to, 0, 0, 0}, start,
              duration, ease);
}

// A known name resets that state in place, so pointers to it stay valid while its tweens and
// events are dropped. States are held by unique_ptr, so a returned reference also survives later
// additions.
AnimatorState& Animator::AddState(std::string name, float duration) {
  if (AnimatorState* existing = FindState(name)) {
    *existing = AnimatorState{};
    existing->name = std::move(name);
    existing->duration = std::max(0.0f, duration);
    return *existing;
  }
  auto state = std::make_unique<AnimatorState>();
  state->name = std::move(name);
  state->duration = std::max(0.0f, duration);
  mStates.push_back(std::move(state));
  return *mStates.back();
}

AnimatorState* Animator::FindState(std::string_view name) {
  for (auto& s : mStates) {
    if (s->name == name) {
      return s.get();
    }
  }
  return nullptr;
}

// Mapping a trigger again replaces its state. The state need not exist yet; SetTrigger looks it up
// on use.
void Animator::AddTrigger(std::string trigger, std::string state) {
  for (Trigger& t : mTriggers) {
    if (t.trigger == trigger) {
      t.state = std::move(state);
      return;
    }
  }
  mTriggers.push_back({std::move(trigger), std::move(state)});
}

bool Animator::SetTrigger(std::string_view trigger) {
  std::string_view state = trigger;
  for (const Trigger& t : mTriggers) {
    if (t.trigger == trigger) {
      state = t.state;
      break;
    }
  }
  if (!FindState(state)) {
    Log::Warning("animator on " + GetGameObject()->Name() + " has no state for trigger " +
                 std::string(trigger));
    return false;
  }
  return Play(state);
}

bool Animator::Play(std::string_view name) {
  AnimatorState* state = FindState(name);
  if (!state) {
    return false;
  }
  Enter(*state);
  return true;
}

// Freezes the pose. State name and time are kept, so Sample still works, but Play restarts from 0.
void Animator::Stop() {
  mPlaying = false;
}

void Animator::Enter(AnimatorState& state) {
  mCurrent = state.name;
  mTime = 0;
  mPlaying = true;
  mFinished = false;
  const size_t n = state.tweens.size();
  mStartValues.assign(n, {});
  mLeads.assign(n, true);
  for (size_t i = 0; i < n; ++i) {
    const Tween& t = state.tweens[i];
    // Start values are read before Apply writes anything, so FromCurrent sees the pose as it was
    // on entry.
    mStartValues[i] = t.from_current ? Read(t) : t.from;
    // A tween leads when no earlier-starting tween drives the same property.
    for (size_t j = 0; j < n; ++j) {
      const Tween& o = state.tweens[j];
      // Equal start times go to the lower index, so exactly one tween leads per property and
      // target. With fades of one graphic starting at 0 and 0.5, only the first writes during the
      // first half second.
      if (j != i && o.property == t.property && Resolve(o) == Resolve(t) &&
          (o.start < t.start || (o.start == t.start && j < i))) {
        mLeads[i] = false;
        break;
      }
    }
  }
  Apply(state, 0);
  FireEvents(state, 0, 0, true);
}

void Animator::Start() {
  if (!mPlaying && mCurrent.empty() && !mDefaultState.empty()) {
    Play(mDefaultState);
  }
}

void Animator::Update() {
  Advance(mUseUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime());
}

void Animator::Sample() {
  if (AnimatorState* state = FindState(mCurrent)) {
    Apply(*state, mTime);
  }
}

void Animator::Advance(float dt) {
  AnimatorState* state = mPlaying ? FindState(mCurrent) : nullptr;
  // The negated test also rejects a NaN step, which would otherwise spoil `mTime`.
  if (!state || !(dt >= 0)) {
    return;
  }
  const float previous = mTime;
  mTime += dt;
  if (mTime < state->duration) {
    FireEvents(*state, previous, mTime, false);
    Apply(*state, mTime);
    return;
  }
  // Ends at `duration`, not at `mTime`, so events keyed past the end do not fire.
  FireEvents(*state, previous, state->duration, false);
  if (!mPlaying || mCurrent != state->name) {
    return;  // an event handler switched states
  }
  // A looping state of zero length completes instead, since fmod by zero gives NaN.
  if (state->loop && state->duration > 0) {
    // With length 1, a step of 0.3 from 0.9 fires events in (0.9, 1], wraps to 0.2 and fires those
    // in [0, 0.2].
    mTime = std::fmod(mTime, state->duration);
    FireEvents(*state, 0, mTime, true);
    Apply(*state, mTime);
    return;
  }
  mTime = state->duration;
  Apply(*state, mTime);
  Complete(*state);
}

void Animator::Complete(AnimatorState& state) {
  // Flags are set before the handler runs, so it sees a finished state and a Play call of its own
  // is not overwritten. Such a call also makes the test below skip `next`.
  mPlaying = false;
  mFinished = true;
  const std::string name = state.name;
  const std::string next = state.next;
  if (onStateEnd) {
    const auto handler = onStateEnd;
    handler(name);
  }
  if (!next.empty() && mCurrent == name && !mPlaying) {
    Play(next);
  }
}

void Animator::FireEvents(AnimatorState& state, float from, float to, bool inclusive) {
  if (!onEvent) {
    return;
  }
  // Copies: a handler may change the state's events or switch states.
  const auto events = state.events;
  const std::string name = state.name;
  for (const auto& e : events) {
    // The open start keeps an event at exactly the previous time from firing again in the next
    // step; entering and looping use the closed form so that events at 0 fire.
    const bool due = inclusive ? (e.time >= from && e.time <= to) : (e.time > from && e.time <= to);
    if (due) {
      const auto handler = onEvent;
      handler(e.id);
      if (mCurrent != name || !mPlaying) {
        return;
      }
    }
  }
}

void Animator::Apply(AnimatorState& state, float time) {
  // The second bound covers tweens added to the state after Enter, which have no start value
  // recorded yet.
  for (size_t i = 0; i < state.tweens.size() && i < mStartValues.size(); ++i) {
    const Tween& t = state.tweens[i];
    if (time < t.start && !mLeads[i]) {
      continue;
    }
    // Starting at 0.5 for 1 second, time 0.75 gives u = 0.25; InQuad makes k 0.0625, so 10 to 20
    // yields 10.625.
    float u = t.duration > 0 ? (time - t.start) / t.duration : (time >= t.start ? 1.0f : 0.0f);
    u = std::clamp(u, 0.0f, 1.0f);
    const float k = u <= 0 ? 0 : (u >= 1 ? 1 : Evaluate(t.ease, u));
    const Vector4 from = mStartValues[i];
    // Once two tweens on one property have started, both write and the later in the list wins, so
    // list them by start time.
    Write(t, from + (t.to - from) * k);
  }
}

// An explicit target that is gone gives null; Read then falls back to `from` and Write does
// nothing.
Component* Animator::Resolve(const Tween& tween) const {
  if (tween.target) {
    return tween.target.Get();
  }
  if (tween.explicit_target) {
    return nullptr;
  }
  switch (tween.property) {
    case TweenProperty::LocalPosition:
    case TweenProperty::LocalScale:
    case TweenProperty::RotationZ:
      return GetTransform();
    case TweenProperty::GraphicColor:
    case TweenProperty::GraphicAlpha:
      return GetComponent<Graphic>();
    case TweenProperty::CanvasGroupAlpha:
      return GetComponent<CanvasGroup>();
  }
  return nullptr;
}

Vector4 Animator::Read(const Tween& tween) const {
  Component* c = Resolve(tween);
  auto* t = dynamic_cast<Transform*>(c);
  auto* g = dynamic_cast<Graphic*>(c);
  auto* group = dynamic_cast<CanvasGroup*>(c);
  switch (tween.property) {
    case TweenProperty::LocalPosition:
      // Must match the position that Write sets, or a tween from the current position would jump
      // at its start.
      if (auto* rt = dynamic_cast<RectTransform*>(c)) {
        return {rt->LayoutPosition(), 0};
      }
      return t ? Vector4{t->LocalPosition(), 0} : tween.from;
    case TweenProperty::LocalScale:
      return t ? Vector4{t->LocalScale(), 0} : tween.from;
    case TweenProperty::RotationZ: {
      if (!t) {
        return tween.from;
      }
      float z = t->LocalEulerAngles().z;
      // Angles above 180 become negative, so 350 reads as -10 and a tween to 0 turns 10 degrees
      // instead of 350.
      return {z > 180 ? z - 360 : z, 0, 0, 0};
    }
    case TweenProperty::GraphicColor:
      return g ? Pack(g->mColor) : tween.from;
    case TweenProperty::GraphicAlpha:
      return g ? Vector4{g->mColor.a, 0, 0, 0} : tween.from;
    case TweenProperty::CanvasGroupAlpha:
      return group ? Vector4{group->mAlpha, 0, 0, 0} : tween.from;
  }
  return tween.from;
}

void Animator::Write(const Tween& tween, Vector4 v) {
  Component* c = Resolve(tween);
  auto* t = dynamic_cast<Transform*>(c);
  auto* g = dynamic_cast<Graphic*>(c);
  auto* group = dynamic_cast<CanvasGroup*>(c);
  switch (tween.property) {
    case TweenProperty::LocalPosition:
      if (auto* rt = dynamic_cast<RectTransform*>(c)) {
        rt->SetLayoutLocalPosition(v.ToVector3());
      } else if (t) {
        t->SetLocalPosition(v.ToVector3());
      }
      break;
    case TweenProperty::LocalScale:
      if (t) {
        t->SetLocalScale(v.ToVector3());
      }
      break;
    case TweenProperty::RotationZ:
      if (t) {
        Vector3 e = t->LocalEulerAngles();
        t->SetLocalEulerAngles({e.x, e.y, v.x});
      }
      break;
    case TweenProperty::GraphicColor:
      if (g) {
        g->mColor = {v.x, v.y, v.z, v.w};
      }
      break;
    case TweenProperty::GraphicAlpha:
      if (g) {
        g->mColor.a = v.x;
      }
      break;
    case TweenProperty::CanvasGroupAlpha:
      if (group) {
        group->mAlpha = v.x;
      }
      break;
  }
}

}  // namespace Engine
