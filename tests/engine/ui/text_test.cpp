/*
 * Exercises text from the parser up to the draw list: decoding UTF-8, stripping rich-text tags,
 * breaking lines, caching glyphs, and placing quads. Tests that need a scene put a Text under the
 * fixture's canvas, change its public fields in place, and then ask for the layout or a draw list;
 * no explicit refresh call is made in between. Rect and font sizes are given in canvas units while
 * layout and vertices come back in pixels, so at the fixture's scale of 2 the expected numbers are
 * doubled. The glyph cache is one shared instance, so tests that reconfigure or count it must
 * manage its state themselves.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/ui/font.h"
#include "engine/ui/text.h"
#include "ui_fixture.h"

namespace {

using Engine::GlyphCache;
using Engine::Text;
using Engine::UiDrawList;

class TextTest : public Testing::UiFixture {
 protected:
  // The base must run first, because it builds the canvas that MakeText needs. A fatal assertion
  // in SetUp keeps the test body from running, so a machine without the default font gets this one
  // message instead of a null font deeper in.
  void SetUp() override {
    UiFixture::SetUp();
    ASSERT_NE(Engine::Font::Default(), nullptr) << "install " << Engine::Font::kFontPackage;
  }

  // The rect sits at the canvas's bottom-left corner and size is in canvas units. The {300, 50}
  // used by several tests is therefore 600 by 100 pixels, and font size 20 is 40 pixels.
  Text* MakeText(const std::string& content, Engine::Vector2 size, int font_size = 20) {
    Text* text = MakeGraphic<Text>("text", Root(), {0, 0}, size);
    text->mText = content;
    text->mFontSize = font_size;
    return text;
  }

  // Each glyph is two triangles, or 6 indices, so a command with 30 indices counts as 5 glyphs.
  // Commands without a texture are skipped, but a textured image would be counted too, so use this
  // on scenes where text is the only textured content.
  static int GlyphQuads(const UiDrawList& list) {
    int quads = 0;
    for (const auto& cmd : list.commands) {
      if (cmd.texture) {
        quads += static_cast<int>(cmd.index_count / 6);
      }
    }
    return quads;
  }

  // The visible characters of each line, as UTF-8.
  static std::vector<std::string> LineTexts(Text& text) {
    // Line ranges count code points, not bytes, so the text is decoded before it is cut; slicing
    // the UTF-8 string would split Japanese characters. The callers pass text without tags, which
    // keeps the decoded text and the layout's characters in step.
    const auto& layout = text.GetLayout();
    const std::u32string codes = Engine::DecodeUtf8(text.mText);
    std::vector<std::string> lines;
    for (const auto& line : layout.lines) {
      std::u32string s = codes.substr(line.first_char, line.char_count);
      // A line that wrapped may still own the space it broke at. Trimming it lets callers compare
      // words alone.
      while (!s.empty() && s.back() == U' ') {
        s.pop_back();
      }
      lines.push_back(Engine::EncodeUtf8(s));
    }
    return lines;
  }
};

TEST_F(TextTest, DefaultFontCoversJapaneseAndLatin) {
  auto font = Engine::Font::Default();
  EXPECT_FALSE(font->Path().empty());
  EXPECT_TRUE(font->HasGlyph(U'A'));
  EXPECT_TRUE(font->HasGlyph(U'こ'));
  EXPECT_TRUE(font->HasGlyph(U'漢'));
  // The search on its own must arrive at the same path the loaded default font reports.
  EXPECT_EQ(Engine::Font::FindDefaultFontPath(), font->Path());
}

TEST_F(TextTest, LoadingAMissingFontFailsWithAnError) {
  EXPECT_EQ(Engine::Font::Load("/nonexistent/font.ttf"), nullptr);
  EXPECT_TRUE(LogContains("font file not found"));
  // This file is expected to exist but holds no font data, so loading gets past the existence
  // check and fails in the second way, with its own message. On a host without the file the wrong
  // message would appear.
  EXPECT_EQ(Engine::Font::Load("/etc/hostname"), nullptr);
  EXPECT_TRUE(LogContains("not a usable font file"));
}

TEST_F(TextTest, EnglishAndJapaneseProduceOneQuadPerGlyph) {
  Text* text = MakeText("Hello", {300, 50});
  auto lists = Draw();
  EXPECT_EQ(GlyphQuads(lists[0]), 5);
  ASSERT_FALSE(lists[0].commands.empty());
  EXPECT_EQ(lists[0].commands[0].texture, GlyphCache::Instance().Page(0));

  text->mText = "こんにちは";
  lists = Draw();
  EXPECT_EQ(GlyphQuads(lists[0]), 5);

  text->mText = "a b\tc";  // spaces draw nothing
  EXPECT_EQ(GlyphQuads(Draw()[0]), 3);
}

TEST_F(TextTest, GlyphsAreRasterisedAtCanvasScaleOnWholePixels) {
  Text* text = MakeText("H", {100, 50}, 20);
  auto lists = Draw();
  const Engine::Rect at_two = CommandBounds(lists[0], lists[0].commands[0]);
  // The width now equals the 540 reference, so one unit is one pixel. The same Text is drawn again
  // and must get a 20-pixel glyph where the first draw used 40.
  Engine::Screen::SetSize(540, 960);  // scale 1
  lists = Draw();
  const Engine::Rect at_one = CommandBounds(lists[0], lists[0].commands[0]);
  EXPECT_EQ(text->GetLayout().glyphs[0].pixel_size, 20);
  // Rasterised at 40 px rather than stretched: about twice as tall, on whole pixels.
  EXPECT_NEAR(at_two.height, at_one.height * 2, 2.0f);
  EXPECT_FLOAT_EQ(at_two.x, std::round(at_two.x));
  EXPECT_FLOAT_EQ(at_two.y, std::round(at_two.y));
  EXPECT_FLOAT_EQ(at_two.height, std::round(at_two.height));
}

TEST_F(TextTest, EnglishWrapsAtSpacesInsideTheWidth) {
  Text* text = MakeText("the quick brown fox jumps over the lazy dog", {120, 400});
  const auto lines = LineTexts(*text);
  ASSERT_GT(lines.size(), 2u);
  const auto& layout = text->GetLayout();
  for (const auto& line : layout.lines) {
    // 120 units of width are 240 pixels.
    EXPECT_LE(line.width, 120 * 2);
  }
  // Every line holds whole words.
  std::string joined;
  for (const auto& l : lines) {
    // Position 0 would mean a leading space. The space at a break has to stay at the end of the
    // previous line, where LineTexts trims it.
    EXPECT_EQ(l.find_first_of(' ') == 0, false) << l;
    joined += (joined.empty() ? "" : " ") + l;
  }
  // Joining with single spaces restores the sentence only if nothing was dropped and no word was
  // split, since a split word would gain a space here.
  EXPECT_EQ(joined, text->mText);
}

TEST_F(TextTest, LongWordBreaksBetweenLetters) {
  Text* text = MakeText("abcdefghijklmnopqrstuvwxyz", {60, 400});
  const auto lines = LineTexts(*text);
  ASSERT_GT(lines.size(), 1u);
  std::string joined;
  for (const auto& l : lines) {
    // No separator this time: a break inside a word consumes no character, so plain concatenation
    // must give back the alphabet.
    joined += l;
  }
  EXPECT_EQ(joined, text->mText);
  for (const auto& line : text->GetLayout().lines) {
    EXPECT_LE(line.width, 120);
  }
}

TEST_F(TextTest, JapaneseWrapsBetweenCharactersButNotBeforeClosingPunctuation) {
  Text* text =
      MakeText("今日はいい天気ですね。明日も晴れるでしょう。", {100, 400});  // 5 chars per line
  const auto lines = LineTexts(*text);
  // The text has 22 characters. Even if each line took a sixth, hanging character, four lines
  // would be needed.
  ASSERT_GE(lines.size(), 4u);
  for (const auto& line : text->GetLayout().lines) {
    // Five 40-pixel characters fill the 200 pixels, and a sixth may hang. The first full stop is
    // the 11th character, so with strict rows of five it would open the third line.
    EXPECT_LE(line.width, 200 + 40);  // a closing mark may hang onto the line
  }
  for (const auto& l : lines) {
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the line begins with the mark.
    EXPECT_NE(l.rfind("。", 0), 0u) << "line starts with a full stop: " << l;
  }
}

TEST_F(TextTest, ExplicitNewlinesSplitLines) {
  Text* text = MakeText("one\ntwo\n\nfour", {300, 400});
  // Two newlines in a row keep an empty line between them, and the newlines themselves belong to
  // no line.
  EXPECT_EQ(LineTexts(*text), (std::vector<std::string>{"one", "two", "", "four"}));
}

TEST_F(TextTest, RichTextColoursChangeVertexColours) {
  Text* text = MakeText("a<color=#ff0000>b<color=#00ff0080>c</color>d</color>e", {300, 50});
  // The component's alpha multiplies the alpha of a tag. Half of 255 rounds to 128 for the opaque
  // red, and half of 0x80 gives 64 for the green.
  text->mColor = {1, 1, 1, 0.5f};
  const auto lists = Draw();
  ASSERT_EQ(GlyphQuads(lists[0]), 5);
  const auto& v = lists[0].vertices;
  auto rgba = [&](int quad) {
    // Glyph quads have four vertices each and follow text order, so the first vertex of quad 2 is
    // vertex 8. The bytes are widened to int so that a failure prints numbers.
    const auto& x = v[quad * 4];
    return std::array<int, 4>{x.r, x.g, x.b, x.a};
  };
  // White surrounds the tags, and quad 3 shows that closing the inner tag returns to red, not to
  // the component's colour.
  EXPECT_EQ(rgba(0), (std::array<int, 4>{255, 255, 255, 128}));
  EXPECT_EQ(rgba(1), (std::array<int, 4>{255, 0, 0, 128}));
  EXPECT_EQ(rgba(2), (std::array<int, 4>{0, 255, 0, 64}));
  EXPECT_EQ(rgba(3), (std::array<int, 4>{255, 0, 0, 128}));
  EXPECT_EQ(rgba(4), (std::array<int, 4>{255, 255, 255, 128}));
}

struct RichCase {
  const char* text;
  const char* visible;  // characters left after tags are stripped
};

// GoogleTest finds this by argument lookup and prints the markup for a failing case instead of the
// struct's raw bytes.
void PrintTo(const RichCase& c, std::ostream* os) {
  *os << c.text;
}

// The parser is a free function, so no world, canvas or font is set up.
class RichTextParseTest : public ::testing::TestWithParam<RichCase> {};

TEST_P(RichTextParseTest, TagsAreStrippedOnlyWhenValid) {
  const auto chars = Engine::ParseRichText(GetParam().text, 14, false, true);
  std::u32string visible;
  for (const auto& c : chars) {
    visible.push_back(c.code);
  }
  EXPECT_EQ(Engine::EncodeUtf8(visible), GetParam().visible);
}

// A tag that cannot be parsed, or a closing tag with nothing open, stays in the text as typed. In
// "<<b>x</b>" only the first bracket is left over, giving "<x". Colours may be names, quoted, or
// written with three or eight hex digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextParseTest,
    ::testing::Values(RichCase{"<color=red>x</color>", "x"}, RichCase{"<b>bold</b>", "bold"},
                      RichCase{"<size=30>big</size>", "big"},
                      RichCase{"<color=#12345678>x</color>", "x"},
                      RichCase{"<color=nope>x", "<color=nope>x"},
                      RichCase{"a</color>b", "a</color>b"}, RichCase{"1 < 2 > 0", "1 < 2 > 0"},
                      RichCase{"<size=abc>x", "<size=abc>x"}, RichCase{"<<b>x</b>", "<x"},
                      RichCase{"<color=\"#0f0\">g</color>", "g"}));

TEST(RichTextStyleTest, NestedTagsRestoreOuterStyle) {
  const auto chars =
      Engine::ParseRichText("<b>a<size=30>b</size></b>c<color=blue>d</color>", 14, false, true);
  // The tags add no entries. The b keeps the outer bold and takes size 30; once both tags are
  // closed, c is plain again; d alone has a colour.
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_TRUE(chars[0].bold);
  EXPECT_EQ(chars[0].size, 14);
  EXPECT_TRUE(chars[1].bold);
  EXPECT_EQ(chars[1].size, 30);
  EXPECT_FALSE(chars[2].bold);
  EXPECT_FALSE(chars[2].has_color);
  EXPECT_TRUE(chars[3].has_color);
  EXPECT_EQ(chars[3].color.b, 255);
}

TEST(Utf8Test, MalformedBytesBecomeReplacementCharacters) {
  // The literal is split because a hex escape takes as many hex digits as follow, and b is one.
  // Written together it would be a single escape that is out of range for a char.
  EXPECT_EQ(Engine::DecodeUtf8("a\xff"
                               "b"),
            U"a\uFFFDb");
  // Each undecodable byte gives its own U+FFFD, so two bad bytes give two. The pair C0 AF is a
  // two-byte spelling of a slash and must not decode to one.
  EXPECT_EQ(Engine::DecodeUtf8("\xe3\x81"), U"\uFFFD\uFFFD");  // truncated
  EXPECT_EQ(Engine::DecodeUtf8("\xc0\xaf"), U"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(Engine::DecodeUtf8("日本"), U"日本");
  EXPECT_EQ(Engine::EncodeUtf8(U"日本a"), "日本a");
  EXPECT_EQ(Engine::CodePointCount("あいう"), 3u);
}

TEST_F(TextTest, GlyphCacheHitsOnSecondLayout) {
  MakeText("Cache test ぎゅっと", {400, 50});
  GlyphCache& cache = GlyphCache::Instance();
  // Glyphs left by earlier tests would turn first-time lookups into hits, so the cache is emptied
  // before the counters are zeroed.
  cache.Clear();
  cache.ResetCounters();
  Draw();
  const uint64_t misses = cache.Misses();
  EXPECT_GT(misses, 0u);

  // A second text with the same characters, and a second frame: hits only.
  MakeText("Cache test ぎゅっと", {400, 50});
  const uint64_t hits_before = cache.Hits();
  Draw();
  EXPECT_EQ(cache.Misses(), misses);
  EXPECT_GT(cache.Hits(), hits_before);
  EXPECT_GT(cache.HitRate(), 0.5);
}

TEST_F(TextTest, FullAtlasPageOpensAnother) {
  GlyphCache& cache = GlyphCache::Instance();
  // With 64-pixel pages and 60-pixel characters a page fills after about one glyph, so 15
  // characters need several pages while still drawing 15 quads.
  cache.SetPageSize(64);
  Text* text = MakeText("あいうえおかきくけこさしすせそ", {2000, 100}, 30);  // 60 px glyphs
  const auto lists = Draw();
  EXPECT_GT(cache.PageCount(), 1);
  EXPECT_EQ(GlyphQuads(lists[0]), 15);
  EXPECT_GT(lists[0].commands.size(), 1u);  // one command per page switch
  (void)text;
  // The cache outlives this test, so the page size is put back for those that follow. The checks
  // above are EXPECTs, which do not leave the function when they fail.
  cache.SetPageSize(1024);
}

TEST_F(TextTest, AlignmentPlacesLinesInTheRect) {
  Text* text = MakeText("Hi", {200, 100});
  text->mAlignment = Engine::TextAnchor::MiddleCenter;
  const auto& layout = text->GetLayout();
  const auto& line = layout.lines[0];
  EXPECT_NEAR(line.x + line.width / 2.0f, 200, 1.0f);  // pixels: centre of 400
  // Y grows upwards and the descender is a signed offset from the baseline, so this averages the
  // line's top and bottom. The rect is 200 pixels high, hence 100.
  const float middle = (line.baseline + line.ascender + line.baseline + line.descender) / 2.0f;
  EXPECT_NEAR(middle, 100, 2.0f);

  text->mAlignment = Engine::TextAnchor::LowerRight;
  // The layout is requested again so that the new alignment takes effect; the earlier references
  // are not used after this point.
  const auto& lower = text->GetLayout().lines[0];
  EXPECT_EQ(lower.x + lower.width, 400);
  EXPECT_EQ(lower.baseline + lower.descender, 0);
}

TEST_F(TextTest, VerticalTruncateDropsLinesThatDoNotFit) {
  Text* text = MakeText("one\ntwo\nthree", {300, 30});  // one 20-unit line fits
  EXPECT_EQ(GlyphQuads(Draw()[0]), 3);
  text->mVerticalOverflow = Engine::VerticalWrapMode::Overflow;
  // Overflow keeps all three lines: 3 + 3 + 5 glyphs.
  EXPECT_EQ(GlyphQuads(Draw()[0]), 11);
}

TEST_F(TextTest, PreferredSizeMeasuresUnwrappedText) {
  Text* text = MakeText("wide words here", {30, 30});
  // Measured while wrapping is still on in a rect only 30 units wide, yet it must equal the width
  // of the unwrapped layout, which is in pixels and so is halved.
  const float width = text->PreferredWidth();
  text->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;
  EXPECT_NEAR(width, text->GetLayout().width / 2.0f, 0.01f);
  EXPECT_GT(width, 60);
  text->mHorizontalOverflow = Engine::HorizontalWrapMode::Wrap;
  EXPECT_GT(text->PreferredHeight(), 40);  // wrapped onto several lines
}

TEST_F(TextTest, BestFitShrinksLongTextAndKeepsShortTextLarge) {
  Text* text = MakeText("short", {300, 60});
  text->mResizeTextForBestFit = true;
  text->mResizeTextMinSize = 8;
  text->mResizeTextMaxSize = 40;
  // The fitted size is worked out on request, without a draw, and replaces the font size of 20
  // that MakeText set.
  EXPECT_EQ(text->CachedFontSize(), 40);
  text->mText = "a much longer sentence that cannot fit at the largest size at all";
  const int size = text->CachedFontSize();
  EXPECT_LT(size, 40);
  EXPECT_GE(size, 8);
  EXPECT_TRUE(text->GetLayout().fits);
}

TEST_F(TextTest, CaretRectsFollowCharacters) {
  Text* text = MakeText("ab", {300, 50});
  text->mRichText = false;
  // A caret index names a gap, not a character: two characters have three positions, and 2 is
  // after the last one.
  const Engine::Rect c0 = text->CaretRect(0);
  const Engine::Rect c1 = text->CaretRect(1);
  const Engine::Rect c2 = text->CaretRect(2);
  EXPECT_LT(c0.x, c1.x);
  EXPECT_LT(c1.x, c2.x);
  EXPECT_GT(c0.height, 15);
  // Points beyond either end of the text resolve to the nearest end.
  EXPECT_EQ(text->CaretIndexAt({c2.x + 50, c2.y}), 2);
  EXPECT_EQ(text->CaretIndexAt({c0.x - 5, c0.y + 5}), 0);
}

TEST_F(TextTest, UnloadableFontFallsBackToDefault) {
  Text* text = MakeText("abc", {100, 50});
  text->mFont = Engine::Font::Load("/nonexistent.ttf");
  EXPECT_EQ(GlyphQuads(Draw()[0]), 3);  // null falls back to the default
}

}  // namespace

namespace {

// This unnamed namespace is the same one as above, so TextTest is visible here. The test feeds in
// NaN, negative and enormous values, all drawn in one frame, and then checks that each text still
// has a bounded, usable layout.
TEST_F(TextTest, DegenerateSettingsDrawSafely) {
  Text* huge = MakeText("大きい", {100, 100}, 100000);
  huge->mLineSpacing = std::numeric_limits<float>::quiet_NaN();
  Text* negative = MakeText("neg", {-50, -10}, -3);
  Text* tags = MakeText("<size=99999>x</size><color=#>y<b></b></color>", {100, 100});
  auto* nan_fill = MakeGraphic<Engine::Image>("fill", Root(), {0, 0}, {10, 10});
  nan_fill->mType = Engine::ImageType::Filled;
  nan_fill->mFillAmount = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NO_FATAL_FAILURE(Draw());
  // An empty layout is accepted; if glyphs exist, their pixel size must be capped at 1024 instead
  // of reaching 200000.
  EXPECT_LE(huge->GetLayout().glyphs.empty() ? 0 : huge->GetLayout().glyphs[0].pixel_size, 1024);
  EXPECT_GE(negative->GetLayout().lines.size(), 1u);
  EXPECT_FALSE(tags->GetLayout().glyphs.empty());

  Engine::Screen::SetSize(0, 0);  // clamped to a 1x1 target
  // Even at this size the single canvas still gives one list.
  EXPECT_EQ(Draw().size(), 1u);
}

}  // namespace
