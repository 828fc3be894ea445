/*
 * Keeps layer names in one shared table of 32 slots, which lookups scan from the lowest index, so
 * a duplicate name gives the lower layer.
 */
#include "engine/core/layers.h"

#include <array>
#include <cstdint>

namespace Engine {
namespace {

std::array<std::string, Layers::kCount>& Names() {
  static std::array<std::string, Layers::kCount> names = [] {
    std::array<std::string, Layers::kCount> n;
    n[0] = "Default";
    return n;
  }();
  return names;
}

}  // namespace

void Layers::SetName(int layer, std::string name) {
  if (layer >= 0 && layer < kCount) {
    Names()[layer] = std::move(name);
  }
}

int Layers::NameToLayer(std::string_view name) {
  // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them.
  if (name.empty()) {
    return -1;
  }
  for (int i = 0; i < kCount; ++i) {
    if (Names()[i] == name) {
      return i;
    }
  }
  return -1;
}

const std::string& Layers::LayerToName(int layer) {
  static const std::string kNone;
  return layer >= 0 && layer < kCount ? Names()[layer] : kNone;
}

uint32_t Layers::GetMask(std::initializer_list<std::string_view> names) {
  uint32_t mask = 0;
  for (auto name : names) {
    if (int layer = NameToLayer(name); layer >= 0) {
      // Layers 0 and 3 give 1 | 8 = 9; the unsigned 1 keeps the shift valid for layer 31.
      mask |= 1u << layer;
    }
  }
  return mask;
}

void Layers::Reset() {
  Names() = {};
  Names()[0] = "Default";
}

}  // namespace Engine
