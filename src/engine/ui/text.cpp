/*
 * Turns a string and its style settings into glyph quads on a mesh, and maps between caret indices
 * and points. Drawing and caret calls go through LayoutAt, which keeps one layout and reuses it
 * while KeyMatches finds its inputs unchanged; the preferred-size methods lay out afresh and leave
 * that cache alone. Layouts are in whole pixels at a given scale, so results are divided by that
 * scale to get back to canvas units, with y pointing up from the rectangle's bottom.
 */
#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/rect_transform.h"

namespace Engine {

Font* Text::ActiveFont() const {
  return mFont ? mFont.get() : Font::Default().get();
}

float Text::CanvasScale() const {
  if (auto* canvas = GetGameObject()->GetComponentInParent<Canvas>()) {
    return canvas->ScaleFactor();
  }
  return 1.0f;
}

Vector2 Text::RectSize() const {
  const RectTransform* rt = GetRectTransform();
  return rt ? rt->Size() : Vector2{};
}

TextSettings Text::Settings(float scale, Vector2 size) const {
  TextSettings s;
  s.font = ActiveFont();
  s.font_size = mFontSize;
  s.bold = mFontStyle == FontStyle::Bold;
  s.alignment = mAlignment;
  s.line_spacing = mLineSpacing;
  s.rich_text = mRichText;
  s.horizontal = mHorizontalOverflow;
  s.vertical = mVerticalOverflow;
  s.best_fit = mResizeTextForBestFit;
  s.best_fit_min = mResizeTextMinSize;
  s.best_fit_max = mResizeTextMaxSize;
  s.rect_size = size;
  s.scale = scale;
  return s;
}

// The text is compared last so that the cheap tests can reject first. The glyph cache's generation
// counts as an input too, so a layout made under an earlier generation is rebuilt.
bool Text::KeyMatches(const Font* font, float scale, Vector2 size) const {
  const LayoutKey& k = mKey;
  return mHasLayout && k.font == font && k.size == mFontSize && k.style == mFontStyle &&
         k.alignment == mAlignment && k.line_spacing == mLineSpacing && k.rich == mRichText &&
         k.horizontal == mHorizontalOverflow && k.vertical == mVerticalOverflow &&
         k.best_fit == mResizeTextForBestFit && k.best_min == mResizeTextMinSize &&
         k.best_max == mResizeTextMaxSize && k.rect_size.x == size.x && k.rect_size.y == size.y &&
         k.scale == scale && k.generation == GlyphCache::Instance().Generation() && k.text == mText;
}

// The returned reference points at the single cached layout, so a later call with other inputs
// overwrites what it refers to. A setting that affects layout must be in Settings, the key and
// KeyMatches alike, or changing it would leave a stale result.
const TextLayoutResult& Text::LayoutAt(float scale, Vector2 size) {
  const Font* font = ActiveFont();
  if (KeyMatches(font, scale, size)) {
    return mLayout;
  }
  mLayout = LayoutText(mText, Settings(scale, size));
  mKey = {mText,
          font,
          mFontSize,
          mFontStyle,
          mAlignment,
          mLineSpacing,
          mRichText,
          mHorizontalOverflow,
          mVerticalOverflow,
          mResizeTextForBestFit,
          mResizeTextMinSize,
          mResizeTextMaxSize,
          size,
          scale,
          GlyphCache::Instance().Generation()};
  mHasLayout = true;
  return mLayout;
}

const TextLayoutResult& Text::GetLayout() {
  return LayoutAt(CanvasScale(), RectSize());
}

// Only explicit newlines end a line here, and best fit is off so that mFontSize is used. A widest
// line of 150 pixels at scale 1.5 gives 100 canvas units.
float Text::PreferredWidth() {
  const float scale = CanvasScale();
  TextSettings s = Settings(scale, RectSize());
  s.horizontal = HorizontalWrapMode::Overflow;
  s.vertical = VerticalWrapMode::Overflow;
  s.best_fit = false;
  return static_cast<float>(LayoutText(mText, s).width) / scale;
}

float Text::PreferredHeight() {
  const float scale = CanvasScale();
  TextSettings s = Settings(scale, RectSize());
  s.vertical = VerticalWrapMode::Overflow;
  s.best_fit = false;
  return static_cast<float>(LayoutText(mText, s).height) / scale;
}

Rect Text::CaretRect(int index) {
  const TextLayoutResult& layout = GetLayout();
  const RectTransform* rt = GetRectTransform();
  if (!rt || layout.lines.empty()) {
    return {};
  }
  // char_x and char_line hold char_count + 1 entries, so the index after the last character is
  // valid.
  index = std::clamp(index, 0, layout.char_count);
  const TextLine& line = layout.lines[layout.char_line[index]];
  const Rect rect = rt->GetRect();
  const float s = layout.scale;
  // The descender is negative below the baseline. With baseline 20, ascender 16, descender -4 and
  // scale 2, the box starts 8 units above the rectangle's bottom and is 10 high.
  return {rect.x + layout.char_x[index] / s, rect.y + (line.baseline + line.descender) / s, 0,
          (line.ascender - line.descender) / s};
}

int Text::CaretIndexAt(Vector2 local) {
  const TextLayoutResult& layout = GetLayout();
  const RectTransform* rt = GetRectTransform();
  if (!rt || layout.lines.empty()) {
    return 0;
  }
  const Rect rect = rt->GetRect();
  const float px = (local.x - rect.x) * layout.scale;
  const float py = (local.y - rect.y) * layout.scale;

  // 1. The line whose box is nearest vertically.
  size_t best_line = 0;
  float best_distance = 1e30f;
  for (size_t i = 0; i < layout.lines.size(); ++i) {
    const TextLine& line = layout.lines[i];
    const float lo = static_cast<float>(line.baseline + line.descender);
    const float hi = static_cast<float>(line.baseline + line.ascender);
    const float d = py < lo ? lo - py : (py > hi ? py - hi : 0.0f);
    if (d < best_distance) {
      best_distance = d;
      best_line = i;
    }
  }

  // 2. The caret stop on that line nearest horizontally.
  const TextLine& line = layout.lines[best_line];
  int best = line.first_char;
  float best_dx = 1e30f;
  // The inclusive bound lets a line ended by '\n' or by the text's end take the caret after its
  // last character.
  for (int i = line.first_char; i <= line.first_char + line.char_count; ++i) {
    const float dx = std::abs(static_cast<float>(layout.char_x[i]) - px);
    if (dx < best_dx) {
      best_dx = dx;
      best = i;
    }
  }
  return best;
}

bool Text::StaysInsideRect() const {
  return mHorizontalOverflow == HorizontalWrapMode::Wrap &&
         mVerticalOverflow == VerticalWrapMode::Truncate;
}

void Text::PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color) {
  Font* font = ActiveFont();
  const RectTransform* rt = GetRectTransform();
  // The scale test is negated so that NaN is rejected too.
  if (!font || !rt || mText.empty() || !(context.canvas_scale > 0)) {
    return;
  }
  const float s = context.canvas_scale;
  const Rect rect = context.rect;
  const TextLayoutResult& layout = LayoutAt(s, rect.Size());

  // Whole-pixel placement when the graphic maps to pixels at exactly the canvas scale.
  Vector2 origin{rect.x, rect.y};
  const Affine2D& m = context.to_pixels;
  // Glyph offsets are whole pixels, so snapping the origin is enough to align the glyphs. At s = 2
  // an origin landing at pixel 10.3 moves by -0.3 / 2 = -0.15 units.
  if (m.IsAxisAligned() && std::abs(m.a - s) < 1e-4f * s && std::abs(m.d - s) < 1e-4f * s) {
    const Vector2 p = m.Apply(origin);
    origin += Vector2{std::round(p.x) - p.x, std::round(p.y) - p.y} / s;
  }

  const Color32 base = color.ToRGBA8();
  GlyphCache& cache = GlyphCache::Instance();
  for (const PlacedGlyph& g : layout.glyphs) {
    const GlyphInfo* info = cache.Get(*font, g.code, g.pixel_size, g.bold, true);
    if (!info || info->page < 0) {
      continue;
    }
    const float x0 = static_cast<float>(g.x + info->left);
    const float y0 = static_cast<float>(g.y + info->top - info->height);
    const Rect quad{origin.x + x0 / s, origin.y + y0 / s, info->width / s, info->height / s};
    Color32 c = base;
    if (g.has_color) {
      c = g.color;
      // A tag's colour replaces the RGB, but its alpha is scaled by the graphic's, so fading the
      // graphic fades tagged text too: 128 with a base alpha of 128 gives 64.
      c.a = static_cast<uint8_t>(std::lround(g.color.a * (base.a / 255.0f)));
    }
    mesh.AddQuad(cache.Page(info->page), quad, info->uv, c);
  }
}

}  // namespace Engine
