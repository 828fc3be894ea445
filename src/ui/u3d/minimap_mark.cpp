#include "ui/u3d/minimap_mark.h"

#include <utility>

#include "engine/core/game_object.h"
#include "engine/core/world.h"

namespace App::U3D {

namespace {

std::function<MinimapMark::Chart*()>& FindChart() {
  static std::function<MinimapMark::Chart*()> find;
  return find;
}

}  // namespace

void MinimapMark::InstallChart(std::function<Chart*()> find) {
  FindChart() = std::move(find);
}

void MinimapMark::OnEnable() {
  const auto& find = FindChart();
  Chart* chart = find ? find() : nullptr;
  if (!chart) {
    return;
  }
  // A chip left from a deactivation in this same frame would still see its
  // object active; one chip per object.
  if (Engine::Behaviour* old = mChip.Get()) {
    Engine::Destroy(old->GetGameObject());
  }
  mChip = chart->AddChipFor(*this);
}

}  // namespace App::U3D
