/*
 * Loads scalable faces with FreeType, picks a default Japanese-capable font, and turns code points
 * into pixels held in shared atlas textures. A request enters at GlyphCache::Get(), which on a
 * miss has Font::Resolve() choose a face and glyph index, loads the glyph at the wanted size and,
 * when a bitmap is asked for, renders it into the space found by Place(). The pixel size is state
 * on the FreeType face, so SetSize() has to run before metrics, kerning or a glyph are read.
 * Cached entries and atlas pages live until Clear(), which also advances the generation.
 */
#include "engine/ui/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"

namespace Engine {
namespace {

// The lambda runs on the first call and its result is kept, so a failed initialisation is logged
// once and later calls get null without a retry.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
      Log::Error("FreeType could not be initialised");
      return static_cast<FT_Library>(nullptr);
    }
    return lib;
  }();
  return library;
}

uint32_t NextFontId() {
  static uint32_t next = 1;
  return next++;
}

// FreeType's 26.6 values count 1/64 pixel. Adding 63 before the shift rounds up: 65 becomes 128 >>
// 6 = 2.
int RoundUp26_6(FT_Pos v) {
  return static_cast<int>((v + 63) >> 6);
}
int RoundDown26_6(FT_Pos v) {
  return static_cast<int>(v >> 6);
}
int Round26_6(FT_Pos v) {
  return static_cast<int>((v + 32) >> 6);
}

// Asks fontconfig for a face that covers kana, kanji and Latin letters.
std::string FontconfigJapanesePath(int& face_index) {
  if (!FcInit()) {
    return {};
  }
  std::string path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=ja"));
  if (!pattern) {
    return {};
  }
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    int index = 0;
    // FcFontMatch() returns the nearest font even if it lacks the language, so one kana, one kanji
    // and one Latin letter are checked first. The file string belongs to the match and must be
    // copied before FcPatternDestroy().
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
        FcCharSetHasChar(charset, 0x3042) && FcCharSetHasChar(charset, 0x65E5) &&
        FcCharSetHasChar(charset, 'A')) {
      path = reinterpret_cast<const char*>(file);
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
        face_index = index;
      }
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

bool IsReadable(const std::string& path) {
  // The error_code overload yields false for a bad path instead of throwing. Just the file type is
  // tested here; whether the file opens shows later, in FT_New_Face().
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

}  // namespace

struct Font::Impl {
  FT_Face face = nullptr;
  std::string path;
  int current_size = 0;

  ~Impl() {
    if (face) {
      FT_Done_Face(face);
    }
  }

  // current_size mirrors the size last set on the face and lets repeated requests skip FreeType,
  // so code that resizes the face must go through here.
  bool SetSize(int pixel_size) {
    if (current_size == pixel_size) {
      return true;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
      return false;
    }
    current_size = pixel_size;
    return true;
  }
};

Font::Font() : mImpl(std::make_unique<Impl>()), mId(NextFontId()) {}

// Defined here because unique_ptr needs the full definition of Impl to destroy it.
Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& path, int face_index) {
  FT_Library library = Library();
  if (!library) {
    return nullptr;
  }
  if (!IsReadable(path)) {
    Log::Error("font file not found: " + path);
    return nullptr;
  }
  auto font = std::shared_ptr<Font>(new Font());
  if (FT_New_Face(library, path.c_str(), face_index, &font->mImpl->face) != 0) {
    font->mImpl->face = nullptr;
    Log::Error("not a usable font file: " + path);
    return nullptr;
  }
  // Glyphs are loaded at arbitrary sizes with embedded bitmaps ignored, so a bitmap-only face is
  // rejected. Returning drops the font, and ~Impl() frees the face.
  if (!FT_IS_SCALABLE(font->mImpl->face)) {
    Log::Error("font has no scalable outlines: " + path);
    return nullptr;
  }
  FT_Select_Charmap(font->mImpl->face, FT_ENCODING_UNICODE);
  font->mImpl->path = path;
  return font;
}

const std::vector<std::string>& Font::KnownFontPaths() {
  static const std::vector<std::string> paths = {
      "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
      "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
      "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/takao-gothic/TakaoGothic.ttf",
      "/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf",
      "/system/fonts/NotoSansCJK-Regular.ttc",
  };
  return paths;
}

std::string Font::FindDefaultFontPath() {
  if (const char* env = std::getenv("WT_FONT"); env && IsReadable(env)) {
    return env;
  }
  int index = 0;
  if (std::string path = FontconfigJapanesePath(index); IsReadable(path)) {
    return path;
  }
  for (const std::string& path : KnownFontPaths()) {
    if (IsReadable(path)) {
      return path;
    }
  }
  return {};
}

std::shared_ptr<Font> Font::Default() {
  // A null result is kept as well, so a font installed while the program runs is not picked up by
  // later calls.
  static std::shared_ptr<Font> font = [] {
    const std::string path = FindDefaultFontPath();
    if (path.empty()) {
      Log::Error(std::string("no Japanese-capable font found (fontconfig :lang=ja and the "
                             "usual paths); install the package ") +
                 kFontPackage);
      return std::shared_ptr<Font>();
    }
    auto loaded = Load(path);
    if (loaded) {
      // Symbols the Japanese face lacks come from DejaVu when it is installed.
      const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
      if (IsReadable(dejavu) && dejavu != path) {
        loaded->AddFallback(Load(dejavu));
      }
    }
    return loaded;
  }();
  return font;
}

// Add fallbacks before glyphs are requested: GlyphCache keeps an entry under this font's id once
// it is made. A null is ignored, and so is the font itself, which would otherwise hold a reference
// to itself and stay alive.
void Font::AddFallback(std::shared_ptr<Font> fallback) {
  if (fallback && fallback.get() != this) {
    mFallbacks.push_back(std::move(fallback));
  }
}

const std::string& Font::Path() const {
  return mImpl->path;
}

std::string Font::FamilyName() const {
  return mImpl->face && mImpl->face->family_name ? mImpl->face->family_name : "";
}

Font::Impl* Font::Face(int face) const {
  if (face <= 0 || face > static_cast<int>(mFallbacks.size())) {
    return mImpl.get();
  }
  return mFallbacks[face - 1]->mImpl.get();
}

// The first face with a non-zero index wins, in the order the fallbacks were added; their own
// fallbacks are not searched. If none has the code point, face and glyph stay 0, and glyph 0 is
// the main face's missing-glyph shape.
void Font::Resolve(char32_t code, int& face, uint32_t& glyph) const {
  face = 0;
  glyph = FT_Get_Char_Index(mImpl->face, code);
  if (glyph != 0) {
    return;
  }
  for (size_t i = 0; i < mFallbacks.size(); ++i) {
    if (uint32_t g = FT_Get_Char_Index(mFallbacks[i]->mImpl->face, code); g != 0) {
      face = static_cast<int>(i) + 1;
      glyph = g;
      return;
    }
  }
}

bool Font::HasGlyph(char32_t code) const {
  int face = 0;
  uint32_t glyph = 0;
  Resolve(code, face, glyph);
  return glyph != 0;
}

FontMetrics Font::Metrics(int pixel_size) const {
  FontMetrics m;
  if (pixel_size <= 0 || !mImpl->SetSize(pixel_size)) {
    return m;
  }
  const FT_Size_Metrics& sm = mImpl->face->size->metrics;
  // Rounding outwards keeps the whole extent inside the line: an ascender of 900/64 gives 15 and a
  // descender of -200/64 gives -4, so the line is at least 19 pixels high.
  m.ascender = RoundUp26_6(sm.ascender);
  m.descender = RoundDown26_6(sm.descender);
  m.line_height = std::max(RoundUp26_6(sm.height), m.ascender - m.descender);
  return m;
}

int Font::Kerning(char32_t left, char32_t right, int pixel_size) const {
  FT_Face face = mImpl->face;
  if (!FT_HAS_KERNING(face) || pixel_size <= 0 || !mImpl->SetSize(pixel_size)) {
    return 0;
  }
  const FT_UInt a = FT_Get_Char_Index(face, left);
  const FT_UInt b = FT_Get_Char_Index(face, right);
  // Kerning comes from the main face's table, so a pair with a character that face lacks gets
  // none.
  if (a == 0 || b == 0) {
    return 0;
  }
  FT_Vector delta{};
  if (FT_Get_Kerning(face, a, b, FT_KERNING_DEFAULT, &delta) != 0) {
    return 0;
  }
  return Round26_6(delta.x);
}

size_t GlyphCache::KeyHash::operator()(const Key& k) const {
  // The fields land on separate bits: bold on 0, size on 1 to 16, a Unicode code point on 17 to
  // 37, the font id from 40. The steps below mix high bits into low ones, which pick the bucket.
  uint64_t h = (static_cast<uint64_t>(k.font) << 40) ^ (static_cast<uint64_t>(k.code) << 17) ^
               (static_cast<uint64_t>(k.size) << 1) ^ (k.bold ? 1u : 0u);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return static_cast<size_t>(h);
}

GlyphCache& GlyphCache::Instance() {
  static GlyphCache cache;
  return cache;
}

const GlyphInfo* GlyphCache::Get(const Font& font, char32_t code, int pixel_size, bool bold,
                                 bool bitmap) {
  pixel_size = std::clamp(pixel_size, 1, 1024);
  const Key key{font.Id(), code, static_cast<uint16_t>(pixel_size), bold};
  auto it = mGlyphs.find(key);
  if (it == mGlyphs.end()) {
    ++mMisses;
    GlyphInfo info;
    LoadMetrics(font, code, pixel_size, bold, info);
    if (bitmap) {
      Rasterise(font, code, pixel_size, bold, info);
    }
    // The entry is stored even if loading failed, so a bad glyph is not retried. References into
    // an unordered_map survive rehashing, so the pointer stays valid until Clear().
    return &mGlyphs.emplace(key, info).first->second;
  }
  GlyphInfo& info = it->second;
  // An entry first made for layout has metrics but no bitmap; it is completed in place, and this
  // counts as a miss.
  if (bitmap && !info.rasterised) {
    ++mMisses;
    Rasterise(font, code, pixel_size, bold, info);
  } else {
    ++mHits;
  }
  return &info;
}

bool GlyphCache::LoadMetrics(const Font& font, char32_t code, int pixel_size, bool bold,
                             GlyphInfo& info) {
  int face_index = 0;
  uint32_t glyph = 0;
  font.Resolve(code, face_index, glyph);
  Font::Impl* impl = font.Face(face_index);
  if (!impl->face || !impl->SetSize(pixel_size) ||
      FT_Load_Glyph(impl->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
    return false;
  }
  FT_GlyphSlot slot = impl->face->glyph;
  // Emboldening also widens the advance, so it must come before the advance is read.
  if (bold) {
    FT_GlyphSlot_Embolden(slot);
  }
  info.advance = Round26_6(slot->advance.x);
  return true;
}

void GlyphCache::Rasterise(const Font& font, char32_t code, int pixel_size, bool bold,
                           GlyphInfo& info) {
  // Set before anything can fail, so blank or failed glyphs are not rendered again; their page
  // stays -1.
  info.rasterised = true;
  int face_index = 0;
  uint32_t glyph = 0;
  font.Resolve(code, face_index, glyph);
  Font::Impl* impl = font.Face(face_index);
  if (!impl->face || !impl->SetSize(pixel_size) ||
      FT_Load_Glyph(impl->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) {
    return;
  }
  FT_GlyphSlot slot = impl->face->glyph;
  if (bold) {
    FT_GlyphSlot_Embolden(slot);
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
    return;
  }
  const FT_Bitmap& bm = slot->bitmap;
  info.left = slot->bitmap_left;
  info.top = slot->bitmap_top;
  info.width = static_cast<int>(bm.width);
  info.height = static_cast<int>(bm.rows);
  if (info.width == 0 || info.height == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
    return;
  }

  int page = 0, x = 0, y = 0;
  if (!Place(info.width, info.height, page, x, y)) {
    return;
  }
  // Bitmap rows run top-down; texture rows bottom-up.
  Texture& tex = *mPages[page].texture;
  for (int row = 0; row < info.height; ++row) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
    // Flips the rows: a glyph 10 high placed at y = 5 has its top row written to texture row 14.
    const int ty = y + info.height - 1 - row;
    uint8_t* dst = tex.pixels.data() + (static_cast<size_t>(ty) * tex.width + x) * 4;
    for (int col = 0; col < info.width; ++col) {
      // Just alpha is written, since Place() creates pages white and fully transparent.
      dst[col * 4 + 3] = src[col];
    }
  }
  tex.Touch();
  const float size = static_cast<float>(mPageSize);
  info.page = page;
  // Dividing by the current page size is right for existing pages because SetPageSize() drops them
  // all.
  info.uv = {x / size, y / size, info.width / size, info.height / size};
}

// Packs glyphs left to right on shelves of the last page, with a one-pixel gap so neighbours do
// not bleed into each other. On a 64-pixel page, 20x20 glyphs take x = 1, 22 and 43; the fourth
// would pass the edge, so it starts a new shelf at x = 1, y = 22.
bool GlyphCache::Place(int width, int height, int& page, int& x, int& y) {
  constexpr int kPad = 1;
  const int w = width + kPad, h = height + kPad;
  // Ensures that a fresh page can hold the glyph, since the result is not checked again after one
  // is added.
  if (w + kPad > mPageSize || h + kPad > mPageSize) {
    Log::Warning("glyph larger than an atlas page is not drawn");
    return false;
  }
  auto fits = [&](AtlasPage& p) {
    if (p.cursor_x + w + kPad > mPageSize) {
      p.shelf_y += p.shelf_height;
      p.cursor_x = 0;
      p.shelf_height = 0;
    }
    return p.shelf_y + h + kPad <= mPageSize;
  };
  if (mPages.empty() || !fits(mPages.back())) {
    AtlasPage fresh;
    fresh.texture = Texture::Solid(mPageSize, mPageSize, 0xffffff00u);
    mPages.push_back(std::move(fresh));
  }
  AtlasPage& p = mPages.back();
  page = static_cast<int>(mPages.size()) - 1;
  x = p.cursor_x + kPad;
  y = p.shelf_y + kPad;
  p.cursor_x += w;
  p.shelf_height = std::max(p.shelf_height, h);
  return true;
}

void GlyphCache::SetPageSize(int size) {
  mPageSize = std::clamp(size, 64, 4096);
  Clear();
}

// Invalidates every pointer Get() has returned; holders can compare Generation() to notice. The
// hit and miss counters are kept.
void GlyphCache::Clear() {
  mGlyphs.clear();
  mPages.clear();
  ++mGeneration;
}

double GlyphCache::HitRate() const {
  const uint64_t total = mHits + mMisses;
  return total ? static_cast<double>(mHits) / static_cast<double>(total) : 0.0;
}

void GlyphCache::ResetCounters() {
  mHits = 0;
  mMisses = 0;
}

}  // namespace Engine
