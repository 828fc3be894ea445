/*
 * Draws the HUD icons as white textures whose alpha comes from signed distance functions, negative
 * inside a shape. Render turns each pixel into a point in the square from -1 to 1, Shape picks the
 * function for the icon, and the distance becomes the pixel's coverage. Within the shapes,
 * std::min joins parts and std::max intersects them. IconSprite renders an icon on its first
 * request and keeps it, and AddIcon puts the shared sprite on an image.
 */
#include "mission/hud_sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/math/vector2.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace Game::Hud {

namespace {

using Engine::Vector2;

constexpr int kSize = 128;  // texture pixels per side
constexpr float kPi = std::numbers::pi_v<float>;

float Dot(Vector2 a, Vector2 b) {
  return a.x * b.x + a.y * b.y;
}

// Finds the point of the segment nearest to `p` as a fraction `h` of its length. Clamping `h` to
// 0..1 makes the ends round. `a` and `b` must differ, since the squared length is a divisor.
float Segment(Vector2 p, Vector2 a, Vector2 b, float half_width) {
  const Vector2 pa = p - a;
  const Vector2 ba = b - a;
  const float h = std::clamp(Dot(pa, ba) / Dot(ba, ba), 0.0f, 1.0f);
  return (pa - ba * h).Magnitude() - half_width;
}

// Signed distance to a simple polygon (negative inside).
float Polygon(Vector2 p, const std::vector<Vector2>& v) {
  // The distance stays squared through the loop, so one square root at the end is enough.
  float d = Dot(p - v[0], p - v[0]);
  float s = 1.0f;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const Vector2 e = v[j] - v[i];
    const Vector2 w = p - v[i];
    const Vector2 b = w - e * std::clamp(Dot(w, e) / Dot(e, e), 0.0f, 1.0f);
    d = std::min(d, Dot(b, b));
    // Each edge includes its lower end and leaves out its upper one, so a ray through a shared
    // corner is not counted twice. Every crossing flips the sign, which also works for concave
    // outlines such as the star.
    const bool c0 = p.y >= v[i].y;
    const bool c1 = p.y < v[j].y;
    const bool c2 = e.x * w.y > e.y * w.x;
    if ((c0 && c1 && c2) || (!c0 && !c1 && !c2)) {
      s = -s;
    }
  }
  return s * std::sqrt(d);
}

Vector2 Polar(Vector2 centre, float r, float angle) {
  return {centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)};
}

// A ring arc swept counter-clockwise from `a0` to `a1` (radians), rounded ends.
float Arc(Vector2 p, Vector2 centre, float r, float a0, float a1, float half_width) {
  const Vector2 q = p - centre;
  float a = std::atan2(q.y, q.x);
  // atan2 gives -pi..pi, so the angle is raised by whole turns until it reaches `a0`. With a sweep
  // from 0.45 to 5.93, a point straight below gives -1.57, becomes 4.71 and lies on the arc. The
  // angle is not lowered, so `a0` must not be below -pi.
  while (a < a0) {
    a += 2 * kPi;
  }
  if (a <= a1) {
    return std::abs(q.Magnitude() - r) - half_width;
  }
  // Outside the sweep the nearest part of the arc is one of its two ends.
  const float d0 = (p - Polar(centre, r, a0)).Magnitude();
  const float d1 = (p - Polar(centre, r, a1)).Magnitude();
  return std::min(d0, d1) - half_width;
}

// An arrowhead at the end of an arc, pointing along its sweep (`ccw`).
float ArcHead(Vector2 p, Vector2 centre, float r, float angle, bool ccw, float size) {
  const Vector2 at = Polar(centre, r, angle);
  const Vector2 normal{std::cos(angle), std::sin(angle)};
  // The tangent is the normal turned a quarter turn. The tip lies `size` ahead of the arc's end,
  // and the base is 1.6 times `size` wide.
  const Vector2 tangent = ccw ? Vector2{-normal.y, normal.x} : Vector2{normal.y, -normal.x};
  return Polygon(p,
                 {at + tangent * size, at + normal * (size * 0.8f), at - normal * (size * 0.8f)});
}

float Roll(Vector2 p) {
  // A counter-clockwise arrow around a banked wing.
  const Vector2 c{0, 0};
  // Ending 0.35 radians before the full turn and starting at 0.45 leaves a gap of 0.8 on the
  // right, into which the arrowhead points.
  const float end = 2 * kPi - 0.35f;
  const float arc = Arc(p, c, 0.7f, 0.45f, end, 0.1f);
  const float head = ArcHead(p, c, 0.7f, end, true, 0.34f);
  const Vector2 wing{std::cos(0.35f) * 0.42f, std::sin(0.35f) * 0.42f};
  const float wings = Segment(p, wing * -1.0f, wing, 0.08f);
  const float body = p.Magnitude() - 0.15f;
  return std::min({arc, head, wings, body});
}

float Pitch(Vector2 p) {
  // A vertical loop rising from the flight line.
  const Vector2 c{0, 0.14f};
  const float line = Segment(p, {-0.86f, -0.6f}, {0.86f, -0.6f}, 0.09f);
  const float arc = Arc(p, c, 0.54f, -kPi / 2 + 0.4f, 3 * kPi / 2 - 0.25f, 0.1f);
  const float head = ArcHead(p, c, 0.54f, 3 * kPi / 2 - 0.25f, true, 0.3f);
  return std::min({line, arc, head});
}

float Reverse(Vector2 p) {
  // A U-turn: up on the right, over the top, down on the left.
  const float right = Segment(p, {0.38f, -0.7f}, {0.38f, 0.14f}, 0.1f);
  const float top = Arc(p, {0, 0.14f}, 0.38f, 0, kPi, 0.1f);
  const float left = Segment(p, {-0.38f, 0.14f}, {-0.38f, -0.28f}, 0.1f);
  const float head = Polygon(p, {{-0.38f, -0.78f}, {-0.06f, -0.28f}, {-0.7f, -0.28f}});
  return std::min({right, top, left, head});
}

float Gear(Vector2 p) {
  const float r = p.Magnitude();
  const float a = std::atan2(p.y, p.x);
  // Eight teeth: a smoothed square wave on the outer radius.
  const float wave = std::clamp(std::cos(8 * a) * 3.0f, -1.0f, 1.0f);
  const float outer = r - (0.66f + 0.12f * wave);
  const float hole = 0.26f - r;
  return std::max(outer, hole);
}

float GoalArrow(Vector2 p) {
  return Polygon(p, {{0, 0.92f}, {-0.72f, -0.56f}, {0, -0.18f}, {0.72f, -0.56f}});
}

float Reticle(Vector2 p) {
  const float ring = std::abs(p.Magnitude() - 0.62f) - 0.05f;
  float ticks = 1e9f;
  for (int i = 0; i < 4; ++i) {
    const float a = i * kPi / 2;
    const Vector2 dir{std::cos(a), std::sin(a)};
    ticks = std::min(ticks, Segment(p, dir * 0.42f, dir * 0.9f, 0.06f));
  }
  return std::min(ring, ticks);
}

float Brackets(Vector2 p) {
  // Mirrored into one quadrant: an L with arms along the edges of a square.
  const Vector2 q{std::abs(p.x), std::abs(p.y)};
  const float horizontal = Segment(q, {0.42f, 0.82f}, {0.82f, 0.82f}, 0.07f);
  const float vertical = Segment(q, {0.82f, 0.42f}, {0.82f, 0.82f}, 0.07f);
  return std::min(horizontal, vertical);
}

float Diamond(Vector2 p) {
  // |x| + |y| grows by the square root of two per unit across an edge, so the factor turns it into
  // a true distance and the line keeps its width.
  const float d = (std::abs(p.x) + std::abs(p.y) - 0.62f) * 0.70710678f;
  return std::abs(d) - 0.06f;
}

float Star(Vector2 p) {
  std::vector<Vector2> points;
  for (int i = 0; i < 10; ++i) {
    // Even corners are tips and odd ones are notches, 36 degrees apart, starting with a tip
    // straight up.
    const float r = i % 2 == 0 ? 0.92f : 0.4f;
    points.push_back(Polar({0, -0.06f}, r, kPi / 2 + i * kPi / 5));
  }
  return Polygon(p, points);
}

float Shape(Icon icon, Vector2 p) {
  switch (icon) {
    case Icon::RollL:
      return Roll(p);
    case Icon::RollR:
      // Mirroring x turns the counter-clockwise arrow into a clockwise one.
      return Roll({-p.x, p.y});
    case Icon::Pitch:
      return Pitch(p);
    case Icon::Reverse:
      return Reverse(p);
    case Icon::Gear:
      return Gear(p);
    case Icon::GoalArrow:
      return GoalArrow(p);
    case Icon::Reticle:
      return Reticle(p);
    case Icon::Triangle:
      return Polygon(p, {{0, 0.7f}, {-0.7f, -0.5f}, {0.7f, -0.5f}});
    case Icon::Disc:
      return p.Magnitude() - 0.96f;
    case Icon::Ring:
      return std::abs(p.Magnitude() - 0.9f) - 0.06f;
    case Icon::Brackets:
      return Brackets(p);
    case Icon::Diamond:
      return Diamond(p);
    case Icon::Square:
      return std::max(std::abs(p.x), std::abs(p.y)) - 0.72f;
    case Icon::Star:
      return Star(p);
  }
  // A value outside the enum gets a distance far outside any shape, which renders as a fully
  // transparent icon.
  return 1.0f;
}

std::shared_ptr<Engine::Sprite> Render(Icon icon) {
  auto texture = std::make_shared<Engine::Texture>();
  texture->width = kSize;
  texture->height = kSize;
  texture->pixels.resize(static_cast<size_t>(kSize) * kSize * 4);
  const float pixel = 2.0f / kSize;  // shape units per pixel
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Samples the pixel's centre: column 0 gives 0.5 * 0.015625 - 1 = -0.9921875. Row 0 holds
      // the shape's lowest y.
      const Vector2 p{(x + 0.5f) * pixel - 1.0f, (y + 0.5f) * pixel - 1.0f};
      // The edge fades over one pixel: distance 0 gives 0.5, half a pixel inside gives 1 and half
      // a pixel outside gives 0.
      const float coverage = std::clamp(0.5f - Shape(icon, p) / pixel, 0.0f, 1.0f);
      uint8_t* out = &texture->pixels[(static_cast<size_t>(y) * kSize + x) * 4];
      // Colour stays white even where alpha is 0, so filtering does not blend a dark fringe into
      // the edges.
      out[0] = out[1] = out[2] = 255;
      out[3] = static_cast<uint8_t>(std::lround(coverage * 255));
    }
  }
  return Engine::Sprite::FromTexture("hud_icon", std::move(texture));
}

}  // namespace

std::shared_ptr<Engine::Sprite> IconSprite(Icon icon) {
  static std::map<Icon, std::shared_ptr<Engine::Sprite>> cache;
  // Looking up a new icon inserts an empty pointer, which the test below fills. The map shares
  // ownership, so a rendered sprite lives on without any image using it.
  auto& sprite = cache[icon];
  if (!sprite) {
    sprite = Render(icon);
  }
  return sprite;
}

Engine::Image* AddIcon(Engine::RectTransform* rect, Icon icon, Engine::Color color) {
  auto* image = rect->GetGameObject()->AddComponent<Engine::Image>();
  image->mSprite = IconSprite(icon);
  image->mColor = color;
  image->mRaycastTarget = false;
  return image;
}

}  // namespace Game::Hud
