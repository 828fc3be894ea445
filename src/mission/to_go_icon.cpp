/*
 * Points the player to the current goal with a HUD arrow and, for a gate, a dashed trail in the
 * world. Each Tick asks Goal what to aim at from the tube's phase: the tube's cap before and while
 * it is open, the nearest target once it is closed or leads into the core. It then draws or hides
 * the trail, lets an ally announce a goal that has come into range, and turns the arrow. Setup
 * must have run first, since Tick does nothing before it.
 */
#include "mission/to_go_icon.h"

#include <algorithm>
#include <cmath>

#include "core/util.h"
#include "enemies/enemy_base.h"
#include "enemies/enemy_manager.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/trail_renderer.h"
#include "engine/ui/canvas.h"
#include "mission/current_mission.h"
#include "mission/subtitle_text.h"
#include "stage/stage.h"
#include "stage/stage_camera.h"
#include "stage/stage_manager.h"
#include "stage/tube.h"
#include "ui/radio_priority.h"

namespace Game {

namespace {

constexpr Engine::Color kGateColor{1, 0.5f, 0, 1};
constexpr Engine::Color kTargetColor{1, 0.92156863f, 0.015686275f, 1};
constexpr float kGateScale = 2.0f;
// Compared with a squared distance from the screen's centre, in shares of the screen: 0.1 hides
// the arrow within about 0.32 of the centre, and 0.3 below within about 0.55.
constexpr float kGateHideRadius = 0.1f;
constexpr float kTargetHideRadius = 0.3f;
constexpr float kAnnounceRange = 300.0f;
constexpr float kGuideAhead = 15.0f;  // units in front of the ship, clear of the camera's view
// of the lower HUD
constexpr int kGuideSegments = 100;
// Times kGuideSegments this must make 1, or the trail stops short of the goal or runs past it.
constexpr float kGuideStep = 0.01f;
constexpr float kGuideWidth = 1.0f;      // at the goal; it narrows towards the ship
constexpr float kGuideNearWidth = 0.3f;  // share of the width at the ship
// A glowing dashed trail rather than a flat band: bright see-through dashes on a faint line.
constexpr Engine::Color kGuideLit{0.45f, 1.0f, 1.0f, 0.85f};
// GuideLitPoints tells the two colours apart by green above 0.5, so this one has to stay below
// that and kGuideLit above it.
constexpr Engine::Color kGuideDim{0.1f, 0.45f, 1.0f, 0.3f};
constexpr float kGuideLitLength = 0.3f;

}  // namespace

void ToGoIcon::Setup() {
  Stage::Manager* stage = CurrentStage();
  Engine::Transform* player = nullptr;
  if (stage && stage->PlayerObject()) {
    player = stage->PlayerObject()->GetTransform();
  }
  Engine::Camera* camera = nullptr;
  if (stage && stage->Camera()) {
    camera = stage->Camera()->Cam();
  }
  Setup(player, camera, Stage::Tube::Current());
  // Looks up the enemy manager at each call instead of capturing it, so the callback holds no
  // pointer that could outlive it.
  onNearestTarget = [](Engine::Vector3 pos) -> Engine::Transform* {
    EnemyManager* enemies = EnemyManager::Current();
    EnemyBase* target = enemies ? enemies->GetNearestTarget(pos) : nullptr;
    if (!target) {
      return nullptr;
    }
    return target->mIconPos ? target->mIconPos.Get() : target->GetTransform();
  };
}

void ToGoIcon::Setup(Engine::Transform* player, Engine::Camera* camera, Stage::Tube* tube) {
  mPlayer = player;
  mCamera = camera;
  mTube = tube;
  // Forgets the last announced goal, so the same one can be announced again after a new setup.
  mTarget.Reset();
  mIsSetup = true;
}

// Color, scale and hide_radius are written just in the phases handled below, so the caller has to
// initialise what it reads. Null means there is nothing to point at.
Engine::Transform* ToGoIcon::Goal(Engine::Color& color, float& scale, float& hide_radius,
                                  bool& is_gate) const {
  Stage::Tube* tube = mTube.Get();
  is_gate = false;
  if (!tube) {
    return nullptr;
  }
  switch (tube->CurrentPhase()) {
    case Stage::Tube::Phase::Prepen:
    case Stage::Tube::Phase::Opened:
      color = kGateColor;
      scale = kGateScale;
      hide_radius = kGateHideRadius;
      is_gate = true;
      return tube->CapRoot();
    case Stage::Tube::Phase::Closed:
    case Stage::Tube::Phase::IntoCore: {
      color = kTargetColor;
      scale = 1.0f;
      hide_radius = kTargetHideRadius;
      if (!onNearestTarget || !mPlayer) {
        return nullptr;
      }
      return onNearestTarget(mPlayer->Position());
    }
    default:
      return nullptr;
  }
}

void ToGoIcon::LateUpdate() {
  Tick();
}

void ToGoIcon::Tick() {
  if (!mIsSetup) {
    return;
  }
  Engine::Color color;
  float scale = 1.0f;
  float hide_radius = 0.0f;
  bool is_gate = false;
  Engine::Transform* goal = Goal(color, scale, hide_radius, is_gate);
  // No goal or no camera hides arrow and trail together; otherwise the last ones drawn would stay
  // on screen.
  if (!goal || !mCamera) {
    ShowGuide(false);
    Show(false);
    return;
  }
  if (mIconImage) {
    mIconImage->mColor = color;
    mIconImage->GetTransform()->SetLocalScale({scale, scale, 1});
  }
  const Engine::Vector3 goal_pos = goal->Position();
  if (is_gate) {
    DrawGuide(goal_pos);
  } else {
    ShowGuide(false);
  }
  Announce(goal);
  PointAt(goal_pos, hide_radius);
}

bool ToGoIcon::PointAt(Engine::Vector3 goal, float hide_radius) {
  const Engine::Camera* camera = mCamera.Get();
  if (!camera) {
    Show(false);
    return false;
  }
  const Engine::Vector3 screen = camera->WorldToScreenPoint(goal);
  const float width = static_cast<float>(Engine::Screen::width());
  const float height = static_cast<float>(Engine::Screen::height());
  // Keeps the divisions below from dividing by zero when the screen has no size.
  if (width <= 0 || height <= 0) {
    Show(false);
    return false;
  }
  const Engine::Vector2 offset{screen.x / width - 0.5f, screen.y / height - 0.5f};
  // At 1920x1080 a goal at (1728, 540) is 0.4 off centre, squared 0.16: a gate's arrow shows
  // (limit 0.1), a target's is hidden (limit 0.3). A goal behind the camera keeps its arrow
  // wherever it projects.
  if (screen.z > 0 && offset.SqrMagnitude() < hide_radius) {
    Show(false);
    return false;
  }
  Show(true);
  const float half_w = static_cast<float>(Engine::Screen::width() / 2);
  const float half_h = static_cast<float>(Engine::Screen::height() / 2);
  const float angle = std::atan2(screen.y - half_h, screen.x - half_w) * Engine::Mathf::Rad2Deg;
  // atan2 counts from the right, while the unrotated icon stands for up, hence the -90. Behind the
  // camera the projection is mirrored, so half a turn is added: angle 0 gives -90 in front and +90
  // behind.
  mAngle = screen.z >= 0 ? angle - 90.0f : angle + 90.0f;
  if (mIconRoot) {
    mIconRoot->SetLocalEulerAngles({0, 0, mAngle});
  }
  return true;
}

bool ToGoIcon::IsShown() const {
  return mIconRoot && mIconRoot->GetGameObject()->ActiveSelf();
}

float ToGoIcon::Angle() const {
  return mAngle;
}

void ToGoIcon::Show(bool on) {
  if (Engine::Transform* icon = mIconRoot.Get();
      icon && icon->GetGameObject()->ActiveSelf() != on) {
    icon->GetGameObject()->SetActive(on);
  }
}

void ToGoIcon::Announce(Engine::Transform* goal) {
  // mTarget holds just the last announced goal, so going back to an earlier one announces it
  // again.
  if (goal == mTarget.Get() || !mPlayer) {
    return;
  }
  if (Engine::Vector3::Distance(goal->Position(), mPlayer->Position()) > kAnnounceRange) {
    return;
  }
  // Set after the range test, so a distant goal is tried again on later frames, but before the
  // radio conditions: a goal reached while the tube is open or the camera is not controllable is
  // used up without a message.
  mTarget = goal;
  APP_TRACE("ToGoIcon: goal in sight " + goal->GetGameObject()->Name());
  const Stage::Tube* tube = mTube.Get();
  const Stage::Manager* stage = CurrentStage();
  const Stage::Camera* camera = stage ? stage->Camera() : nullptr;
  if ((tube && tube->IsOpened()) || !camera || !camera->IsControlable()) {
    return;
  }
  if (tube && tube->IsCore()) {
    SubtitleText::TalkAlly("core_insight", static_cast<int>(App::UI::RadioPriority::Middle));
  } else {
    SubtitleText::TalkAlly("target_insight", static_cast<int>(App::UI::RadioPriority::Low));
  }
}

Engine::Vector3 ToGoIcon::GuidePoint(Engine::Vector3 from, Engine::Vector3 to, float t) {
  // Slerp turns the direction seen from the world origin, so the trail bends around the origin
  // instead of running straight.
  return Engine::Vector3::Slerp(from, to, t);
}

float ToGoIcon::GuideWidth(float t) {
  // Gives 0.3 at the ship, 0.65 halfway and 1.0 at the goal.
  return kGuideWidth * (kGuideNearWidth + (1.0f - kGuideNearWidth) * std::clamp(t, 0.0f, 1.0f));
}

bool ToGoIcon::GuideLit(float time, float t) {
  // Raising time by 0.1 moves the pattern 0.2 along t, so dashes run from the ship to the goal
  // twice a second. fmod keeps the sign: time 0 and t 0.9 give -0.9, which must become 0.1, as a
  // negative phase would always pass as lit.
  float phase = std::fmod(2.0f * time - t, 1.0f);
  if (phase < 0) {
    phase += 1.0f;
  }
  return phase <= kGuideLitLength;
}

void ToGoIcon::DrawGuide(Engine::Vector3 goal) {
  if (!mPlayer) {
    return;
  }
  EnsureGuide();
  const Engine::Vector3 from = mPlayer->Position() + mPlayer->Forward() * kGuideAhead;
  const float now = Engine::Time::time();

  // The segments split into runs of the same light; one line per run.
  size_t run = 0;
  // There is no increment here because the inner loop moves k on by at least one. The trail spans
  // one period, so it has at most three runs: at time 0 it is lit, dim, then lit again towards the
  // goal.
  for (int k = 0; k < kGuideSegments && run < mGuide.size();) {
    const bool lit = GuideLit(now, k * kGuideStep);
    Engine::LineRenderer* line = mGuide[run++].Get();
    line->mStartColor = line->mEndColor = lit ? kGuideLit : kGuideDim;
    line->mStartWidth = GuideWidth(k * kGuideStep);
    line->mPositions.clear();
    line->mPositions.push_back(GuidePoint(from, goal, k * kGuideStep));
    while (k < kGuideSegments && GuideLit(now, k * kGuideStep) == lit) {
      ++k;
      // Adds the point just past the segment too. The next run starts at that same k, so
      // neighbouring lines meet without a gap.
      line->mPositions.push_back(GuidePoint(from, goal, k * kGuideStep));
    }
    line->mEndWidth = GuideWidth(k * kGuideStep);
    if (!line->Enabled()) {
      line->SetEnabled(true);
    }
  }
  // The number of runs changes from frame to frame, so lines left over from the last one are
  // switched off.
  for (; run < mGuide.size(); ++run) {
    if (mGuide[run]->Enabled()) {
      mGuide[run]->SetEnabled(false);
    }
  }
}

void ToGoIcon::EnsureGuide() {
  if (mGuideObject) {
    return;
  }
  // World space, outside the HUD canvas.
  Engine::GameObject* go = Engine::GameObject::Create("ToGoGuide");
  mGuideObject = go;
  for (auto& slot : mGuide) {
    auto* line = go->AddComponent<Engine::LineRenderer>();
    line->mUseWorldSpace = true;
    line->mStartWidth = line->mEndWidth = kGuideWidth;
    line->SetEnabled(false);
    slot = line;
  }
}

void ToGoIcon::ShowGuide(bool on) {
  for (auto& line : mGuide) {
    if (line && line->Enabled() != on) {
      line->SetEnabled(on);
    }
  }
}

bool ToGoIcon::IsGuideShown() const {
  // DrawGuide fills the lines from slot 0, so the first one answers for the whole trail.
  return mGuide[0] && mGuide[0]->Enabled();
}

int ToGoIcon::GuideLitPoints() const {
  int count = 0;
  for (const auto& line : mGuide) {
    if (line && line->Enabled() && line->mStartColor.g > 0.5f) {
      // A line of n points has n - 1 segments, so the sum is the number of lit segments, around 30
      // of 100.
      count += static_cast<int>(line->mPositions.size()) - 1;
    }
  }
  return count;
}

void ToGoIcon::OnDestroy() {
  // The trail's object was created on its own rather than under this one, so it has to be
  // destroyed explicitly.
  if (mGuideObject) {
    Engine::Destroy(mGuideObject.Get());
  }
}

}  // namespace Game
