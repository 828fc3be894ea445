#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/button.h"

namespace Engine {
class GameObject;
class Image;
}  // namespace Engine

namespace App::UI {

// A press button whose action is gated by a rewarded ad: either every use
// needs a watched ad, or one use is free and then a cooldown runs that a
// watched ad skips. The cooldown's end is saved under "ButtonAds" +
// mSaveKey (whole seconds since 2024-01-01 UTC, as a float), so it runs on
// while the game is closed; a saved end more than one interval ahead counts
// as one interval from now.
class ButtonAds : public ButtonFull {
 public:
  static constexpr const char* kSavePrefix = "ButtonAds";
  static constexpr const char* kCmdNoWait = "ButtonAdsNoWait";
  static constexpr const char* kAddress = "UI/ButtonAds";

  Engine::Ref<Engine::GameObject> mIconActive;            // ad badge, shown when not free
  Engine::Ref<Engine::GameObject> mMaskImage;             // cover while the cooldown runs
  Engine::Ref<Engine::GameObject> mFreeUnlockIconActive;  // "an ad unlocks it now"
  Engine::Ref<TextBase> mTimeText;                        // remaining "m:ss"
  std::string mSaveKey;
  std::string mTitleKeyOverwrite;
  std::string mDescKeyOverwrite;
  bool mIsShowResultDialog = true;
  bool mIsFree = false;
  float mIntervalTime = 0;  // seconds
  std::string mIntervalTimeByRemoteConfig;
  // The clock, whole seconds since 2024 (replaceable in tests).
  std::function<int32_t()> mClock;

  // The clock every ad button without a clock of its own reads, and the lock times written
  // for them are measured on: wall-clock seconds since 2024 unless replaced (a run on a fixed
  // frame time replaces it with its game clock, so a lock lasts as many frames every run).
  static void SetClock(std::function<int32_t()> clock);
  static int32_t ClockNow();

  using ButtonFull::Setup;
  void Setup(std::function<void()> on_click) override;
  // Clears the cooldown.
  void Reset() { SetMask(0); }
  void SetMask(float interval);

  std::string SaveKey() const { return kSavePrefix + mSaveKey; }
  // Whole seconds since 2024. Held exactly here; the saved float keeps it
  // to within a few seconds (a float has 24 bits).
  double NextTime() const { return mNextTime; }
  bool IsFreeNow() const { return mIsFreeNow; }
  bool IsCoverShown() const;
  // Presses reach the button (the cover is hidden or lets them through).
  bool IsPressable() const;

 protected:
  void Update() override;

 private:
  void OnPress();
  int32_t Now() const;

  std::function<void()> mOnAction;
  double mNextTime = 0;
  bool mIsFreeNow = false;
};

void RegisterButtonAdsTemplate();

}  // namespace App::UI
