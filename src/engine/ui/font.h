#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/math/rect.h"
#include "engine/render/texture.h"

namespace Engine {

// Vertical metrics at one pixel size; the descender is negative.
struct FontMetrics {
  int ascender = 0;
  int descender = 0;
  int line_height = 0;
};

// A font face loaded with FreeType, with fallback faces for code points it
// lacks. Main thread only.
class Font {
 public:
  // The Debian package that provides the default Japanese font.
  static constexpr const char* kFontPackage = "fonts-ipafont-gothic";

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Null (with an error logged) when the file is missing or not a font.
  static std::shared_ptr<Font> Load(const std::string& path, int face_index = 0);
  // The shared default: $WT_FONT if set, else a Japanese-capable font from
  // fontconfig (":lang=ja"), else a known install path. Null, with an error
  // naming the package to install, when none exists; looked up once.
  static std::shared_ptr<Font> Default();
  // Where Default() looks after fontconfig.
  static const std::vector<std::string>& KnownFontPaths();
  // The path Default() would load ("" when none is found).
  static std::string FindDefaultFontPath();

  void AddFallback(std::shared_ptr<Font> fallback);
  const std::string& Path() const;
  std::string FamilyName() const;
  uint32_t Id() const { return mId; }
  // Whether this face or a fallback has the code point.
  bool HasGlyph(char32_t code) const;
  FontMetrics Metrics(int pixel_size) const;
  // Horizontal kerning between two code points, in pixels (0 without a kerning table).
  int Kerning(char32_t left, char32_t right, int pixel_size) const;

 private:
  friend class GlyphCache;
  struct Impl;
  Font();
  // The face (0 = this one, k = fallback k - 1) and glyph index for a code point.
  void Resolve(char32_t code, int& face, uint32_t& glyph) const;
  Impl* Face(int face) const;

  std::unique_ptr<Impl> mImpl;
  std::vector<std::shared_ptr<Font>> mFallbacks;
  uint32_t mId = 0;
};

// A rasterised glyph: pen-relative bitmap box in pixels (top above the
// baseline) and its place in an atlas page.
struct GlyphInfo {
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int page = -1;  // -1: no bitmap (space, or not rasterised yet)
  Rect uv;
  bool rasterised = false;
};

// Glyphs per (font, code point, pixel size, style), rasterised on first use
// into shared atlas pages (RGBA8, white with coverage in alpha). A full page
// opens a new one; placed glyphs never move, so laid-out text stays valid
// until Clear().
class GlyphCache {
 public:
  static GlyphCache& Instance();

  // Metrics, and with `bitmap` also the atlas placement. Null only without a font.
  const GlyphInfo* Get(const Font& font, char32_t code, int pixel_size, bool bold, bool bitmap);

  int PageCount() const { return static_cast<int>(mPages.size()); }
  const std::shared_ptr<Texture>& Page(int index) const { return mPages.at(index).texture; }
  int PageSize() const { return mPageSize; }
  // Drops every glyph and page and sets the size of new pages (pixels, 64..4096).
  void SetPageSize(int size);
  void Clear();
  // Changes whenever cached glyphs are dropped.
  uint32_t Generation() const { return mGeneration; }

  // A lookup is a hit when the request needs no FreeType work.
  uint64_t Hits() const { return mHits; }
  uint64_t Misses() const { return mMisses; }
  double HitRate() const;
  void ResetCounters();

  size_t GlyphCount() const { return mGlyphs.size(); }

 private:
  struct Key {
    uint32_t font;
    char32_t code;
    uint16_t size;
    bool bold;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct AtlasPage {
    std::shared_ptr<Texture> texture;
    int cursor_x = 0;
    int shelf_y = 0;
    int shelf_height = 0;
  };
  GlyphCache() = default;
  bool LoadMetrics(const Font& font, char32_t code, int pixel_size, bool bold, GlyphInfo& info);
  void Rasterise(const Font& font, char32_t code, int pixel_size, bool bold, GlyphInfo& info);
  bool Place(int width, int height, int& page, int& x, int& y);

  std::unordered_map<Key, GlyphInfo, KeyHash> mGlyphs;
  std::vector<AtlasPage> mPages;
  int mPageSize = 1024;
  uint32_t mGeneration = 1;
  uint64_t mHits = 0;
  uint64_t mMisses = 0;
};

}  // namespace Engine
