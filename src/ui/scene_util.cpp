/*
 * Keeps one shared canvas size with the scale and vertical offset derived from it, and a
 * replaceable source for the canvas settings. Either size setter recomputes the fit, which stays
 * zero until both sizes are set.
 */
#include "ui/scene_util.h"

#include <algorithm>
#include <utility>

#include "engine/core/application.h"

namespace App::Scene {

int SceneUtil::mWidth = 0;
int SceneUtil::mHeight = 0;
float SceneUtil::mAsp = 0;
float SceneUtil::mOffsetY = 0;

void SceneUtil::SetWidth(int w) {
  mWidth = w;
  Recompute();
}

void SceneUtil::SetHeight(int h) {
  mHeight = h;
  Recompute();
}

void SceneUtil::Recompute() {
  if (mWidth == 0 || mHeight == 0) {
    mAsp = 0;
    mOffsetY = 0;
    return;
  }
  const float screen = static_cast<float>(Engine::Screen::width()) / Engine::Screen::height();
  const float canvas = static_cast<float>(mWidth) / mHeight;
  // A 1920x1080 canvas on a 4:3 screen gives 0.75 and an offset of -270; a screen wider than the
  // canvas is capped at 1, with no offset.
  mAsp = std::min(screen / canvas, 1.0f);
  mOffsetY = (mAsp - 1) * mHeight;
}

Engine::Vector2 SceneUtil::NrmPosToPos(Engine::Vector2 p) {
  return {(p.x - 1) * mAsp * mWidth, mOffsetY + mAsp * (2 * p.y - 1) * mHeight};
}

Engine::Vector2 SceneUtil::PosToNrmPos(Engine::Vector2 q) {
  if (mAsp == 0 || mWidth == 0 || mHeight == 0) {
    return {0, 0};
  }
  // Exact inverse of NrmPosToPos, where (1, 0.5) maps to (0, mOffsetY).
  return {q.x / mWidth / mAsp + 1, ((q.y - mOffsetY) / mHeight / mAsp + 1) * 0.5f};
}

void SceneUtil::Reset() {
  mWidth = mHeight = 0;
  mAsp = mOffsetY = 0;
}

namespace {

std::function<std::optional<CanvasSettings>()>& FindCanvasSettings() {
  static std::function<std::optional<CanvasSettings>()> find;
  return find;
}

}  // namespace

void InstallCanvasSettings(std::function<std::optional<CanvasSettings>()> find) {
  FindCanvasSettings() = std::move(find);
}

std::optional<CanvasSettings> CurrentCanvasSettings() {
  const auto& find = FindCanvasSettings();
  return find ? find() : std::nullopt;
}

}  // namespace App::Scene
