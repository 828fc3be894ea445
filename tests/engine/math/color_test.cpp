/*
 * Tests colour parsing, byte conversion, arithmetic and HSV conversion. Hex strings run through
 * two tables, one of accepted forms with their expected bytes and one of strings that must give an
 * empty optional. Parsed colours are compared after ToRGBA8, so the rounding checked further down
 * also underlies the parsing tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/math/color.h"

namespace {

using namespace Engine;

struct HexCase {
  std::string text;
  Color32 expected;
};

class ColorFromHexTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(ColorFromHexTest, ParsesBytes) {
  std::optional<Color> color = Color::FromHex(GetParam().text);
  // A fatal check, because the next line dereferences the optional.
  ASSERT_TRUE(color.has_value());
  EXPECT_EQ(color->ToRGBA8(), GetParam().expected);
}

// Three to four digits are the short form, in which each digit is doubled: "#abc8" gives aa, bb,
// cc, 88. Without alpha digits the alpha is 255, and letter case does not matter.
INSTANTIATE_TEST_SUITE_P(Cases, ColorFromHexTest,
                         ::testing::Values(HexCase{"#FF0000", {255, 0, 0, 255}},
                                           HexCase{"#00ff0080", {0, 255, 0, 128}},
                                           HexCase{"#1A2b3C", {0x1a, 0x2b, 0x3c, 255}},
                                           HexCase{"#abc", {0xaa, 0xbb, 0xcc, 255}},
                                           HexCase{"#abc8", {0xaa, 0xbb, 0xcc, 0x88}},
                                           HexCase{"#00000000", {0, 0, 0, 0}}));

class ColorBadHexTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ColorBadHexTest, IsRejected) {
  EXPECT_FALSE(Color::FromHex(GetParam()).has_value());
}

// "#12 456" and "##FF000" have six characters after the first '#', so a length check alone would
// accept them; each character has to be a hex digit.
INSTANTIATE_TEST_SUITE_P(Cases, ColorBadHexTest,
                         ::testing::Values("", "#", "FF0000", "#GG0000", "#12345", "#1234567",
                                           "#123456789", "#12 456", "red", "##FF000"));

TEST(ColorTest, ToRGBA8ClampsAndRounds) {
  // 1.2 is clamped to 255 and -0.5 to 0, while 0.5 * 255 = 127.5 rounds up to 128.
  EXPECT_EQ(Color(1.2f, -0.5f, 0.5f, 1).ToRGBA8(), (Color32{255, 0, 128, 255}));
  EXPECT_EQ(Color(0.2f, 0.4f, 0.6f, 0.8f).ToRGBA8(), (Color32{51, 102, 153, 204}));
  // Red goes into the highest byte and alpha into the lowest.
  EXPECT_EQ((Color32{0x12, 0x34, 0x56, 0x78}).ToUint32(), 0x12345678u);
  // Bytes must survive the trip through float unchanged, at both ends of the range and around its
  // middle.
  for (int value : {0, 1, 127, 128, 254, 255}) {
    auto byte = static_cast<std::uint8_t>(value);
    Color32 bytes{byte, byte, byte, byte};
    EXPECT_EQ(Color::FromRGBA8(bytes).ToRGBA8(), bytes);
  }
}

TEST(ColorTest, LerpAndOperators) {
  Color mid = Color::Lerp(Color::Black(), Color::White(), 0.5f);
  EXPECT_FLOAT_EQ(mid.r, 0.5f);
  EXPECT_FLOAT_EQ(mid.a, 1.0f);
  // The factor 4 is clamped to 1, so the result is the end colour and does not go past it.
  EXPECT_TRUE(Color::Lerp(Color::Red(), Color::Blue(), 4.0f) == Color::Blue());
  EXPECT_TRUE(Color::Lerp(Color::Clear(), Color::White(), 0.25f) ==
              Color(0.25f, 0.25f, 0.25f, 0.25f));
  EXPECT_TRUE(Color::White() * Color(0.5f, 0.25f, 1, 0.5f) == Color(0.5f, 0.25f, 1, 0.5f));
  // Arithmetic includes alpha and does not clamp: two opaque colours add up to alpha 2.
  EXPECT_TRUE(Color::Red() + Color::Green() == Color(1, 1, 0, 2));
  EXPECT_TRUE(Color::Gray() * 2.0f == Color(1, 1, 1, 2));
  EXPECT_EQ(Color::Clear().a, 0.0f);
}

struct HsvCase {
  Color rgb;
  float h, s, v;
};

class ColorHsvTest : public ::testing::TestWithParam<HsvCase> {};

TEST_P(ColorHsvTest, ConvertsBothWays) {
  const HsvCase& c = GetParam();
  // Starting at -1, which no case expects, exposes an output that ToHSV leaves unwritten.
  float h = -1, s = -1, v = -1;
  c.rgb.ToHSV(h, s, v);
  EXPECT_NEAR(h, c.h, 1e-5f);
  EXPECT_NEAR(s, c.s, 1e-5f);
  EXPECT_NEAR(v, c.v, 1e-5f);
  Color back = Color::HSVToRGB(c.h, c.s, c.v);
  EXPECT_NEAR(back.r, c.rgb.r, 1e-5f);
  EXPECT_NEAR(back.g, c.rgb.g, 1e-5f);
  EXPECT_NEAR(back.b, c.rgb.b, 1e-5f);
}

// Hue is a fraction of a full turn, so green lies at 1/3 and magenta at 5/6. Gray has no hue or
// saturation and reports 0 for both. In the last case the largest channel is 0.5 and the smallest
// 0.25, so saturation is (0.5 - 0.25) / 0.5 = 0.5.
INSTANTIATE_TEST_SUITE_P(Cases, ColorHsvTest,
                         ::testing::Values(HsvCase{Color::Red(), 0, 1, 1},
                                           HsvCase{Color::Green(), 1.0f / 3, 1, 1},
                                           HsvCase{Color::Blue(), 2.0f / 3, 1, 1},
                                           HsvCase{Color::Magenta(), 5.0f / 6, 1, 1},
                                           HsvCase{Color::Gray(), 0, 0, 0.5f},
                                           HsvCase{{0.5f, 0.25f, 0.25f}, 0, 0.5f, 0.5f}));

}  // namespace
