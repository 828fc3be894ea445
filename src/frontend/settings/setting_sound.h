#pragma once

#include <vector>

#include "engine/core/object.h"
#include "scene/common_dialog.h"

namespace App::UI {
class VolumeSlider;
}

namespace App::Scene::Setting {

// The sound page's sliders, one per channel; each keeps its value under the
// channel's volume key, which the channel reads when the game starts.
class SliderView : public CommonDialog::ViewBase {
 public:
  struct Data {
    Engine::Ref<UI::VolumeSlider> mVolumeSlider;
    const char* mParam = "";  // the caption's text key
  };
  std::vector<Data> mDatas;
  Engine::Ref<UI::TextBase> mTitleText;

  // Every slider reports here with its index.
  std::function<void(int index, float value)> OnValueChanged;
  void Setup();
};

namespace Sound {

// The sound page ("Setting/Sound"): music, effects and ambience volumes.
class Scene : public CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = "App.Scene.Setting.Sound.Scene";
  static constexpr const char* kPrefab = "Setting/Sound";
  enum class VolumeType : int { Bgm = 0, Se = 1, Env = 2 };

  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override;
  void StartControl() override;
  void StopControl() override;
  SliderView* GetView() const { return mView.Get(); }

  // Sets the channel of slider `index` to `value` and plays the effect
  // "SE/select" at that volume.
  static void OnValueChanged(int index, float value);

 private:
  Engine::Ref<SliderView> mView;
};

}  // namespace Sound

}  // namespace App::Scene::Setting
