#pragma once

#include <memory>
#include <string>

#include "engine/ui/canvas.h"
#include "engine/ui/font.h"
#include "engine/ui/text_layout.h"

namespace Engine {

enum class FontStyle { Normal, Bold };

// A run of UTF-8 text drawn with FreeType glyphs. Sizes are in canvas
// units; glyphs are rasterised at size times the canvas scale, so text stays
// crisp on any screen. With `mRichText`, <color=...>, <b> and <size=N> tags
// style parts of the text. Lines wrap at word boundaries, and between any
// two CJK characters.
class Text : public Graphic {
 public:
  std::string mText;
  std::shared_ptr<Font> mFont;  // null = Font::Default()
  int mFontSize = 14;
  FontStyle mFontStyle = FontStyle::Normal;
  TextAnchor mAlignment = TextAnchor::UpperLeft;
  float mLineSpacing = 1.0f;
  bool mRichText = true;
  HorizontalWrapMode mHorizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode mVerticalOverflow = VerticalWrapMode::Truncate;
  bool mResizeTextForBestFit = false;
  int mResizeTextMinSize = 10;
  int mResizeTextMaxSize = 40;

  Font* ActiveFont() const;
  // The layout at the canvas scale, cached until the text, a setting, the
  // rectangle or the scale changes.
  const TextLayoutResult& GetLayout();
  // Width of the text without wrapping, canvas units.
  float PreferredWidth();
  // Height of the text wrapped at the current width, canvas units.
  float PreferredHeight();
  int LineCount() { return static_cast<int>(GetLayout().lines.size()); }
  // The font size the last layout used (best fit's choice).
  int CachedFontSize() { return GetLayout().font_size; }

  // The caret box before code point `index` of the shown text (local space).
  Rect CaretRect(int index);
  // The caret index nearest a local point.
  int CaretIndexAt(Vector2 local);

  void PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color) override;
  bool StaysInsideRect() const override;

 private:
  struct LayoutKey {
    std::string text;
    const Font* font = nullptr;
    int size = 0;
    FontStyle style = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float line_spacing = 0;
    bool rich = false;
    HorizontalWrapMode horizontal = HorizontalWrapMode::Wrap;
    VerticalWrapMode vertical = VerticalWrapMode::Truncate;
    bool best_fit = false;
    int best_min = 0;
    int best_max = 0;
    Vector2 rect_size;
    float scale = 0;
    uint32_t generation = 0;
  };

  float CanvasScale() const;
  Vector2 RectSize() const;
  TextSettings Settings(float scale, Vector2 size) const;
  // Whether the cached layout was made from the current settings.
  bool KeyMatches(const Font* font, float scale, Vector2 size) const;
  const TextLayoutResult& LayoutAt(float scale, Vector2 size);

  LayoutKey mKey;
  bool mHasLayout = false;
  TextLayoutResult mLayout;
};

}  // namespace Engine
