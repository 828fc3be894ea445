/*
 * Builds the quads and polygons for UI images: whole, nine-sliced, partly filled, or a raw
 * texture. Image::PopulateMesh() converts the colour, optionally fits the rectangle to the
 * sprite's aspect ratio, and hands over to one builder according to the image type. The builders
 * cut positions and texture coordinates by the same proportions, so a partial fill reveals the
 * picture instead of squeezing it. Slicing is the exception: its borders keep their texture area
 * while the cells between them stretch.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/rect_transform.h"

namespace Engine {
namespace {

// The sprite's region in normalised texture coordinates.
Rect SpriteUv(const Sprite* sprite) {
  // Without a usable texture size the full 0 to 1 range is returned, which also avoids dividing by
  // zero.
  if (!sprite || !sprite->texture || sprite->texture->width <= 0 || sprite->texture->height <= 0) {
    return {0, 0, 1, 1};
  }
  const float w = static_cast<float>(sprite->texture->width);
  const float h = static_cast<float>(sprite->texture->height);
  return {sprite->rect.x / w, sprite->rect.y / h, sprite->rect.width / w, sprite->rect.height / h};
}

std::shared_ptr<Texture> SpriteTexture(const Sprite* sprite) {
  return sprite ? sprite->texture : nullptr;
}

// Shrinks `rect` to the sprite's aspect ratio, keeping the pivot in place.
Rect PreserveAspect(Rect rect, const Sprite& sprite, Vector2 pivot) {
  if (sprite.rect.width <= 0 || sprite.rect.height <= 0 || rect.width <= 0 || rect.height <= 0) {
    return rect;
  }
  const float sprite_ratio = sprite.rect.width / sprite.rect.height;
  const float rect_ratio = rect.width / rect.height;
  // The side that is too long shrinks, and the pivot decides how the freed space is split. A
  // square sprite in a 200x100 rect becomes 100 wide, and with pivot.x = 0.5 it moves right by 50.
  if (sprite_ratio > rect_ratio) {
    const float old_height = rect.height;
    rect.height = rect.width / sprite_ratio;
    rect.y += (old_height - rect.height) * pivot.y;
  } else {
    const float old_width = rect.width;
    rect.width = rect.height * sprite_ratio;
    rect.x += (old_width - rect.width) * pivot.x;
  }
  return rect;
}

// Point on the boundary of the square [-1, 1]^2 in direction `degrees`.
Vector2 SquareBoundary(float degrees) {
  const float radians = degrees * Mathf::Deg2Rad;
  const Vector2 dir{std::cos(radians), std::sin(radians)};
  // Dividing by the larger component pushes the unit-circle point out to the square: at 45 degrees
  // both are about 0.707, giving the corner (1, 1).
  const float m = std::max(std::abs(dir.x), std::abs(dir.y));
  // Snap the rounding noise of cos/sin so axis and corner points are exact.
  auto snap = [](float v) { return std::abs(v) < 1e-5f ? 0.0f : v; };
  return {snap(dir.x / m), snap(dir.y / m)};
}

}  // namespace

void Image::SetNativeSize() {
  RectTransform* rt = GetRectTransform();
  if (!rt || !mSprite || mSprite->pixels_per_unit <= 0) {
    return;
  }
  // At 100 pixels per unit one sprite pixel is one layout unit; at 200, a sprite 64 pixels wide
  // gets a width of 32.
  const float units = 100.0f / mSprite->pixels_per_unit;
  rt->SetSizeWithCurrentAnchors(true, mSprite->rect.width * units);
  rt->SetSizeWithCurrentAnchors(false, mSprite->rect.height * units);
}

void Image::PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color) {
  const RectTransform* rt = GetRectTransform();
  if (!rt) {
    return;
  }
  Rect rect = context.rect;
  const Color32 c = color.ToRGBA8();
  // Sliced images are left out because their stretching cells are meant to fill the whole rect.
  if (mPreserveAspect && mSprite && mType != ImageType::Sliced) {
    rect = PreserveAspect(rect, *mSprite, rt->mPivot);
  }
  switch (mType) {
    case ImageType::Simple:
      AddSimple(mesh, rect, c);
      break;
    case ImageType::Sliced:
      AddSliced(mesh, rect, c);
      break;
    case ImageType::Filled:
      AddFilled(mesh, rect, c);
      break;
  }
}

void Image::AddSimple(UiMesh& mesh, Rect rect, Color32 color) const {
  mesh.AddQuad(SpriteTexture(mSprite.get()), rect, SpriteUv(mSprite.get()), color);
}

void Image::AddSliced(UiMesh& mesh, Rect rect, Color32 color) const {
  const Vector4 border = mSprite ? mSprite->border : Vector4{};
  // With no border there is nothing to slice, so the sprite is drawn as one quad.
  if (!mSprite || !mSprite->texture || border.SqrMagnitude() <= 0) {
    AddSimple(mesh, rect, color);
    return;
  }

  // 1. Border sizes in local units, shrunk together when the rect is too small.
  const float ppu = mSprite->pixels_per_unit > 0 ? mSprite->pixels_per_unit : 100.0f;
  const float multiplier = mPixelsPerUnitMultiplier > 0 ? mPixelsPerUnitMultiplier : 1.0f;
  const float units = 100.0f / (ppu * multiplier);
  float left = border.x * units, bottom = border.y * units;
  float right = border.z * units, top = border.w * units;
  // Opposite borders share one factor, so they meet instead of overlapping. Two borders of 30 in a
  // width of 40 become 20 each, and the middle column vanishes.
  if (left + right > rect.width && left + right > 0) {
    const float k = rect.width / (left + right);
    left *= k;
    right *= k;
  }
  if (bottom + top > rect.height && bottom + top > 0) {
    const float k = rect.height / (bottom + top);
    bottom *= k;
    top *= k;
  }

  // 2. Three columns and rows of positions and texture coordinates.
  const Rect uv = SpriteUv(mSprite.get());
  const float tw = static_cast<float>(mSprite->texture->width);
  const float th = static_cast<float>(mSprite->texture->height);
  const float xs[4] = {rect.x, rect.x + left, rect.x + rect.width - right, rect.x + rect.width};
  const float ys[4] = {rect.y, rect.y + bottom, rect.y + rect.height - top, rect.y + rect.height};
  // Texture cuts use the unscaled border in pixels, so a shrunken border still shows its full
  // artwork.
  const float us[4] = {uv.x, uv.x + border.x / tw, uv.x + uv.width - border.z / tw,
                       uv.x + uv.width};
  const float vs[4] = {uv.y, uv.y + border.y / th, uv.y + uv.height - border.w / th,
                       uv.y + uv.height};

  // 3. Nine cells, empty ones skipped.
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1 && !mFillCenter) {
        continue;
      }
      const Rect cell = Rect::MinMaxRect(xs[col], ys[row], xs[col + 1], ys[row + 1]);
      if (cell.width <= 1e-5f || cell.height <= 1e-5f) {
        continue;
      }
      mesh.AddQuad(mSprite->texture, cell,
                   Rect::MinMaxRect(us[col], vs[row], us[col + 1], vs[row + 1]), color);
    }
  }
}

void Image::AddFilled(UiMesh& mesh, Rect rect, Color32 color) const {
  const float amount = std::clamp(mFillAmount, 0.0f, 1.0f);
  // Written as a negated test so that a NaN amount draws nothing too.
  if (!(amount > 0.0f)) {
    return;
  }
  Rect uv = SpriteUv(mSprite.get());
  switch (mFillMethod) {
    case FillMethod::Horizontal: {
      // The cut is the hidden part. With amount 0.25 and width 200 it is 150, leaving 50 at the
      // left, or at the right when the origin is 1 and the start moves by 150.
      const float cut = rect.width * (1.0f - amount);
      const float uv_cut = uv.width * (1.0f - amount);
      if (mFillOrigin == 1) {
        rect.x += cut;
        uv.x += uv_cut;
      }
      rect.width -= cut;
      uv.width -= uv_cut;
      mesh.AddQuad(SpriteTexture(mSprite.get()), rect, uv, color);
      break;
    }
    case FillMethod::Vertical: {
      const float cut = rect.height * (1.0f - amount);
      const float uv_cut = uv.height * (1.0f - amount);
      if (mFillOrigin == 1) {
        rect.y += cut;
        uv.y += uv_cut;
      }
      rect.height -= cut;
      uv.height -= uv_cut;
      mesh.AddQuad(SpriteTexture(mSprite.get()), rect, uv, color);
      break;
    }
    case FillMethod::Radial360:
      // A full circle covers the whole rect, so a plain quad does.
      if (amount >= 1.0f) {
        mesh.AddQuad(SpriteTexture(mSprite.get()), rect, uv, color);
      } else {
        AddRadial(mesh, rect, uv, color);
      }
      break;
  }
}

// Builds the outline of a pie slice on the square [-1, 1]^2, centre first, then maps it to the
// rect and the texture. Origin 0, clockwise, amount 0.5: it starts at -90 (bottom middle), passes
// the corners at -135 and -225, and ends at -270 (top middle), which makes five points.
void Image::AddRadial(UiMesh& mesh, Rect rect, Rect uv, Color32 color) const {
  // Angles are measured in the unit square, so the corners sit at 45 + 90k degrees.
  static constexpr float kOriginAngle[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
  const float start = kOriginAngle[std::clamp(mFillOrigin, 0, 3)];
  const float sweep = std::clamp(mFillAmount, 0.0f, 1.0f) * 360.0f;
  const float dir = mFillClockwise ? -1.0f : 1.0f;

  // Seven points are the most needed: the centre, both ends of the sweep and four corners.
  Vector2 square[8];
  int count = 0;
  square[count++] = {0, 0};
  square[count++] = SquareBoundary(start);
  // Corners strictly inside the sweep, in sweep order.
  float next = mFillClockwise ? std::floor((start - 45.0f) / 90.0f) * 90.0f + 45.0f
                              : std::ceil((start - 45.0f) / 90.0f) * 90.0f + 45.0f;
  if (next == start) {
    next += dir * 90.0f;
  }
  // The strict comparison keeps a corner that lies exactly at the end of the sweep from being
  // added twice, as the end point is appended below.
  while (std::abs(next - start) < sweep && count < 7) {
    square[count++] = SquareBoundary(next);
    next += dir * 90.0f;
  }
  square[count++] = SquareBoundary(start + dir * sweep);

  Vector2 positions[8];
  Vector2 uvs[8];
  for (int i = 0; i < count; ++i) {
    // Moves the point from [-1, 1] to [0, 1], so one factor serves both position and texture, and
    // the sweep follows the rect's proportions when it is not square.
    const Vector2 t = (square[i] + Vector2::One()) * 0.5f;
    positions[i] = {rect.x + rect.width * t.x, rect.y + rect.height * t.y};
    uvs[i] = {uv.x + uv.width * t.x, uv.y + uv.height * t.y};
  }
  mesh.AddPolygon(SpriteTexture(mSprite.get()), positions, uvs, count, color);
}

// Takes the texture area straight from mUvRect, with no sprite region or aspect fitting.
void RawImage::PopulateMesh(UiMesh& mesh, const UiMeshContext& context, Color color) {
  mesh.AddQuad(mTexture, context.rect, mUvRect, color.ToRGBA8());
}

}  // namespace Engine
