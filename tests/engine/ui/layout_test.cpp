/*
 * Checks how UI rects are computed, from anchors and pivots in a parent's space up to pixels on
 * the screen. One table feeds the anchor formula through ApplyLayout. The canvas tests use a
 * 1080x1920 screen at scale 2, run UiSystem::Layout and compare pixel rects. The last tables call
 * CanvasScaler::ComputeScale directly, with no canvas or world. The y axis points up, so a rect's
 * position is its lower-left corner.
 */
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using Engine::Rect;
using Engine::RectTransform;
using Engine::Vector2;

// Size is the anchor span times the parent's size plus size_delta, and position moves the pivot
// from its reference point between the anchors. For right_column the anchors span x 50..100, so
// the width is 50 - 4 = 46 and the left edge is 50 + 2 = 52.
struct LayoutCase {
  const char* name;
  Vector2 anchor_min, anchor_max, pivot, position, size_delta;
  Rect expected;  // in the parent's local space
};

// The parent is 200 x 100 with a centred pivot: its rect is (-100, -50, 200, 100).
const LayoutCase kLayoutCases[] = {
    {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {50, 20}, {-25, -10, 50, 20}},
    {"bottom_left", {0, 0}, {0, 0}, {0, 0}, {10, 5}, {50, 20}, {-90, -45, 50, 20}},
    {"stretch_inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {-90, -45, 180, 90}},
    {"top_right", {1, 1}, {1, 1}, {1, 1}, {-5, -5}, {40, 30}, {55, 15, 40, 30}},
    {"top_bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 30}, {-100, 10, 200, 30}},
    {"pivot_top_left", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {60, 40}, {0, -40, 60, 40}},
    {"right_column", {0.75f, 0}, {1, 1}, {0, 0}, {2, 0}, {-4, 0}, {52, -50, 46, 100}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the struct. A failure then shows the case name instead of raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

// The fixture already brings the GoogleTest base class, so just the parameter interface is added;
// TestWithParam would bring in a second copy of that base.
class LayoutTest : public Testing::UiFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, AnchorsPivotAndSizeGiveRect) {
  const LayoutCase& c = GetParam();
  RectTransform* parent = MakeRect("parent", Root(), {0, 0}, {200, 100});
  parent->mPivot = {0.5f, 0.5f};
  RectTransform* child = MakeRect("child", parent, {0, 0}, {0, 0});
  child->mAnchorMin = c.anchor_min;
  child->mAnchorMax = c.anchor_max;
  child->mPivot = c.pivot;
  child->mAnchoredPosition = c.position;
  child->mSizeDelta = c.size_delta;

  parent->ApplyLayout();
  // GetRect is relative to the child's own pivot, so the local position is added to reach the
  // parent's space. For top_right the pivot lies at (95, 45) and the rect starts at (-40, -30),
  // which gives (55, 15).
  const Rect local = child->GetRect();
  const Engine::Vector3 p = child->LocalPosition();
  EXPECT_FLOAT_EQ(p.x + local.x, c.expected.x);
  EXPECT_FLOAT_EQ(p.y + local.y, c.expected.y);
  EXPECT_FLOAT_EQ(local.width, c.expected.width);
  EXPECT_FLOAT_EQ(local.height, c.expected.height);
}

// The case names become part of the test names, so they must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutTest, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

using CanvasLayoutTest = Testing::UiFixture;

TEST_F(CanvasLayoutTest, CanvasRectIsScreenDividedByScale) {
  Engine::UiSystem::Layout(*mWorld);
  const Rect rect = Rt(mCanvas)->GetRect();
  EXPECT_FLOAT_EQ(rect.width, 540);
  EXPECT_FLOAT_EQ(rect.height, 960);
  EXPECT_FLOAT_EQ(mCanvas->ScaleFactor(), 2.0f);
}

TEST_F(CanvasLayoutTest, NestedRectsMapToScreenPixels) {
  // Panel stretched over the canvas with a 20-unit margin, a button at its top-right.
  RectTransform* panel = MakeRect("panel", Root(), {0, 0}, {0, 0});
  panel->mAnchorMin = {0, 0};
  panel->mAnchorMax = {1, 1};
  panel->mPivot = {0.5f, 0.5f};
  panel->mSizeDelta = {-40, -40};
  RectTransform* button = MakeRect("button", panel, {-10, -10}, {100, 50});
  button->mAnchorMin = button->mAnchorMax = button->mPivot = {1, 1};

  Engine::UiSystem::Layout(*mWorld);
  // Panel: canvas units 20..520 x 20..940, pixels twice that.
  const Rect panel_px = panel->ScreenRect();
  EXPECT_FLOAT_EQ(panel_px.x, 40);
  EXPECT_FLOAT_EQ(panel_px.y, 40);
  EXPECT_FLOAT_EQ(panel_px.width, 1000);
  EXPECT_FLOAT_EQ(panel_px.height, 1840);
  // Button: right edge at 510, top at 930 (units).
  const Rect button_px = button->ScreenRect();
  EXPECT_FLOAT_EQ(button_px.x, (510 - 100) * 2);
  EXPECT_FLOAT_EQ(button_px.y, (930 - 50) * 2);
  EXPECT_FLOAT_EQ(button_px.width, 200);
  EXPECT_FLOAT_EQ(button_px.height, 100);

  // Local points are measured from the pivot, here the top-right corner. Two pixels in from the
  // left edge is one unit, so x is -100 + 1 = -99, and 100 pixels up is the top edge, where y is
  // 0.
  Vector2 local;
  ASSERT_TRUE(
      button->ScreenPointToLocalPoint({button_px.x + 2, button_px.y + 100}, nullptr, local));
  EXPECT_NEAR(local.x, -99, 1e-3);
  EXPECT_NEAR(local.y, 0, 1e-3);
}

// The position changes after the layout pass and no second pass follows. Stale data would give
// (20, 40), while the current anchors give (30, 40) * 2 = (60, 80).
TEST_F(CanvasLayoutTest, ScreenRectFollowsAnchorsWithoutLayoutPass) {
  RectTransform* r = MakeRect("r", Root(), {10, 20}, {100, 50});
  Engine::UiSystem::Layout(*mWorld);
  r->mAnchoredPosition = {30, 40};
  const Rect px = r->ScreenRect();
  EXPECT_FLOAT_EQ(px.x, 60);
  EXPECT_FLOAT_EQ(px.y, 80);
}

TEST_F(CanvasLayoutTest, CameraCanvasFillsCameraViewport) {
  auto* cam_go = Engine::GameObject::Create("camera");
  auto* camera = cam_go->AddComponent<Engine::Camera>();
  camera->mRect = {0, 0.5f, 1, 0.5f};  // top half: 1080 x 960 pixels
  mCanvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceCamera;
  mCanvas->mWorldCamera = camera;
  // Width fit 2, height fit 1: match 0.5 blends to sqrt(2).
  mCanvas->GetComponent<Engine::CanvasScaler>()->mMatchWidthOrHeight = 0.5f;
  RectTransform* r = MakeRect("r", Root(), {0, 0}, {10, 10});

  Engine::UiSystem::Layout(*mWorld);
  const float s = std::sqrt(2.0f);
  EXPECT_NEAR(mCanvas->ScaleFactor(), s, 1e-5);
  EXPECT_NEAR(Rt(mCanvas)->GetRect().width, 1080 / s, 1e-3);
  const Rect px = r->ScreenRect();
  // The canvas is centred in the viewport, so its bottom-left is the viewport's.
  EXPECT_NEAR(px.x, 0, 1e-3);
  // The viewport covers the upper half of the screen, so its bottom edge is at pixel 960.
  EXPECT_NEAR(px.y, 960, 1e-3);
  EXPECT_NEAR(px.width, 10 * s, 1e-3);
}

struct ScalerCase {
  Vector2 reference;
  float width, height, match, expected;
  Engine::CanvasScreenMatchMode mode = Engine::CanvasScreenMatchMode::MatchWidthOrHeight;
};

// The reference size is not printed, so the row with a zero reference reads the same as the first
// row.
void PrintTo(const ScalerCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " match " << c.match
      << (c.mode == Engine::CanvasScreenMatchMode::Expand ? " expand" : "");
}

// The scaler needs no fixture: it is built on the stack and computes from its own fields and the
// size passed in.
class CanvasScalerTest : public ::testing::TestWithParam<ScalerCase> {};

TEST_P(CanvasScalerTest, ScaleBlendsWidthAndHeightFits) {
  const ScalerCase& c = GetParam();
  Engine::CanvasScaler scaler;
  scaler.mReferenceResolution = c.reference;
  scaler.mMatchWidthOrHeight = c.match;
  scaler.mScreenMatchMode = c.mode;
  EXPECT_NEAR(scaler.ComputeScale(c.width, c.height), c.expected, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasScalerTest,
                         ::testing::Values(ScalerCase{{540, 960}, 1080, 1920, 0, 2},
                                           ScalerCase{{540, 960}, 1080, 1920, 1, 2},
                                           ScalerCase{{540, 960}, 1080, 1080, 0, 2},
                                           ScalerCase{{540, 960}, 1080, 1080, 1, 1.125f},
                                           ScalerCase{{540, 960}, 1080, 1080, 0.5f, 1.5f},
                                           ScalerCase{{540, 960}, 270, 480, 0, 0.5f},
                                           ScalerCase{{0, 960}, 1080, 1920, 0, 1}));

// Expand fits the whole reference whatever the match: by the width on a tall screen, by the
// height on a wide one.
constexpr auto kExpand = Engine::CanvasScreenMatchMode::Expand;
// The match values are chosen to give a wrong answer if they were used: 1080x2400 with match 1
// would scale by 2.5, but the smaller fit is 2. The separate prefix keeps these test names apart
// from the first set.
INSTANTIATE_TEST_SUITE_P(Expand, CanvasScalerTest,
                         ::testing::Values(ScalerCase{{540, 960}, 1080, 1920, 1, 2, kExpand},
                                           ScalerCase{{540, 960}, 1080, 2400, 1, 2, kExpand},
                                           ScalerCase{{540, 960}, 960, 540, 0, 0.5625f, kExpand},
                                           ScalerCase{
                                               {540, 960}, 1920, 1080, 0.5f, 1.125f, kExpand},
                                           ScalerCase{{540, 960}, 720, 960, 1, 1, kExpand}));

}  // namespace
