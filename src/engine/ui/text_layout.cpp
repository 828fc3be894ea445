/*
 * Turns UTF-8 text with optional style tags into positioned glyphs, lines and caret stops, in
 * whole pixels. LayoutText is the way in: ParseRichText decodes the bytes and strips tags into one
 * styled character per code point shown, then a Layouter measures advances, breaks lines, stacks
 * them and places glyphs. Character indices in the result refer to that stripped list, not to the
 * bytes. Best fit repeats parsing and layout at several sizes and reads only whether each one
 * fits.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "engine/ui/font.h"

namespace Engine {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSpace(char32_t c) {
  return c == ' ' || c == '\t' || c == 0x3000;
}

bool IsCjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) ||  // radicals, CJK punctuation, kana, ideographs
         (c >= 0xAC00 && c <= 0xD7AF) ||  // hangul
         (c >= 0xF900 && c <= 0xFAFF) ||  // compatibility ideographs
         (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width forms
         (c >= 0x20000 && c <= 0x3FFFF);  // extension planes
}

// Characters a line must not start with.
bool IsNoLineStart(char32_t c) {
  static constexpr std::u32string_view kChars =
      U"、。，．・：；？！゛゜ヽヾゝゞ々ー）］｝」』】〕〉》〙〗〟’”｠»"
      U"ぁぃぅぇぉっゃゅょゎゕゖァィゥェォッャュョヮヵヶ…‥～〜,.:;!?)]}";
  return kChars.find(c) != std::u32string_view::npos;
}

// Characters a line must not end with.
bool IsNoLineEnd(char32_t c) {
  static constexpr std::u32string_view kChars = U"（［｛「『【〔〈《〘〖〝‘“｟«([{";
  return kChars.find(c) != std::u32string_view::npos;
}

struct NamedColor {
  std::string_view name;
  uint32_t rgb;
};

constexpr NamedColor kNamedColors[] = {
    {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
};

// One pair of matching quotes is dropped, hex is tried before names, and `out` is written only on
// success. "Orange" matches 0xffa500 and gives 255, 165, 0 with full alpha.
bool ParseColor(std::string_view value, Color32& out) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  if (auto hex = Color::FromHex(value)) {
    out = hex->ToRGBA8();
    return true;
  }
  for (const NamedColor& named : kNamedColors) {
    if (named.name.size() == value.size() &&
        std::equal(value.begin(), value.end(), named.name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
      out = {static_cast<uint8_t>(named.rgb >> 16), static_cast<uint8_t>(named.rgb >> 8),
             static_cast<uint8_t>(named.rgb), 255};
      return true;
    }
  }
  return false;
}

// Accepts plain digits from 1 to 500, so a sign, unit or decimal point fails. The four-character
// limit keeps the sum from overflowing; "0024" still gives 24.
bool ParseSize(std::string_view value, int& out) {
  if (value.empty() || value.size() > 4) {
    return false;
  }
  int n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') {
      return false;
    }
    n = n * 10 + (c - '0');
  }
  if (n <= 0 || n > 500) {
    return false;
  }
  out = n;
  return true;
}

// Tag state while parsing rich text.
struct RichState {
  // The last entry is the style in force, so closing a tag brings back the enclosing one. Each
  // kind has its own stack or count, which lets tags of different kinds overlap without being
  // nested.
  std::vector<Color32> colors;
  std::vector<int> sizes;
  int bold = 0;
  int italic = 0;

  // Applies the tag `body` (between < and >); false leaves it as text.
  bool Apply(std::string_view body) {
    if (body == "b") {
      ++bold;
    } else if (body == "/b") {
      return bold > 0 && (--bold, true);
    } else if (body == "i") {
      ++italic;
    } else if (body == "/i") {
      return italic > 0 && (--italic, true);
    } else if (body == "/color") {
      return !colors.empty() && (colors.pop_back(), true);
    } else if (body == "/size") {
      return !sizes.empty() && (sizes.pop_back(), true);
    } else if (body.starts_with("color=")) {
      Color32 c;
      if (!ParseColor(body.substr(6), c)) {
        return false;
      }
      colors.push_back(c);
    } else if (body.starts_with("size=")) {
      int s = 0;
      if (!ParseSize(body.substr(5), s)) {
        return false;
      }
      sizes.push_back(s);
    } else {
      return false;
    }
    return true;
  }
};

// Glyphs beyond 1024 pixels are not rasterised; sizes are clamped to that.
int PixelSize(int size, float scale) {
  const float px = static_cast<float>(size) * scale;
  return std::isfinite(px) ? std::clamp(static_cast<int>(std::lround(px)), 1, 1024) : 1;
}

// Lays out one styled text at one base size. It keeps references to the settings and characters,
// so both must outlive it, and it dereferences the font, which must not be null.
class Layouter {
 public:
  Layouter(const TextSettings& settings, const std::vector<StyledChar>& chars, int base_size)
      : mSettings(settings), mChars(chars), mBaseSize(base_size) {}

  TextLayoutResult Run() {
    TextLayoutResult r;
    r.scale = mSettings.scale;
    r.font_size = mBaseSize;
    r.char_count = static_cast<int>(mChars.size());
    mRectW = static_cast<int>(std::lround(mSettings.rect_size.x * mSettings.scale));
    mRectH = static_cast<int>(std::lround(mSettings.rect_size.y * mSettings.scale));
    // The order matters: breaking needs the advances, line metrics need the lines, and placing
    // needs baselines still measured from the top.
    Measure();
    BreakLines(r);
    MeasureLines(r);
    Place(r);
    return r;
  }

 private:
  int CharPixelSize(size_t i) const { return PixelSize(mChars[i].size, mSettings.scale); }

  // 1. Advances, kerning folded into the left character.
  void Measure() {
    GlyphCache& cache = GlyphCache::Instance();
    Font& font = *mSettings.font;
    mAdvance.assign(mChars.size(), 0);
    for (size_t i = 0; i < mChars.size(); ++i) {
      const StyledChar& c = mChars[i];
      if (c.code == '\n' || c.code == '\r') {
        continue;
      }
      const int px = CharPixelSize(i);
      const char32_t code = c.code == '\t' ? U' ' : c.code;
      const GlyphInfo* g = cache.Get(font, code, px, c.bold, false);
      // A tab is as wide as four spaces. A character without a glyph takes no width but keeps its
      // entry, so mAdvance stays index for index with mChars.
      mAdvance[i] = g ? g->advance * (c.code == '\t' ? 4 : 1) : 0;
      // Kerning applies only between neighbours of equal pixel size, and the zero test skips
      // newlines and characters without width.
      if (i > 0 && mAdvance[i - 1] != 0 && CharPixelSize(i - 1) == px) {
        mAdvance[i - 1] += font.Kerning(mChars[i - 1].code, c.code, px);
      }
    }
  }

  void EmitLine(TextLayoutResult& r, int first, int count) {
    TextLine line;
    line.first_char = first;
    line.char_count = count;
    int width = 0, visible_width = 0;
    for (int i = first; i < first + count; ++i) {
      width += mAdvance[i];
      // Trailing spaces stay in the line, so carets can stand among them, but not in its width, so
      // alignment ignores them: advances 8, 8, 4, 4 ending in two spaces give 16.
      if (!IsSpace(mChars[i].code)) {
        visible_width = width;
      }
    }
    line.width = visible_width;
    r.lines.push_back(line);
  }

  // 2. Lines: forced at '\n', wrapped at break opportunities, or between
  // any two characters when a word alone is wider than the rectangle.
  void BreakLines(TextLayoutResult& r) {
    const bool wrap = mSettings.horizontal == HorizontalWrapMode::Wrap;
    const int max_width = wrap ? std::max(mRectW, 0) : std::numeric_limits<int>::max();
    const int n = static_cast<int>(mChars.size());
    int line_start = 0, width = 0, last_break = -1;
    for (int i = 0; i < n; ++i) {
      const char32_t c = mChars[i].code;
      if (c == '\n') {
        EmitLine(r, line_start, i - line_start);
        line_start = i + 1;
        width = 0;
        last_break = -1;
        continue;
      }
      if (i > line_start && CanBreakBetween(mChars[i - 1].code, c)) {
        last_break = i;
      }
      // Spaces never start a wrap, so they may hang past the edge. Requiring i > line_start puts
      // at least one character on a line even in a zero-width rectangle. With 10-pixel characters
      // and a width of 50, "aaa bbb" overflows at the second b; the cut falls before the first b,
      // whose 10 pixels are carried to the new line.
      if (wrap && !IsSpace(c) && i > line_start && width + mAdvance[i] > max_width) {
        const int cut = last_break > line_start ? last_break : i;
        EmitLine(r, line_start, cut - line_start);
        line_start = cut;
        width = 0;
        for (int k = cut; k < i; ++k) {
          width += mAdvance[k];
        }
        last_break = -1;
      }
      width += mAdvance[i];
    }
    // Runs even for empty text or after a final '\n', so there is at least one line, which
    // MeasureLines relies on when it reads the last.
    EmitLine(r, line_start, n - line_start);
  }

  // 3. Vertical metrics of each line, from its largest size.
  void MeasureLines(TextLayoutResult& r) {
    Font& font = *mSettings.font;
    int cursor = 0;
    for (TextLine& line : r.lines) {
      int px = PixelSize(mBaseSize, mSettings.scale);
      if (line.char_count > 0) {
        px = 0;
        for (int i = line.first_char; i < line.first_char + line.char_count; ++i) {
          px = std::max(px, CharPixelSize(i));
        }
      }
      const FontMetrics m = font.Metrics(px);
      line.ascender = m.ascender;
      line.descender = m.descender;
      const float spacing = std::isfinite(mSettings.line_spacing)
                                ? std::clamp(mSettings.line_spacing, 0.0f, 100.0f)
                                : 1.0f;
      line.height = std::max(1, static_cast<int>(std::lround(m.line_height * spacing)));
      line.baseline = cursor + line.ascender;  // from the top; flipped to the bottom once the block is placed
      cursor += line.height;
      r.width = std::max(r.width, line.width);
    }
    const TextLine& last = r.lines.back();
    // Line spacing below the last line is not counted. Two lines of height 20 with ascender 15 and
    // descender -4 give 40 - 20 + 19 = 39.
    r.height = cursor - last.height + (last.ascender - last.descender);
  }

  // 4. Truncation, alignment and glyph positions.
  void Place(TextLayoutResult& r) {
    const bool truncate = mSettings.vertical == VerticalWrapMode::Truncate;
    int block = 0;
    bool clipped = false;
    for (TextLine& line : r.lines) {
      // Still measured downwards from the top. Once a line does not fit, `clipped` hides the later
      // ones as well, even smaller ones, and `block` ends as the bottom of the last visible line.
      const int bottom = line.baseline - line.descender;
      line.visible = !clipped && (!truncate || bottom <= mRectH);
      clipped = clipped || !line.visible;
      if (line.visible) {
        block = bottom;
      }
    }
    r.fits = !clipped && r.height <= mRectH && r.width <= mRectW;

    // Relies on TextAnchor's order, three columns per row: MiddleRight is 5, so column 2 and row
    // 1.
    const int column = static_cast<int>(mSettings.alignment) % 3;
    const int row = static_cast<int>(mSettings.alignment) / 3;
    // Height of the block's top above the rectangle's bottom. For a rectangle 100 high and a block
    // of 39, upper gives 100, middle 70 and lower 39.
    const int top = row == 0 ? mRectH : (row == 1 ? (mRectH + block + 1) / 2 : block);

    r.char_x.assign(mChars.size() + 1, 0);
    r.char_line.assign(mChars.size() + 1, 0);
    for (size_t li = 0; li < r.lines.size(); ++li) {
      TextLine& line = r.lines[li];
      line.x = column == 0 ? 0 : (column == 1 ? (mRectW - line.width) / 2 : mRectW - line.width);
      line.baseline = top - line.baseline;
      int pen = line.x;
      const int end = line.first_char + line.char_count;
      for (int i = line.first_char; i < end; ++i) {
        r.char_x[i] = pen;
        r.char_line[i] = static_cast<int>(li);
        const StyledChar& c = mChars[i];
        if (line.visible && !IsSpace(c.code) && c.code >= 0x20) {
          r.glyphs.push_back(
              {c.code, pen, line.baseline, CharPixelSize(i), c.bold, c.has_color, c.color});
        }
        pen += mAdvance[i];
      }
      // The line's end (its '\n', or the end of the text) takes the caret after it.
      if (end <= static_cast<int>(mChars.size())) {
        // After a soft wrap the next line begins at this same index and overwrites the entry, so
        // the caret there shows at the start of the next line. After a '\n' the next line begins
        // one further on and the entry stays.
        r.char_x[end] = pen;
        r.char_line[end] = static_cast<int>(li);
      }
    }
  }

  const TextSettings& mSettings;
  const std::vector<StyledChar>& mChars;
  int mBaseSize;
  int mRectW = 0;
  int mRectH = 0;
  std::vector<int> mAdvance;
};

}  // namespace

// A bad sequence yields one replacement and moves on by a single byte, so decoding picks up again
// at the next valid lead byte: E4 BD 41 gives U+FFFD, U+FFFD, 'A'.
std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t code = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    } else if ((b0 & 0xE0) == 0xC0) {
      extra = 1, code = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      extra = 2, code = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      extra = 3, code = b0 & 0x07, min = 0x10000;
    } else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (i + extra >= text.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      code = (code << 6) | (b & 0x3F);
    }
    // `min` rejects overlong forms: C0 80 decodes to 0, below the 0x80 that a two-byte sequence
    // must reach.
    if (!ok || code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    out.push_back(code);
    i += extra + 1;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) {
    // Surrogates and values past U+10FFFF have no UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

size_t CodePointCount(std::string_view text) {
  return DecodeUtf8(text).size();
}

std::vector<StyledChar> ParseRichText(std::string_view text, int size, bool bold, bool rich) {
  const std::u32string codes = DecodeUtf8(text);
  std::vector<StyledChar> out;
  out.reserve(codes.size());
  RichState state;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (rich && codes[i] == '<') {
      const size_t close = codes.find(U'>', i + 1);
      // A '<' without a '>' within 64 code points is plain text. The body goes back to UTF-8
      // because the tag parser works on bytes.
      if (close != std::u32string::npos && close - i <= 64) {
        const std::string body =
            EncodeUtf8(std::u32string_view(codes).substr(i + 1, close - i - 1));
        if (body.find('<') == std::string::npos && state.Apply(body)) {
          i = close;
          continue;
        }
      }
    }
    StyledChar c;
    c.code = codes[i];
    // A size tag replaces the base size rather than scaling it, so best fit does not shrink tagged
    // text.
    c.size = state.sizes.empty() ? size : state.sizes.back();
    c.bold = bold || state.bold > 0;
    c.has_color = !state.colors.empty();
    if (c.has_color) {
      c.color = state.colors.back();
    }
    out.push_back(c);
  }
  return out;
}

bool CanBreakBetween(char32_t before, char32_t after) {
  // The order of the tests decides the result. Refusing a break before a space keeps spaces at the
  // end of the upper line, and a break after a space is granted before punctuation is looked at. A
  // hyphen allows a break after itself but not inside a run such as "--".
  if (IsSpace(after) || before == '\n') {
    return false;
  }
  if (IsSpace(before)) {
    return true;
  }
  if (IsNoLineStart(after) || IsNoLineEnd(before)) {
    return false;
  }
  if (IsCjk(before) || IsCjk(after)) {
    return true;
  }
  return before == '-' && after != '-';
}

TextLayoutResult LayoutText(std::string_view text, const TextSettings& settings) {
  // The negated test also catches NaN. The result has no lines, but one entry in each caret table
  // keeps index 0 readable.
  if (!settings.font || !(settings.scale > 0) || !std::isfinite(settings.scale)) {
    TextLayoutResult empty;
    empty.char_x.assign(1, 0);
    empty.char_line.assign(1, 0);
    return empty;
  }
  if (!settings.best_fit) {
    const int size = std::max(1, settings.font_size);
    const auto chars = ParseRichText(text, size, settings.bold, settings.rich_text);
    return Layouter(settings, chars, size).Run();
  }

  // Best fit: the largest size in [min, max] whose text fits the rectangle.
  int lo = std::max(1, std::min(settings.best_fit_min, settings.best_fit_max));
  int hi = std::max(lo, settings.best_fit_max);
  // Stays at the smallest size when nothing fits. The binary search assumes that if a size fits,
  // smaller ones do too. From 10 to 40 it tries 25, then 33 if that fits or 17 if not.
  int best = lo;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const auto chars = ParseRichText(text, mid, settings.bold, settings.rich_text);
    if (Layouter(settings, chars, mid).Run().fits) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  const auto chars = ParseRichText(text, best, settings.bold, settings.rich_text);
  return Layouter(settings, chars, best).Run();
}

}  // namespace Engine
