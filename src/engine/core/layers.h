#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace Engine {

// The 32 named physics/render layers. The application names them at start;
// layer 0 is "Default".
class Layers {
 public:
  static constexpr int kCount = 32;

  static void SetName(int layer, std::string name);
  static int NameToLayer(std::string_view name);  // -1 when unknown
  static const std::string& LayerToName(int layer);
  // Bit mask of the named layers; unknown names add nothing.
  static uint32_t GetMask(std::initializer_list<std::string_view> names);
  static void Reset();
};

}  // namespace Engine
