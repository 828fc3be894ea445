#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/physics/physics.h"

namespace Game {

// The hulls of one moment (the boxes of the collision objects on some layers) in a uniform
// grid, taken once for many sweeps: whether a swept sphere's box meets any of them is answered
// from the few cells it covers, so that the exact sphere cast runs only near a hull.
class HullGrid {
 public:
  static constexpr float kCell = 32.0f;  // units per cell side
  // A hull over more cells than this is tested by every query instead.
  static constexpr int kMaxCells = 64;

  // Takes the boxes of `layer_mask` as the physics world holds them now.
  void Build(uint32_t layer_mask);
  // Whether a hull with a layer of `layers` overlaps `box`.
  bool AnyNear(const Engine::Bounds& box, uint32_t layers) const;
  size_t HullCount() const { return mBoxes.size(); }

 private:
  std::vector<Engine::ObjectBox> mBoxes;
  std::vector<std::pair<uint64_t, uint32_t>> mCells;  // (cell key, box), sorted
  std::vector<uint32_t> mLarge;                       // boxes over more than kMaxCells
};

}  // namespace Game
