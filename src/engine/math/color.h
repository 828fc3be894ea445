#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/math/mathf.h"

namespace Engine {

struct Color32;

// Linear RGBA colour with float channels, nominally in [0, 1] (not clamped; emission colours may
// exceed 1). Equality is exact.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float r, float g, float b, float a = 1.0f) : r(r), g(g), b(b), a(a) {}

  static constexpr Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Color Red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
  static constexpr Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
  static constexpr Color Blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
  // The engine yellow is slightly warm rather than pure (1, 1, 0).
  static constexpr Color Yellow() { return {1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}; }
  static constexpr Color Cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
  static constexpr Color Magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
  static constexpr Color Gray() { return {0.5f, 0.5f, 0.5f, 1.0f}; }

  static constexpr Color LerpUnclamped(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
            x.a + (y.a - x.a) * t};
  }
  static constexpr Color Lerp(Color x, Color y, float t) {
    return LerpUnclamped(x, y, Mathf::Clamp01(t));
  }

  // Same colour with another alpha.
  constexpr Color WithAlpha(float alpha) const { return {r, g, b, alpha}; }

  // Channels clamped to [0, 1] and rounded to bytes.
  Color32 ToRGBA8() const;
  static Color FromRGBA8(Color32 c);
  // "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (hex digits in either case); nullopt otherwise.
  static std::optional<Color> FromHex(std::string_view text);

  // Hue, saturation and value each in [0, 1].
  static Color HSVToRGB(float h, float s, float v);
  void ToHSV(float& h, float& s, float& v) const;
};

// Colour as four bytes in memory order r, g, b, a (ready for an RGBA8 texture).
struct Color32 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  constexpr bool operator==(const Color32&) const = default;
  // Packed as 0xRRGGBBAA.
  constexpr std::uint32_t ToUint32() const {
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
  }
};

constexpr Color operator+(Color x, Color y) {
  return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
constexpr Color operator-(Color x, Color y) {
  return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
// Channel-wise product (tinting).
constexpr Color operator*(Color x, Color y) {
  return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}
constexpr Color operator*(Color c, float s) {
  return {c.r * s, c.g * s, c.b * s, c.a * s};
}
constexpr Color operator*(float s, Color c) {
  return c * s;
}
constexpr Color operator/(Color c, float s) {
  return {c.r / s, c.g / s, c.b / s, c.a / s};
}
constexpr bool operator==(Color x, Color y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

}  // namespace Engine
