#pragma once

namespace App::Scene {

// The two stacks of screens; each is a child node of the scene manager
// named after the value.
enum class Layer : int { Scenes = 0, System = 1 };

inline const char* LayerName(Layer layer) {
  return layer == Layer::Scenes ? "Scenes" : "System";
}

// Type names of the screens that code below them opens by name, through
// the scene registry (Manager::ChangeByName, Manager::AddByName).
namespace ScreenName {
inline constexpr const char* kTitle = "Scenes.Title.Scene";
inline constexpr const char* kResult = "Scenes.Result.Scene";
inline constexpr const char* kRanking = "App.Scene.Ranking.Scene";
inline constexpr const char* kSetting = "App.Scene.Setting.Scene";
inline constexpr const char* kSettingGamepad = "App.Scene.Setting.Gamepad.Scene";
inline constexpr const char* kMissionSelect = "Scenes.MissionSelect.Scene";
inline constexpr const char* kPlayerSelect = "Scenes.PlayerSelect.Scene";
inline constexpr const char* kDebriefing = "Scenes.DeBriefing.Scene";
}  // namespace ScreenName

}  // namespace App::Scene
