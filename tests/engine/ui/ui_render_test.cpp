/*
 * Checks the final pixels of the UI, from layout through draw lists to a rendered frame read back
 * from an offscreen GL context. Each test builds a small scene, calls Render() once, and counts
 * bright pixels in rectangles where something should or should not appear. The screen is set to
 * one pixel per canvas unit, so layout coordinates can be used directly as pixel coordinates.
 */
#include <gtest/gtest.h>

#include "engine/render/egl_offscreen.h"
#include "engine/ui/text.h"
#include "ui_fixture.h"

namespace {

// Draws the UI through the headless EGL backend and checks the pixels.
class UiRenderTest : public Testing::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Must follow the base SetUp, which sets the size to 1080x1920.
    Engine::Screen::SetSize(540, 960);  // scale 1
    std::string error;
    mBackend = Engine::EglOffscreen::Create(Engine::GlApi::Desktop33, &error);
    if (!mBackend) {
      // Skipping here also skips the test body, so mBackend is never used while null. TearDown
      // still runs, and resetting an empty pointer does nothing.
      GTEST_SKIP() << "no headless EGL: " << error;
    }
  }

  void TearDown() override {
    // The backend goes before the world it has been drawing.
    mBackend.reset();
    UiFixture::TearDown();
  }

  Engine::Texture Render() {
    mBackend->RenderFrame(*mWorld, Draw());
    Engine::Texture frame;
    EXPECT_TRUE(mBackend->ReadPixels(frame));
    return frame;
  }

  // Four bytes per pixel, with rows counted in the same direction as canvas y. Nothing is
  // range-checked, so x and y must lie inside the frame.
  static const uint8_t* At(const Engine::Texture& t, int x, int y) {
    return &t.pixels[(static_cast<size_t>(y) * t.width + x) * 4];
  }

  // Pixels in `r` whose red channel exceeds `threshold`.
  static int BrightPixels(const Engine::Texture& t, Engine::Rect r, int threshold = 128) {
    int count = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y) {
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x) {
        count += At(t, x, y)[0] > threshold ? 1 : 0;
      }
    }
    return count;
  }

  std::unique_ptr<Engine::EglOffscreen> mBackend;
};

TEST_F(UiRenderTest, TextAndImagesLandWhereTheLayoutPutsThem) {
  auto* background = MakeGraphic<Engine::Image>("background", Root(), {0, 0}, {0, 0});
  Rt(background)->SetFullStretch();
  // A red of 0.05 is about 13 of 255, far below the threshold of 128, so the background never
  // counts as bright.
  background->mColor = {0.05f, 0.05f, 0.1f, 1};
  auto* box = MakeGraphic<Engine::Image>("box", Root(), {20, 20}, {100, 50});
  box->mColor = Engine::Color::Red();
  auto* label = MakeGraphic<Engine::Text>("label", Root(), {20, 600}, {500, 120});
  label->mText = "WINGTRACE ウィング";
  label->mFontSize = 48;

  const Engine::Texture frame = Render();
  ASSERT_EQ(frame.width, 540);
  ASSERT_EQ(frame.height, 960);

  // The red box fills its rect and ends at its edges.
  EXPECT_EQ(BrightPixels(frame, {22, 22, 96, 46}), 96 * 46);
  // The box spans 20 to 120 across. The filled check stays 2 pixels inside its edges and this one
  // starts 2 pixels outside, so edge rounding affects neither.
  EXPECT_EQ(BrightPixels(frame, {122, 20, 20, 50}), 0);

  // The text's pixels lie inside its rect: some bright, none outside.
  const Engine::Rect text_rect{20, 600, 500, 120};
  const int inside = BrightPixels(frame, text_rect);
  EXPECT_GT(inside, 500);
  // Glyphs are strokes, so they must cover less than half of the rect; solid blocks would fail.
  EXPECT_LT(inside, 500 * 120 / 2);
  EXPECT_EQ(BrightPixels(frame, {20, 300, 500, 290}), 0);
  // Anti-aliased edges: some glyph pixels are neither background nor full white.
  int partial = 0;
  for (int y = 600; y < 720; ++y) {
    for (int x = 20; x < 520; ++x) {
      const int r = At(frame, x, y)[0];
      partial += r > 40 && r < 200 ? 1 : 0;
    }
  }
  EXPECT_GT(partial, 20);
}

TEST_F(UiRenderTest, RectMaskClipsPixels) {
  auto* viewport = MakeRect("viewport", Root(), {100, 100}, {100, 100});
  viewport->GetGameObject()->AddComponent<Engine::RectMask2D>();
  // Its offset is relative to the viewport, so unclipped it would span pixels 50 to 350. Only 100
  // to 200 may remain, and the strips on either side are checked for leaks.
  auto* wide = MakeGraphic<Engine::Image>("wide", viewport, {-50, 0}, {300, 100});
  wide->mColor = Engine::Color::White();
  const Engine::Texture frame = Render();
  EXPECT_EQ(BrightPixels(frame, {100, 100, 100, 100}), 100 * 100);
  EXPECT_EQ(BrightPixels(frame, {50, 100, 50, 100}), 0);
  EXPECT_EQ(BrightPixels(frame, {200, 100, 100, 100}), 0);
}

}  // namespace
