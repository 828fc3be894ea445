/*
 * Converts float colours to and from bytes, hex text and hue, saturation and value. FromHex picks
 * a digit layout from the text length, reads the channels as integers and finishes through
 * FromRGBA8, so hex and byte colours scale alike. The two HSV methods split the hue circle into
 * six sectors and are inverses for ordinary colours, except that greys lose their hue.
 */
#include "engine/math/color.h"

namespace Engine {

namespace {

// Clamping first keeps the rounded value within a byte; 0.5 becomes 127.5 and rounds to 128.
std::uint8_t ToByte(float channel) {
  return static_cast<std::uint8_t>(std::lround(Mathf::Clamp01(channel) * 255.0f));
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads `count` channels of `width` hex digits each; false on a non-hex digit.
bool ReadChannels(std::string_view digits, int width, int count, int* out) {
  for (int i = 0; i < count; ++i) {
    int value = 0;
    for (int j = 0; j < width; ++j) {
      int digit = HexDigit(digits[i * width + j]);
      if (digit < 0)
        return false;
      value = value * 16 + digit;
    }
    // One digit per channel repeats it: "f" is "ff".
    out[i] = width == 1 ? value * 17 : value;
  }
  return true;
}

}  // namespace

Color32 Color::ToRGBA8() const {
  return {ToByte(r), ToByte(g), ToByte(b), ToByte(a)};
}

Color Color::FromRGBA8(Color32 c) {
  return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f};
}

std::optional<Color> Color::FromHex(std::string_view text) {
  if (text.empty() || text.front() != '#')
    return std::nullopt;
  std::string_view digits = text.substr(1);

  int width = 0;
  int count = 0;
  switch (digits.size()) {
    case 3:
      width = 1, count = 3;
      break;
    case 4:
      width = 1, count = 4;
      break;
    case 6:
      width = 2, count = 3;
      break;
    case 8:
      width = 2, count = 4;
      break;
    default:
      return std::nullopt;
  }

  // Alpha starts at 255 and is overwritten only when four channels are read, so the shorter forms
  // are opaque.
  int channels[4] = {0, 0, 0, 255};
  if (!ReadChannels(digits, width, count, channels))
    return std::nullopt;
  Color32 bytes{static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                static_cast<std::uint8_t>(channels[2]), static_cast<std::uint8_t>(channels[3])};
  return FromRGBA8(bytes);
}

Color Color::HSVToRGB(float h, float s, float v) {
  h = Mathf::Repeat(h, 1.0f) * 6.0f;
  s = Mathf::Clamp01(s);
  // Rounding in Repeat can leave h at exactly 6; the remainder folds that back to sector 0. For h
  // 0.5 with s and v 1, the sector is 3 and f is 0, giving {0, 1, 1}, cyan.
  int sector = static_cast<int>(h) % 6;
  float f = h - std::floor(h);
  float p = v * (1.0f - s);
  float q = v * (1.0f - s * f);
  float t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0:
      return {v, t, p};
    case 1:
      return {q, v, p};
    case 2:
      return {p, v, t};
    case 3:
      return {p, q, v};
    case 4:
      return {t, p, v};
    default:
      return {v, p, q};
  }
}

void Color::ToHSV(float& h, float& s, float& v) const {
  float max = Mathf::Max(r, Mathf::Max(g, b));
  float min = Mathf::Min(r, Mathf::Min(g, b));
  float delta = max - min;
  v = max;
  s = max > 0.0f ? delta / max : 0.0f;
  // Grey has no hue, and going on would divide by zero.
  if (delta <= 0.0f) {
    h = 0.0f;
    return;
  }
  float sixths = 0.0f;
  // The largest channel picks the base sector and the other two the offset. For (1, 0, 0.5) this
  // is -0.5, which wraps below to a hue of about 0.917.
  if (max == r) {
    sixths = (g - b) / delta;
  } else if (max == g) {
    sixths = 2.0f + (b - r) / delta;
  } else {
    sixths = 4.0f + (r - g) / delta;
  }
  h = Mathf::Repeat(sixths / 6.0f, 1.0f);
  // Repeat can return its upper end, which is the same hue as 0.
  if (h >= 1.0f)
    h = 0.0f;
}

}  // namespace Engine
