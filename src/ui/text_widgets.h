#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "resources/pool.h"

namespace Engine {
class Image;
class Text;
class Transform;
}  // namespace Engine

namespace App::UI {

// A label that resolves text keys: a text beginning with "#" is looked up
// in the text tables, and "{0}", "{1}", ... are replaced by arguments.
// When created it shows "#" + mKey, or its own edited text resolved.
class TextBase : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Text> mText;
  std::string mKey;  // without "#"; optional

  // Writes the label (only when it changes).
  void Setup(const std::string& text);
  void Setup(const std::string& text, const std::vector<std::string>& args);
  // Replaces the placeholders of the label's current text.
  void Format(const std::vector<std::string>& args);
  const std::string& Text() const;
  void SetColor(Engine::Color color);

  // `text` resolved through the hub's text tables (unchanged without them).
  static std::string Resolve(const std::string& text);

 protected:
  void Awake() override;
};

// A label showing the application version as argument 0 of its text.
class TextAppVersion : public TextBase {
 protected:
  void Awake() override;
};

// A label whose "<blink>" ... "</blink>" parts switch between two colours.
class TextBlink : public Engine::Behaviour {
 public:
  Engine::Ref<TextBase> mText;
  float mBlinkTime = 3.0f;  // seconds the blinking lasts
  float mInterval = 0.5f;   // seconds per colour
  std::array<Engine::Color, 2> mColors{Engine::Color::White(), Engine::Color::Black()};
  bool mIsUnscaleTime = true;
  // True while colour 1 is shown, false when colour 0 is back.
  std::function<void(bool)> OnChangeValue;

  void Setup(const std::string& text, const std::vector<std::string>& args = {});
  // Blinks for mBlinkTime; with `is_ignore_first` the first call only
  // marks that it was made. Ends on colour 0, or when the widget goes.
  Engine::Task<> Blink(bool is_ignore_first = false);
  // The markup with the blink parts in colour `index` (0 or 1).
  std::string Colored(int index) const;
  const std::string& OrgText() const { return mOrgText; }

 private:
  void ShowColor(int index);

  std::string mOrgText;
  bool mIsFirst = true;
};

// A number that rolls to its target over mTime seconds, whatever the
// distance. The format's "{0}" is the value truncated to an integer.
class TextCountup : public Engine::Behaviour {
 public:
  static constexpr float kUnset = -9999.0f;

  Engine::Ref<TextBase> mText;
  float mTime = 1.0f;          // seconds per roll
  bool mIsTimeFormat = false;  // show "m:ss"
  bool mIsUnscaleTime = false;
  // Called with the value whenever the shown text changes.
  std::function<void(float)> OnChangeValue;

  void SetValue(float target_value, const std::string& format = "{0}", bool is_direct = false);
  int TargetValue() const { return static_cast<int>(mTargetValue); }
  float Value() const { return mValue; }
  bool IsBusy() const { return mIsBusy; }
  const std::string& Text() const;

 protected:
  void Update() override;

 private:
  void Redraw();

  float mValue = kUnset;
  float mTargetValue = 0;
  std::string mFormat = "{0}";
  float mAddValue = 0;  // per second
  bool mIsBusy = false;
  std::string mShown;
};

// A pooled text that pops up at a point and returns to its pool after
// mRemoveTime seconds of game time.
class TextPopup : public Engine::Behaviour {
 public:
  std::vector<Engine::Ref<TextBase>> mTexts;
  float mRemoveTime = 1.0f;

  // Null when the template cannot be made.
  static TextPopup* Create(const std::string& prefab_name, Engine::Transform* root,
                           Engine::Vector3 pos);
  void SetText(const std::string& text, int idx = 0);
  void SetColor(Engine::Color color, int idx = 0);

 private:
  Engine::Routine RemoveLater(float sec);

  Pool::PoolInstance mPool;
  int mSerial = 0;
};

// A banner shown for a while; a newer banner is never hidden by the end of
// an older one's wait.
class FlyText : public Engine::Behaviour {
 public:
  Engine::Ref<TextBase> mText;

  // Shows `text` (keys resolved) for `sec` seconds, real time when
  // `ignore_timescale`, playing `se_name` when given.
  Engine::Task<> Setup(const std::string& text, float sec, const std::string& se_name = "",
                       bool ignore_timescale = false);
  void SetColor(Engine::Color color);
  bool IsShown() const;

 private:
  void Show(bool on);

  int mSerial = 0;
};

// A fill gauge (hit points) that drains or fills toward its value at one
// full gauge per second, blends between two colours, and can follow a 3D
// object on screen.
class HpGauge : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Image> mImage;   // filled image
  std::vector<Engine::Color> mColors;  // [0] full, [1] empty; used when exactly two
  float mHpMax = 1.0f;
  Engine::Ref<Engine::Transform> mWorldTraget;
  bool mIsWorld = false;

  static HpGauge* Create(const std::string& prefab_name, Engine::Transform* ui_root);
  // `init_hp` < 0 fills up from empty to `hp_max`; `disp_time` > 0 releases
  // the gauge that many seconds (game time) later.
  void Setup(float hp_max, float init_hp = -1, Engine::Transform* world_target = nullptr,
             float disp_time = 0);
  float Value() const;
  void SetValue(float value);
  float TargetAmount() const { return mTargetAmount; }
  float Fill() const;

 protected:
  void Update() override;

 private:
  void Tick(float dt);
  // Places the gauge over a world point seen by the main camera.
  void Follow(Engine::Vector3 world);
  void ApplyColor(float ratio);
  void Release();

  float mTargetAmount = 1.0f;
  float mDispTime = 0;  // game time of release; 0 = none
  bool mHadTarget = false;
  Pool::PoolInstance mPool;
};

}  // namespace App::UI
