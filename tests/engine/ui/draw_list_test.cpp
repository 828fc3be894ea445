/*
 * Tests how UI graphics become draw lists of vertices, indices and commands. Tests place graphics
 * in canvas units, build the lists through Draw() and inspect them in pixels; the fixture canvas
 * doubles units, so 10 units are 20 pixels. Canvases give separate lists in drawing order, and
 * within a list quads follow the hierarchy and share a command where texture and clip allow. The
 * last test sends the lists through the render hook to a backend.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/render/render_backend.h"
#include "ui_fixture.h"

namespace {

using Engine::Color;
using Engine::Image;
using Engine::Rect;
using Engine::UiDrawList;

class DrawListTest : public Testing::UiFixture {
 protected:
  // A 30x30 sprite with a 10-pixel border on every side.
  std::shared_ptr<Engine::Sprite> BorderedSprite(Engine::Vector4 border = {10, 10, 10, 10}) {
    // Opaque white, so the texture leaves the image's colour unchanged. A border of 10 in 30
    // pixels cuts it into equal thirds.
    auto sprite = Engine::Sprite::FromTexture("frame", Engine::Texture::Solid(30, 30, 0xffffffff));
    sprite->border = border;
    return sprite;
  }

  // A quad is two triangles, so six indices. The count means nothing for shapes that are not built
  // from quads, such as radial fills.
  static int QuadCount(const UiDrawList& list) { return static_cast<int>(list.indices.size() / 6); }
};

// Position (10, 20) and size (100, 50) in units double to (20, 40) and (200, 100) pixels. The
// green value 0.5 * 255 = 127.5 rounds to 128.
TEST_F(DrawListTest, ImageCoversItsPixelRectInItsColour) {
  Image* image = MakeGraphic<Image>("image", Root(), {10, 20}, {100, 50});
  image->mColor = {1.0f, 0.5f, 0.0f, 1.0f};

  const auto lists = Draw();
  ASSERT_EQ(lists.size(), 1u);
  const UiDrawList& list = lists[0];
  ASSERT_EQ(list.commands.size(), 1u);
  // An image without a sprite has no texture and is drawn in its plain colour.
  EXPECT_EQ(list.commands[0].texture, nullptr);
  EXPECT_EQ(CommandBounds(list, list.commands[0]), Rect(20, 40, 200, 100));
  for (const Engine::UiVertex& v : list.vertices) {
    EXPECT_EQ(v.r, 255);
    EXPECT_EQ(v.g, 128);
    EXPECT_EQ(v.b, 0);
    EXPECT_EQ(v.a, 255);
  }
}

struct FillCase {
  const char* name;
  Engine::FillMethod method;
  // Picks the side the fill grows from: 0 is left or bottom, 1 is right or top.
  int origin;
  float amount;
  Rect expected;  // pixels; the image is at (0,0) size 100x60 units = 200x120 px
};

// Rects are measured from the bottom left. For vertical_top a quarter of 120 is 30 pixels, so the
// rect starts at 120 - 30 = 90. An amount of 3 is treated as 1 and covers the whole image.
const FillCase kFillCases[] = {
    {"horizontal_half_left", Engine::FillMethod::Horizontal, 0, 0.5f, {0, 0, 100, 120}},
    {"horizontal_half_right", Engine::FillMethod::Horizontal, 1, 0.5f, {100, 0, 100, 120}},
    {"horizontal_quarter", Engine::FillMethod::Horizontal, 0, 0.25f, {0, 0, 50, 120}},
    {"vertical_half_bottom", Engine::FillMethod::Vertical, 0, 0.5f, {0, 0, 200, 60}},
    {"vertical_top", Engine::FillMethod::Vertical, 1, 0.25f, {0, 90, 200, 30}},
    {"clamped_above_one", Engine::FillMethod::Horizontal, 0, 3.0f, {0, 0, 200, 120}},
};

// gtest finds this by argument-dependent lookup and prints the name instead of the raw bytes of
// the struct.
void PrintTo(const FillCase& c, std::ostream* os) {
  *os << c.name;
}

class FillTest : public DrawListTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, FilledImageCoversItsShare) {
  const FillCase& c = GetParam();
  Image* image = MakeGraphic<Image>("bar", Root(), {0, 0}, {100, 60});
  image->mType = Engine::ImageType::Filled;
  image->mFillMethod = c.method;
  image->mFillOrigin = c.origin;
  image->mFillAmount = c.amount;
  const auto lists = Draw();
  // Checked before commands[0] is read, since a missing command would make that access invalid.
  ASSERT_EQ(lists[0].commands.size(), 1u);
  EXPECT_EQ(CommandBounds(lists[0], lists[0].commands[0]), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FillTest, ::testing::ValuesIn(kFillCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DrawListTest, EmptyFillDrawsNothing) {
  Image* image = MakeGraphic<Image>("bar", Root(), {0, 0}, {100, 60});
  image->mType = Engine::ImageType::Filled;
  image->mFillAmount = 0;
  // The canvas still gives a list, but the list holds no geometry.
  EXPECT_TRUE(Draw()[0].indices.empty());
}

TEST_F(DrawListTest, RadialFillCoversAngularShareFromOrigin) {
  Image* image = MakeGraphic<Image>("dial", Root(), {0, 0}, {100, 100});  // 200x200 px
  image->mType = Engine::ImageType::Filled;
  image->mFillMethod = Engine::FillMethod::Radial360;
  image->mFillOrigin = 0;  // bottom, clockwise: the first quarter is the lower-left quadrant
  image->mFillAmount = 0.25f;
  auto lists = Draw();
  // Area and bounds together pin the shape: 200 * 200 * 0.25 = 10000 square pixels that fill
  // exactly the lower-left quadrant.
  EXPECT_NEAR(CommandArea(lists[0], lists[0].commands[0]), 200 * 200 * 0.25f, 1.0f);
  EXPECT_EQ(CommandBounds(lists[0], lists[0].commands[0]), Rect(0, 0, 100, 100));

  // Two full quadrants and half of the third, so the edge cuts a quadrant diagonally. Bounds would
  // not show where the cut lies, hence the area check: 25000 square pixels.
  image->mFillAmount = 0.625f;
  lists = Draw();
  EXPECT_NEAR(CommandArea(lists[0], lists[0].commands[0]), 200 * 200 * 0.625f, 1.0f);

  // Turning the other way from the bottom, the first quarter is the lower-right quadrant.
  image->mFillClockwise = false;
  image->mFillAmount = 0.25f;
  lists = Draw();
  EXPECT_EQ(CommandBounds(lists[0], lists[0].commands[0]), Rect(100, 0, 100, 100));
}

TEST_F(DrawListTest, SlicedImageDrawsNineCellsWithFixedBorders) {
  Image* image = MakeGraphic<Image>("frame", Root(), {0, 0}, {100, 60});
  image->mSprite = BorderedSprite();
  image->mType = Engine::ImageType::Sliced;
  auto lists = Draw();
  ASSERT_EQ(QuadCount(lists[0]), 9);
  // The bottom-left corner cell stays 10x10 units (20x20 px) however big the image is.
  const Engine::UiVertex* v = lists[0].vertices.data();
  // Vertices 0 and 2 are opposite corners of the first quad, so their difference is the size of
  // the cell.
  EXPECT_FLOAT_EQ(v[2].x - v[0].x, 20);
  EXPECT_FLOAT_EQ(v[2].y - v[0].y, 20);
  // The texture coordinate follows the sprite's border, 10 of 30 pixels, and not the size on
  // screen.
  EXPECT_FLOAT_EQ(v[2].u, 10.0f / 30.0f);

  // Leaves out the middle cell and keeps the eight around it.
  image->mFillCenter = false;
  EXPECT_EQ(QuadCount(Draw()[0]), 8);

  image->mFillCenter = true;
  // With no top or bottom border those rows have zero height and are dropped, leaving left, middle
  // and right.
  image->mSprite = BorderedSprite({10, 0, 10, 0});
  EXPECT_EQ(QuadCount(Draw()[0]), 3);
}

TEST_F(DrawListTest, SlicedBordersShrinkInsideSmallRect) {
  Image* image = MakeGraphic<Image>("frame", Root(), {0, 0}, {10, 10});
  image->mSprite = BorderedSprite();
  image->mType = Engine::ImageType::Sliced;
  const auto lists = Draw();
  // Borders 10 + 10 squeezed into 10 units: no middle, four 5-unit corners.
  EXPECT_EQ(QuadCount(lists[0]), 4);
  EXPECT_EQ(CommandBounds(lists[0], lists[0].commands[0]), Rect(0, 0, 20, 20));
}

// The rect is 200x100 pixels and the sprite is square, so the image shrinks to 100x100. The
// centred pivot leaves (200 - 100) / 2 = 50 pixels free on each side.
TEST_F(DrawListTest, PreserveAspectKeepsSpriteRatio) {
  Image* image = MakeGraphic<Image>("icon", Root(), {0, 0}, {100, 50});
  image->mSprite = Engine::Sprite::FromTexture("square", Engine::Texture::Solid(8, 8, 0xffffffff));
  image->mPreserveAspect = true;
  Rt(image)->mPivot = {0.5f, 0.5f};
  // With the pivot moved to the centre, this position keeps the rect at 0 to 100 by 0 to 50 units.
  Rt(image)->mAnchoredPosition = {50, 25};
  const auto lists = Draw();
  EXPECT_EQ(CommandBounds(lists[0], lists[0].commands[0]), Rect(50, 0, 100, 100));
}

TEST_F(DrawListTest, RawImageUsesItsUvRect) {
  auto* raw = MakeGraphic<Engine::RawImage>("raw", Root(), {0, 0}, {10, 10});
  raw->mTexture = Engine::Texture::Solid(4, 4, 0xff0000ff);
  // Origin and size, so u runs from 0.25 to 0.75 and v from 0.5 to 1.
  raw->mUvRect = {0.25f, 0.5f, 0.5f, 0.5f};
  const auto lists = Draw();
  ASSERT_EQ(lists[0].commands.size(), 1u);
  EXPECT_EQ(lists[0].commands[0].texture, raw->mTexture);
  // Minimum and maximum start at the opposite ends of the range, so the vertices narrow them to
  // the real extent.
  float u0 = 1, u1 = 0, v0 = 1, v1 = 0;
  for (const auto& v : lists[0].vertices) {
    u0 = std::min(u0, v.u), u1 = std::max(u1, v.u), v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
  }
  EXPECT_FLOAT_EQ(u0, 0.25f);
  EXPECT_FLOAT_EQ(u1, 0.75f);
  EXPECT_FLOAT_EQ(v0, 0.5f);
  EXPECT_FLOAT_EQ(v1, 1.0f);
}

// Drawing order is depth first: a parent, then its children, then the parent's next sibling. Later
// quads cover earlier ones, so the order decides what is on top.
TEST_F(DrawListTest, HierarchyOrderSkipsInactiveAndDisabled) {
  Image* parent = MakeGraphic<Image>("parent", Root(), {0, 0}, {100, 100});
  parent->mColor = Color::Red();
  Image* child = MakeGraphic<Image>("child", Rt(parent), {0, 0}, {10, 10});
  child->mColor = Color::Green();
  Image* hidden = MakeGraphic<Image>("hidden", Rt(parent), {0, 0}, {10, 10});
  hidden->GetGameObject()->SetActive(false);
  Image* disabled = MakeGraphic<Image>("disabled", Rt(parent), {0, 0}, {10, 10});
  disabled->SetEnabled(false);
  Image* sibling = MakeGraphic<Image>("sibling", Root(), {0, 0}, {10, 10});
  sibling->mColor = Color::Blue();

  const auto lists = Draw();
  const UiDrawList& list = lists[0];
  ASSERT_EQ(QuadCount(list), 3);
  // Quads in order: parent (red), child (green), sibling (blue).
  EXPECT_EQ(list.vertices[0].r, 255);
  EXPECT_EQ(list.vertices[4].g, 255);
  EXPECT_EQ(list.vertices[8].b, 255);
  EXPECT_EQ(list.vertices[8].r, 0);
}

TEST_F(DrawListTest, CanvasGroupAlphaMultipliesSubtree) {
  auto* panel = MakeRect("panel", Root(), {0, 0}, {100, 100});
  auto* outer = panel->GetGameObject()->AddComponent<Engine::CanvasGroup>();
  outer->mAlpha = 0.5f;
  Image* image = MakeGraphic<Image>("image", panel, {0, 0}, {10, 10});
  image->mColor = {1, 1, 1, 0.5f};
  auto* inner = image->GetGameObject()->AddComponent<Engine::CanvasGroup>();
  inner->mAlpha = 0.5f;

  auto lists = Draw();
  ASSERT_EQ(lists[0].vertices.size(), 4u);
  EXPECT_EQ(lists[0].vertices[0].a, 32);  // 0.5 * 0.5 * 0.5 of 255, rounded

  // Drops the outer group's factor but keeps the image's own group: 0.5 * 0.5 * 255 = 63.75,
  // rounded to 64.
  inner->mIgnoreParentGroups = true;
  lists = Draw();
  EXPECT_EQ(lists[0].vertices[0].a, 64);

  outer->mAlpha = 0;
  inner->mIgnoreParentGroups = false;
  // A fully transparent group gives no vertices at all, rather than invisible quads.
  EXPECT_TRUE(Draw()[0].vertices.empty());
}

TEST_F(DrawListTest, CanvasesSortByOrderWithOverlaysLast) {
  Engine::Canvas* front = MakeCanvas("front", 10);
  Engine::Canvas* back = MakeCanvas("back", -5);
  auto* cam = Engine::GameObject::Create("camera")->AddComponent<Engine::Camera>();
  // The highest order of the lot, yet expected first: the render mode is compared before the
  // sorting order.
  Engine::Canvas* camera_canvas = MakeCanvas("camera_canvas", 100);
  camera_canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceCamera;
  camera_canvas->mWorldCamera = cam;
  MakeGraphic<Image>("a", front->GetTransform(), {0, 0}, {1, 1});
  MakeGraphic<Image>("b", back->GetTransform(), {0, 0}, {1, 1});
  MakeGraphic<Image>("c", camera_canvas->GetTransform(), {0, 0}, {1, 1});
  auto* disabled = MakeCanvas("disabled", 3);
  // A disabled canvas gives no list, not even an empty one, while the fixture canvas is listed
  // although nothing is drawn on it.
  disabled->SetEnabled(false);

  const auto lists = Draw();
  ASSERT_EQ(lists.size(), 4u);  // the camera canvas, then overlays: back, fixture canvas, front
  EXPECT_EQ(lists[0].sorting_order, 100);
  EXPECT_EQ(lists[1].sorting_order, -5);
  EXPECT_EQ(lists[2].sorting_order, 0);
  EXPECT_EQ(lists[3].sorting_order, 10);
}

TEST_F(DrawListTest, NestedCanvasWithOverrideSortingGetsItsOwnList) {
  MakeGraphic<Image>("under", Root(), {0, 0}, {10, 10});
  auto* popup_rt = MakeRect("popup", Root(), {100, 100}, {50, 50});
  auto* popup = popup_rt->GetGameObject()->AddComponent<Engine::Canvas>();
  // Takes the canvas out of its parent's list, so its content is sorted by its own order and must
  // not show up in both lists.
  popup->mOverrideSorting = true;
  popup->mSortingOrder = 7;
  MakeGraphic<Image>("content", popup_rt, {0, 0}, {50, 50});

  const auto lists = Draw();
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].sorting_order, 0);
  // Just the image named under; the popup's content would make it two.
  EXPECT_EQ(QuadCount(lists[0]), 1);
  EXPECT_EQ(lists[1].sorting_order, 7);
  // Laid out by the parent canvas: at (100, 100) units.
  EXPECT_EQ(CommandBounds(lists[1], lists[1].commands[0]), Rect(200, 200, 100, 100));
}

// The viewport spans 50 to 150 units, or 100 to 300 pixels, which is the clip. One child hangs
// over the left edge by 10 units and is drawn with the clip set; the other starts at 350 units and
// leaves no quad.
TEST_F(DrawListTest, RectMaskClipsChildrenAndCullsHiddenOnes) {
  auto* viewport = MakeRect("viewport", Root(), {50, 50}, {100, 100});
  viewport->GetGameObject()->AddComponent<Engine::RectMask2D>();
  Image* inside = MakeGraphic<Image>("inside", viewport, {-10, 10}, {50, 50});
  inside->mColor = Color::Red();
  MakeGraphic<Image>("outside", viewport, {300, 300}, {50, 50});

  const auto lists = Draw();
  ASSERT_EQ(QuadCount(lists[0]), 1);
  const Engine::UiDrawCommand& cmd = lists[0].commands[0];
  ASSERT_TRUE(cmd.has_clip);
  EXPECT_EQ(cmd.clip, Rect(100, 100, 200, 200));
}

// The outer mask covers 0 to 100 units and the inner one 50 to 150. They share 50 to 100, or 100
// to 200 pixels, on both axes. Both kinds of mask take part in the same clip.
TEST_F(DrawListTest, NestedMasksIntersect) {
  auto* outer = MakeRect("outer", Root(), {0, 0}, {100, 100});
  outer->GetGameObject()->AddComponent<Engine::RectMask2D>();
  auto* inner = MakeRect("inner", outer, {50, 50}, {100, 100});
  inner->GetGameObject()->AddComponent<Engine::Mask>()->mShowMaskGraphic = false;
  inner->GetGameObject()->AddComponent<Image>();
  MakeGraphic<Image>("leaf", inner, {0, 0}, {100, 100});

  const auto lists = Draw();
  ASSERT_EQ(QuadCount(lists[0]), 1);  // the mask's own graphic is hidden
  EXPECT_EQ(lists[0].commands[0].clip, Rect(100, 100, 100, 100));
}

// Neighbouring quads with equal state are merged, so 5 tiles of 6 indices end up in one command of
// 30.
TEST_F(DrawListTest, SameTextureQuadsShareOneCommand) {
  for (int i = 0; i < 5; ++i) {
    MakeGraphic<Image>("tile", Root(), {i * 10.0f, 0}, {5, 5});
  }
  const auto lists = Draw();
  EXPECT_EQ(lists[0].commands.size(), 1u);
  EXPECT_EQ(lists[0].commands[0].index_count, 30u);
}

TEST_F(DrawListTest, RotatedAndScaledChildTransformsVertices) {
  // A holder without size serves purely as a transform: the image's centre lands on its position.
  auto* holder = MakeRect("holder", Root(), {100, 100}, {0, 0});
  Image* image = MakeGraphic<Image>("image", holder, {0, 0}, {20, 10});
  Rt(image)->mPivot = {0.5f, 0.5f};
  holder->SetLocalScale({2, 2, 1});
  image->GetTransform()->SetLocalEulerAngles({0, 0, 90});
  const auto lists = Draw();
  // 20x10 units, doubled by the holder and the canvas, turned upright: 40x80 px around (200,200).
  EXPECT_EQ(CommandBounds(lists[0], lists[0].commands[0]), Rect(180, 160, 40, 80));
}

}  // namespace

namespace {

TEST_F(DrawListTest, RenderHookDrawsTheFrameLists) {
  MakeGraphic<Image>("image", Root(), {0, 0}, {10, 10});
  Engine::NullBackend backend;
  // The written return type makes the lambda return a reference. A deduced type would copy the
  // vector.
  Engine::InstallRenderHooks(*mWorld, backend, [this]() -> const std::vector<UiDrawList>& {
    return Engine::UiSystem::BuildFrame(*mWorld);
  });
  Step();
  EXPECT_EQ(backend.Stats().ui_commands, 1);
  // Building again for the same world gives one list, so lists do not pile up from call to call.
  EXPECT_EQ(Engine::UiSystem::BuildFrame(*mWorld).size(), 1u);
}

}  // namespace
