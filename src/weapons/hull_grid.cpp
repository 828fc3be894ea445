/*
 * Answers whether a box comes near any hull by looking into a hash-like grid instead of testing
 * every hull. Build takes a snapshot of the hull boxes, lists each under the cells it covers and
 * sorts that list by cell key; AnyNear then finds a cell by binary search. Boxes that are too
 * large or not finite go to a separate list that queries test first. Hulls that move afterwards
 * are not seen until the next Build.
 */
#include "weapons/hull_grid.h"

#include <algorithm>
#include <cmath>

namespace Game {

namespace {

// Both ends are inclusive, hence the + 1 in Count. The product is a double because three clamped
// axes could overflow 64 bits.
struct CellRange {
  int64_t min[3];
  int64_t max[3];

  double Count() const {
    double n = 1;
    for (int a = 0; a < 3; ++a) {
      n *= static_cast<double>(max[a] - min[a] + 1);
    }
    return n;
  }
};

CellRange CellsOf(const Engine::Bounds& box) {
  const Engine::Vector3 lo = box.Min();
  const Engine::Vector3 hi = box.Max();
  const float l[3] = {lo.x, lo.y, lo.z};
  const float h[3] = {hi.x, hi.y, hi.z};
  CellRange r;
  for (int a = 0; a < 3; ++a) {
    // Clamped far beyond any course, so that the conversion stays defined.
    constexpr float kFar = 1e12f;
    // Rounding down keeps negative positions in their own cells: a box from -5 to 40 covers cells
    // -1 to 1, where a plain cast would put -5 into cell 0.
    r.min[a] = static_cast<int64_t>(std::clamp(std::floor(l[a] / HullGrid::kCell), -kFar, kFar));
    r.max[a] = static_cast<int64_t>(std::clamp(std::floor(h[a] / HullGrid::kCell), -kFar, kFar));
  }
  return r;
}

// 21 bits an axis: cells wrap about every 67 million units, where a shared key only costs an
// extra box test.
uint64_t Key(int64_t x, int64_t y, int64_t z) {
  constexpr uint64_t kMask = (1u << 21) - 1;
  // The mask also folds negative cells into range: -1 becomes 2097151, the key of that far cell as
  // well.
  return (static_cast<uint64_t>(x) & kMask) | ((static_cast<uint64_t>(y) & kMask) << 21) |
         ((static_cast<uint64_t>(z) & kMask) << 42);
}

bool Finite(const Engine::Bounds& box) {
  return std::isfinite(box.center.x) && std::isfinite(box.center.y) &&
         std::isfinite(box.center.z) && std::isfinite(box.extents.x) &&
         std::isfinite(box.extents.y) && std::isfinite(box.extents.z);
}

}  // namespace

void HullGrid::Build(uint32_t layer_mask) {
  Engine::Physics::CollectBoxes(layer_mask, mBoxes);
  mCells.clear();
  mLarge.clear();
  for (uint32_t i = 0; i < mBoxes.size(); ++i) {
    const Engine::Bounds& box = mBoxes[i].bounds;
    // Finite must come first, since clamping does not remove a NaN and converting one to an
    // integer is undefined. A box of 4 x 4 x 4 cells still fits the grid; 5 x 4 x 4 is large.
    if (!Finite(box) || CellsOf(box).Count() > kMaxCells) {
      mLarge.push_back(i);
      continue;
    }
    const CellRange r = CellsOf(box);
    for (int64_t x = r.min[0]; x <= r.max[0]; ++x) {
      for (int64_t y = r.min[1]; y <= r.max[1]; ++y) {
        for (int64_t z = r.min[2]; z <= r.max[2]; ++z) {
          mCells.emplace_back(Key(x, y, z), i);
        }
      }
    }
  }
  std::sort(mCells.begin(), mCells.end());
}

bool HullGrid::AnyNear(const Engine::Bounds& box, uint32_t layers) const {
  const auto touches = [&](uint32_t i) {
    return (mBoxes[i].layers & layers) != 0 && mBoxes[i].bounds.Intersects(box);
  };
  if (std::any_of(mLarge.begin(), mLarge.end(), touches)) {
    return true;
  }
  // For a box this big, one pass over all entries replaces the cell lookups. A hull in several
  // cells is tested repeatedly, which does not change the answer.
  if (!Finite(box) || CellsOf(box).Count() > kMaxCells) {
    return std::any_of(mCells.begin(), mCells.end(),
                       [&](const auto& cell) { return touches(cell.second); });
  }
  const CellRange r = CellsOf(box);
  for (int64_t x = r.min[0]; x <= r.max[0]; ++x) {
    for (int64_t y = r.min[1]; y <= r.max[1]; ++y) {
      for (int64_t z = r.min[2]; z <= r.max[2]; ++z) {
        const uint64_t key = Key(x, y, z);
        // Box index 0 is the lowest possible, so the search lands on the first entry of this cell
        // and the loop runs to its last.
        auto it = std::lower_bound(mCells.begin(), mCells.end(), std::pair{key, 0u});
        for (; it != mCells.end() && it->first == key; ++it) {
          if (touches(it->second)) {
            return true;
          }
        }
      }
    }
  }
  return false;
}

}  // namespace Game
