#pragma once

namespace App::Scene::Setting {

// The settings pages; the view template of a page is "Setting/" + its name.
enum class Type : int {
  Top = 0,
  Language = 1,
  Game = 2,
  Sound = 3,
  Control = 4,
  Gamepad = 5,
  Display = 6,
};

const char* TypeName(Type type);

// The settings screen's argument (App::Scene::Setting::Scene::Arg), here so
// that screens below the settings can open them by name.
struct Arg {
  Type mType = Type::Top;
};

// The user's gamepad mapping of the four manoeuvre buttons: for manoeuvre
// `idx` (0 roll left, 1 roll right, 2 pitch, 3 reverse), the index of the
// manoeuvre whose input action now triggers it. Kept in the save store.
namespace Gamepad {

inline constexpr const char* kSetupKey = "GamepadSetup";
inline constexpr const char* kButtonKeyPrefix = "Gamepad";
inline constexpr int kButtonCount = 4;

// Whether the mapping has been chosen once.
bool IsSetup();
// The stored index; `idx` itself until a mapping has been chosen, and for a
// stored value outside 0..3.
int GetConvertedButtonIndex(int idx);
// Stores the index for `idx` and marks the mapping as chosen.
void SetConvertedButtonIndex(int idx, int value);

}  // namespace Gamepad

}  // namespace App::Scene::Setting
