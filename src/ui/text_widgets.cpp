/*
 * These widgets write text through TextBase, which resolves keys first, or drive a fill image.
 * Rolling numbers and gauges advance in Update, while blinking, popups and banners wait in
 * coroutines. Popups and banners number their waits, so one that has been overtaken ends without
 * hiding newer content. Popups and gauges made by their Create functions remember their pool, and
 * releasing them goes back through it.
 */
#include "ui/text_widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "resources/text_manager.h"
#include "ui/widget_sound.h"

namespace App::UI {

namespace {

std::string ColorHex(Engine::Color c) {
  const Engine::Color32 c32 = c.ToRGBA8();
  // Room for six hex digits and the terminator; alpha is left out.
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", c32.r, c32.g, c32.b);
  return buffer;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again. `from` must not be empty, since an empty match would be found forever.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

Engine::TimeKind Clock(bool unscaled) {
  return unscaled ? Engine::TimeKind::Unscaled : Engine::TimeKind::Scaled;
}

}  // namespace

// ---- TextBase --------------------------------------------------------------

std::string TextBase::Resolve(const std::string& text) {
  auto* hub = Manager::Instance();
  if (!hub || !hub->Text()) {
    return text;
  }
  return hub->Text()->Display(text);
}

void TextBase::Awake() {
  if (!mText) {
    mText = GetGameObject()->GetComponent<Engine::Text>();
  }
  if (!mText) {
    return;
  }
  Setup(mKey.empty() ? mText->mText : "#" + mKey);
}

void TextBase::Setup(const std::string& text) {
  if (!mText) {
    return;
  }
  std::string shown = Resolve(text);
  if (mText->mText != shown) {
    mText->mText = std::move(shown);
  }
}

void TextBase::Setup(const std::string& text, const std::vector<std::string>& args) {
  if (!mText) {
    return;
  }
  // The key is resolved first, because the placeholders are in the looked-up text and not in the
  // key.
  std::string shown = Text::Manager::Replace(Resolve(text), args);
  if (mText->mText != shown) {
    mText->mText = std::move(shown);
  }
}

void TextBase::Format(const std::vector<std::string>& args) {
  if (mText) {
    // Works on the text now displayed, so placeholders filled by an earlier call are gone and
    // cannot be filled again with new values.
    Setup(mText->mText, args);
  }
}

const std::string& TextBase::Text() const {
  static const std::string kEmpty;
  return mText ? mText->mText : kEmpty;
}

void TextBase::SetColor(Engine::Color color) {
  if (mText) {
    mText->mColor = color;
  }
}

void TextAppVersion::Awake() {
  // The base call must come first: it puts the resolved text in the label, and Format then fills
  // in its placeholder.
  TextBase::Awake();
  Format({Engine::Application::version()});
}

// ---- TextBlink -------------------------------------------------------------

void TextBlink::Setup(const std::string& text, const std::vector<std::string>& args) {
  if (!mText) {
    return;
  }
  mText->Setup(text, args);
  // Kept after keys and arguments are resolved but with the blink tags still in place. Each colour
  // change is built from this copy, because the displayed text no longer has the tags.
  mOrgText = mText->Text();
  ShowColor(0);
}

std::string TextBlink::Colored(int index) const {
  const Engine::Color color = mColors[std::clamp(index, 0, 1)];
  // With white as the colour, "<blink>Hi</blink>" becomes "<color=#FFFFFF>Hi</color>".
  std::string s = ReplaceAll(mOrgText, "<blink>", "<color=#" + ColorHex(color) + ">");
  return ReplaceAll(std::move(s), "</blink>", "</color>");
}

void TextBlink::ShowColor(int index) {
  if (mText && mText->mText) {
    // Written straight to the graphic, since the text has already been resolved.
    mText->mText->mText = Colored(index);
  }
}

Engine::Task<> TextBlink::Blink(bool is_ignore_first) {
  if (is_ignore_first && mIsFirst) {
    mIsFirst = false;
    co_return;
  }
  mIsFirst = false;
  Engine::Ref<TextBlink> self(this);
  const Engine::TimeKind clock = Clock(mIsUnscaleTime);
  const double end = Engine::detail::Now(clock) + mBlinkTime;
  // The time is checked only between full cycles, so the last one always runs to its end on colour
  // 0. With 2.5 s of blinking and 0.5 s per colour, the cycle begun at about 2 s still finishes at
  // about 3 s.
  while (self && Engine::detail::Now(clock) < end) {
    ShowColor(1);
    if (OnChangeValue) {
      OnChangeValue(true);
    }
    co_await Engine::Delay(mInterval, clock);
    if (!self) {
      co_return;
    }
    ShowColor(0);
    if (OnChangeValue) {
      OnChangeValue(false);
    }
    co_await Engine::Delay(mInterval, clock);
  }
}

// ---- TextCountup -----------------------------------------------------------

const std::string& TextCountup::Text() const {
  return mShown;
}

void TextCountup::SetValue(float target_value, const std::string& format, bool is_direct) {
  // The first value has nothing to roll from, so it becomes the current value and is shown at
  // once.
  if (mValue == kUnset) {
    mValue = target_value;
  }
  mFormat = format;
  mTargetValue = target_value;
  // A roll of no distance, or with no time to take, lands at once.
  if (is_direct || mTime <= 0 || target_value == mValue) {
    mValue = target_value;
    mIsBusy = false;
    Redraw();
    return;
  }
  // Speed comes from the distance still to go: 100 to 250 over 1.5 s adds 100 per second. A new
  // target set during a roll starts from the value reached so far and takes the full mTime again.
  mAddValue = (target_value - mValue) / mTime;
  mIsBusy = true;
}

void TextCountup::Update() {
  if (!mIsBusy) {
    return;
  }
  const float dt = mIsUnscaleTime ? Engine::Time::unscaledDeltaTime() : Engine::Time::deltaTime();
  mValue += mAddValue * dt;
  // The sign of the speed tells which side counts as past the target. An overshoot from a long
  // frame is cut back to the exact target.
  if ((mAddValue > 0 && mValue >= mTargetValue) || (mAddValue < 0 && mValue <= mTargetValue)) {
    mValue = mTargetValue;
    mIsBusy = false;
  }
  Redraw();
}

void TextCountup::Redraw() {
  const int shown = static_cast<int>(mValue);
  const std::string number = mIsTimeFormat ? Util::SecToTimeString(shown) : std::to_string(shown);
  std::string text = Text::Manager::Replace(TextBase::Resolve(mFormat), {number});
  // Steps that leave the text alone are dropped: going from 3.2 to 3.9 shows "3" both times, so
  // neither the label nor the callback is touched.
  if (text == mShown) {
    return;
  }
  mShown = std::move(text);
  if (mText) {
    mText->Setup(mShown);
  }
  if (OnChangeValue) {
    OnChangeValue(mValue);
  }
}

// ---- TextPopup -------------------------------------------------------------

TextPopup* TextPopup::Create(const std::string& prefab_name, Engine::Transform* root,
                             Engine::Vector3 pos) {
  std::shared_ptr<Pool::GameObjectPool> pool;
  TextPopup* popup = Pool::PoolInstance::Create<TextPopup>(prefab_name, root, pool);
  if (!popup) {
    return nullptr;
  }
  // The pool is stored with the object so that RemoveLater can hand the popup back.
  popup->mPool.Setup(pool, popup->GetGameObject());
  if (auto* rect = dynamic_cast<Engine::RectTransform*>(popup->GetTransform())) {
    rect->SetLayoutLocalPosition(pos);
  } else {
    popup->GetTransform()->SetLocalPosition(pos);
  }
  if (auto* animator = popup->GetGameObject()->GetComponent<Engine::Animator>()) {
    animator->Play("entry");
  }
  popup->StartRoutine(popup->RemoveLater(popup->mRemoveTime));
  return popup;
}

Engine::Routine TextPopup::RemoveLater(float sec) {
  // A popup taken again from the pool starts a new wait; the old one lapses.
  const int serial = ++mSerial;
  co_await Engine::Delay(sec, Engine::TimeKind::Scaled);
  if (serial == mSerial) {
    mPool.Release();
  }
}

void TextPopup::SetText(const std::string& text, int idx) {
  // An index outside the list or an empty slot is ignored, so callers need not know how many
  // labels the template has.
  if (idx >= 0 && idx < static_cast<int>(mTexts.size()) && mTexts[idx]) {
    mTexts[idx]->Setup(text);
  }
}

void TextPopup::SetColor(Engine::Color color, int idx) {
  if (idx >= 0 && idx < static_cast<int>(mTexts.size()) && mTexts[idx]) {
    mTexts[idx]->SetColor(color);
  }
}

// ---- FlyText ---------------------------------------------------------------

Engine::Task<> FlyText::Setup(const std::string& text, float sec, const std::string& se_name,
                              bool ignore_timescale) {
  if (!mText) {
    co_return;
  }
  Engine::Ref<FlyText> self(this);
  // A second call while a banner is up raises the number, so the first call's wait ends without
  // hiding the new text.
  const int serial = ++mSerial;
  mText->Setup(text);
  Show(true);
  if (!se_name.empty()) {
    PlaySe(se_name);
  }
  co_await Engine::Delay(sec,
                         ignore_timescale ? Engine::TimeKind::Realtime : Engine::TimeKind::Scaled);
  if (self && serial == mSerial) {
    Show(false);
  }
}

void FlyText::SetColor(Engine::Color color) {
  if (mText) {
    mText->SetColor(color);
  }
}

bool FlyText::IsShown() const {
  if (!mText) {
    return false;
  }
  // Mirrors Show: a label on its own object is judged by that object, one on the banner's object
  // by its text graphic.
  if (mText->GetGameObject() != GetGameObject()) {
    return mText->GetGameObject()->ActiveSelf();
  }
  return mText->mText && mText->mText->Enabled();
}

void FlyText::Show(bool on) {
  // The label usually sits on a child (with its backdrop); on the banner's
  // own object only the text graphic is switched, so the banner keeps running.
  if (mText->GetGameObject() != GetGameObject()) {
    mText->GetGameObject()->SetActive(on);
  } else if (mText->mText) {
    mText->mText->SetEnabled(on);
  }
}

// ---- HpGauge ---------------------------------------------------------------

HpGauge* HpGauge::Create(const std::string& prefab_name, Engine::Transform* ui_root) {
  std::shared_ptr<Pool::GameObjectPool> pool;
  HpGauge* gauge = Pool::PoolInstance::Create<HpGauge>(prefab_name, ui_root, pool);
  if (gauge) {
    gauge->mPool.Setup(pool, gauge->GetGameObject());
  }
  return gauge;
}

void HpGauge::Setup(float hp_max, float init_hp, Engine::Transform* world_target, float disp_time) {
  mHpMax = hp_max;
  SetValue(init_hp >= 0 ? init_hp : hp_max);
  // The fill starts at `init_hp` while SetValue has set the target. With a maximum of 100, an
  // `init_hp` of 30 starts and stays at 0.3, whereas -1 clamps the fill to 0 and leaves it to
  // climb to 1.
  if (mImage) {
    mImage->mFillAmount = std::clamp(mHpMax > 0 ? init_hp / mHpMax : 0.0f, 0.0f, 1.0f);
  }
  mWorldTraget = world_target;
  mIsWorld = world_target != nullptr;
  // Remembers that there was a target, so Tick can tell one that has since been destroyed from a
  // gauge that never had one.
  mHadTarget = mIsWorld;
  mDispTime = disp_time > 0 ? Engine::Time::time() + disp_time : 0;
  // A zero step puts the gauge over its target and colours it for the starting fill without moving
  // the fill.
  Tick(0);
}

float HpGauge::Fill() const {
  // Without an image nothing is animated, so the target amount counts as reached at once.
  return mImage ? mImage->mFillAmount : mTargetAmount;
}

float HpGauge::Value() const {
  return Fill() * mHpMax;
}

void HpGauge::SetValue(float value) {
  mTargetAmount = std::clamp(mHpMax > 0 ? value / mHpMax : 0.0f, 0.0f, 1.0f);
  ApplyColor(mTargetAmount);
}

void HpGauge::ApplyColor(float ratio) {
  if (mColors.size() == 2 && mImage) {
    // A ratio of 1 gives mColors[0] and a ratio of 0 gives mColors[1].
    mImage->mColor = Engine::Color::Lerp(mColors[1], mColors[0], ratio);
  }
}

void HpGauge::Update() {
  Tick(Engine::Time::deltaTime());
}

void HpGauge::Tick(float dt) {
  // The gauge goes when the object it followed is gone or when its display time is up. This comes
  // first, so a released gauge is neither filled nor moved.
  if ((mHadTarget && !mWorldTraget) || (mDispTime > 0 && Engine::Time::time() >= mDispTime)) {
    Release();
    return;
  }
  if (mImage && mImage->mFillAmount != mTargetAmount) {
    const float step = dt;  // one full gauge per second
    const float diff = mTargetAmount - mImage->mFillAmount;
    // Lands exactly on the target once it is within one step, which also ends the comparison
    // above. A drop from 1.0 to 0.4 takes 0.6 s of game time.
    mImage->mFillAmount =
        std::abs(diff) <= step ? mTargetAmount : mImage->mFillAmount + (diff > 0 ? step : -step);
    ApplyColor(mImage->mFillAmount);
  }
  if (mIsWorld && mWorldTraget) {
    Follow(mWorldTraget->Position());
  }
}

void HpGauge::Follow(Engine::Vector3 world) {
  const Engine::Camera* camera = Engine::Camera::main();
  auto* rect = dynamic_cast<Engine::RectTransform*>(GetTransform());
  auto* parent = rect ? dynamic_cast<Engine::RectTransform*>(rect->Parent()) : nullptr;
  if (!camera || !parent) {
    return;
  }
  // Through the layout, which owns a rectangle's local position.
  const Engine::Vector3 screen = camera->WorldToScreenPoint(world);
  Engine::Vector2 local;
  // A depth of 0 or less is not in front of the camera, where the projected point would mislead;
  // the gauge then keeps its last position.
  if (screen.z > 0 && parent->ScreenPointToLocalPoint({screen.x, screen.y}, camera, local)) {
    rect->SetLayoutLocalPosition({local.x, local.y, 0});
  }
  rect->SetRotation(Engine::Quaternion::Identity());
}

void HpGauge::Release() {
  // The time and target are cleared before the object is given up, so a later Tick does not
  // release it again and a reused gauge starts without them.
  mDispTime = 0;
  mHadTarget = false;
  mWorldTraget.Reset();
  mIsWorld = false;
  if (mPool.Object()) {
    mPool.Release();
  } else {
    // A gauge that did not come from a pool is only hidden.
    GetGameObject()->SetActive(false);
  }
}

}  // namespace App::UI
