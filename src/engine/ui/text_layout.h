#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"

namespace Engine {

class Font;

enum class TextAnchor {
  UpperLeft,
  UpperCenter,
  UpperRight,
  MiddleLeft,
  MiddleCenter,
  MiddleRight,
  LowerLeft,
  LowerCenter,
  LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };

// UTF-8 to code points; a malformed sequence becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);
// Code points in `text` (malformed bytes count one each).
size_t CodePointCount(std::string_view text);

// One code point with the style rich text gave it.
struct StyledChar {
  char32_t code = 0;
  int size = 0;  // font size in canvas units
  bool bold = false;
  bool has_color = false;
  Color32 color;
};

// Strips <color=...>, <b>, <i> and <size=N> tags (each nestable) into
// styles. Colours: #RGB, #RGBA, #RRGGBB, #RRGGBBAA or a name (red, green,
// blue, white, black, yellow, cyan, magenta, grey, orange, ...). A tag that
// does not parse, or a closing tag without its opening, stays as text.
std::vector<StyledChar> ParseRichText(std::string_view text, int size, bool bold, bool rich);

// Whether a line may break between `before` and `after`: after spaces,
// between CJK characters (except before closing punctuation and small kana,
// or after opening brackets) and between CJK and other text.
bool CanBreakBetween(char32_t before, char32_t after);

struct TextSettings {
  Font* font = nullptr;
  int font_size = 14;  // canvas units
  bool bold = false;
  TextAnchor alignment = TextAnchor::UpperLeft;
  float line_spacing = 1.0f;
  bool rich_text = true;
  HorizontalWrapMode horizontal = HorizontalWrapMode::Wrap;
  VerticalWrapMode vertical = VerticalWrapMode::Truncate;
  bool best_fit = false;
  int best_fit_min = 10;
  int best_fit_max = 40;
  Vector2 rect_size;   // canvas units
  float scale = 1.0f;  // pixels per canvas unit: glyphs are rasterised at size * scale
};

// A visible glyph: pen position on its baseline, in pixels from the
// rectangle's bottom-left corner.
struct PlacedGlyph {
  char32_t code = 0;
  int x = 0;
  int y = 0;
  int pixel_size = 0;
  bool bold = false;
  bool has_color = false;
  Color32 color;
};

struct TextLine {
  int first_char = 0;  // index into the styled characters
  int char_count = 0;
  int width = 0;  // pixels, trailing spaces excluded
  int x = 0;      // left edge after alignment
  int baseline = 0;
  int ascender = 0;
  int descender = 0;
  int height = 0;  // line advance
  bool visible = true;
};

// Text laid out in pixels at `scale`.
struct TextLayoutResult {
  std::vector<PlacedGlyph> glyphs;
  std::vector<TextLine> lines;
  std::vector<int> char_x;     // pen x of every styled character (pixels)
  std::vector<int> char_line;  // its line
  int char_count = 0;
  int width = 0;      // widest line, pixels
  int height = 0;     // all lines, pixels
  int font_size = 0;  // canvas units (best fit's choice)
  float scale = 1.0f;
  bool fits = true;  // every line inside the rectangle
};

// Lays out `text` in a rectangle of `settings.rect_size`.
TextLayoutResult LayoutText(std::string_view text, const TextSettings& settings);

}  // namespace Engine
