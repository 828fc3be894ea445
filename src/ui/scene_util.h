#pragma once

#include <functional>
#include <optional>

#include "engine/math/vector2.h"

namespace App::Scene {

// The fitted canvas size of the newest scene, and conversions between
// normalised and canvas positions.
class SceneUtil {
 public:
  static int Width() { return mWidth; }
  static int Height() { return mHeight; }
  static void SetWidth(int w);
  static void SetHeight(int h);
  static float Asp() { return mAsp; }
  static float OffsetY() { return mOffsetY; }
  static Engine::Vector2 NrmPosToPos(Engine::Vector2 pos);
  static Engine::Vector2 PosToNrmPos(Engine::Vector2 pos);
  static void Reset();

 private:
  static void Recompute();
  static int mWidth;
  static int mHeight;
  static float mAsp;
  static float mOffsetY;
};

// The scene manager's canvas settings: the size the screens are laid out on
// and the scale clamp of 2D sprites.
struct CanvasSettings {
  int width = 0;
  int height = 0;
  float clamp_scale = 1.0f;
};
// Where widgets find them, asked on each use (nothing: no scene manager now).
// The scene manager installs it.
void InstallCanvasSettings(std::function<std::optional<CanvasSettings>()> find);
std::optional<CanvasSettings> CurrentCanvasSettings();

}  // namespace App::Scene
