/*
 * Turns touch drags and arrow presses into a smoothed stick position, read through Vec. Each Tick
 * shows or hides the graphics, moves mStickPos toward mStickPosTarget, reads the input for the
 * next target and last places the knob and the wheel. Arrow presses arrive through OnArrow and
 * wait in mArrowVec until UpdateInput adds them to the drag.
 */
#include "input/vpad.h"

#include "debug/command.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/math/quaternion.h"
#include "engine/ui/rect_transform.h"
#include "input/touch.h"
#include "resources/loader.h"
#include "ui/press_icon.h"

namespace App {

namespace {

// Set by the debug command "HideVPad": the stick graphics stay hidden.
bool gHideVPad = false;

// Indexed by VPad::Arrow, so the order must stay left, right, up, down.
constexpr Engine::Vector2 kArrowDirs[] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};

// Acts only on a change, so UpdateGraphics can call it every frame; an empty reference is ignored.
void SetActive(const Engine::Ref<Engine::GameObject>& go, bool on) {
  if (Engine::GameObject* object = go.Get(); object && object->ActiveSelf() != on) {
    object->SetActive(on);
  }
}

}  // namespace

VPad* VPad::Create(Engine::Transform* root) {
  if (!root) {
    return nullptr;
  }
  Engine::GameObject* go = Loader::Manager::Instantiate(kAddress, root, root->Position());
  return go ? go->GetComponent<VPad>() : nullptr;
}

void VPad::RegisterCommands() {
  Command::AddCmd(
      kHideVPad, [](const Command::Value& v) { gHideVPad = v.GetBool(""); }, false, true,
      "#debug_help_hidevpad");
}

void VPad::Awake() {
  for (int i = 0; i < 4; ++i) {
    if (UI::PressIcon* icon = mArrows[i].Get()) {
      const Arrow arrow = static_cast<Arrow>(i);
      // The arrow is captured by value because the callback outlives this loop.
      icon->Setup([this, arrow](bool pressed) { OnArrow(arrow, pressed); });
    }
  }
  if (mStick) {
    SetActive(Engine::Ref<Engine::GameObject>(mStick->GetGameObject()), !mIsHandle);
  }
  if (mHandle) {
    SetActive(Engine::Ref<Engine::GameObject>(mHandle->GetGameObject()), mIsHandle);
  }
  SetActive(mHandleAssistActive, false);
  ShowArrow(false);
}

void VPad::OnArrow(Arrow arrow, bool pressed) {
  mArrowVec = pressed ? kArrowDirs[static_cast<int>(arrow)] : Engine::Vector2::Zero();
}

Engine::Vector3 VPad::Vec() {
  mVec = mXZ ? Engine::Vector3{mStickPos.x, 0, mStickPos.y}
             : Engine::Vector3{mStickPos.x, mStickPos.y, 0};
  return mVec;
}

bool VPad::IsTouching() const {
  return mTouch && mTouch->IsTouching();
}

void VPad::SetVisible(bool on) {
  SetActive(mVisibleRoot, on);
}

bool VPad::IsVisible() const {
  return mVisibleRoot && mVisibleRoot->ActiveInHierarchy();
}

void VPad::ShowArrow(bool on) {
  mIsControlArrow = on;
  SetActive(mArrowActive, on);
  SetActive(mImageRoot, !on);
}

void VPad::ShowHandleAssist(bool on, float rad) {
  SetActive(mHandleAssistActive, on);
  if (Engine::GameObject* assist = mHandleAssistActive.Get()) {
    const float degrees = -static_cast<float>(static_cast<int>(rad * 90.0f));
    assist->GetTransform()->SetLocalEulerAngles({0, 0, degrees});
  }
}

void VPad::Update() {
  Tick();
}

void VPad::Tick() {
  UpdateGraphics();
  if (mIsIdentityAngle) {
    GetTransform()->SetRotation(Engine::Quaternion::Identity());
  }
  // With Sensitivity 0.5 a quarter of the gap closes per call; with 1 the stick lands on the
  // target at once. This runs before UpdateInput, so a moving drag reaches the stick one call
  // later.
  mStickPos += (mStickPosTarget - mStickPos) * (Sensitivity * Sensitivity);
  UpdateInput();
  PlaceStick();
}

void VPad::UpdateGraphics() {
  // Either hide switch beats mAlwaysShow; without mAlwaysShow the graphics need a touch.
  bool show = !(mAlwaysHide || gHideVPad || (!mAlwaysShow && !IsTouching()));
  if (show && !mIsHandle) {
    show = !mIsControlArrow;
  }
  SetActive(mImageRoot, show);
}

void VPad::UpdateInput() {
  Input::Touch* touch = mTouch.Get();
  if (mIsControlArrow) {
    Engine::Vector2 t = (touch ? touch->DragVec() : Engine::Vector2::Zero()) + mArrowVec;
    // Drag and arrow add up, so the sum is brought back to the unit disc: (1, 0) plus (0, 1)
    // becomes about (0.71, 0.71).
    if (t.SqrMagnitude() > 1.0f) {
      t = t.Normalized();
    }
    mStickPosTarget = t;
    // Below a length of 0.1 the stick drops to the centre without smoothing.
    if (t.SqrMagnitude() < 0.1f * 0.1f) {
      mStickPos = Engine::Vector2::Zero();
    }
    return;
  }
  if (touch && touch->IsTouching() && touch->IsMoving()) {
    mStickPosTarget = touch->DragVec();
    return;
  }
  if (touch && touch->IsTouching()) {
    // A finger held still keeps pushing the stick from where it is. Position and target are set
    // alike, which leaves the next smoothing step nothing to do.
    Engine::Vector2 p = mStickPos + touch->DragVec() * (Sensitivity * mDragSensitivity);
    if (p.SqrMagnitude() > 1.0f) {
      p = p.Normalized();
    }
    mStickPos = mStickPosTarget = p;
    return;
  }
  // Without a touch the stick centres at once, not gradually.
  mStickPos = mStickPosTarget = Engine::Vector2::Zero();
}

void VPad::PlaceStick() {
  if (Engine::Transform* stick = mStick.Get()) {
    const Engine::Vector3 local{mStickPos.x, mStickPos.y, 0};
    if (auto* rect = dynamic_cast<Engine::RectTransform*>(stick)) {
      rect->SetLayoutLocalPosition(local);
    } else {
      stick->SetLocalPosition(local);
    }
  }
  if (Engine::Transform* handle = mHandle.Get()) {
    handle->SetLocalEulerAngles({0, 0, mStickPos.x * -90.0f});
  }
}

}  // namespace App
