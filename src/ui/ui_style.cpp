/*
 * Builds UI pieces in code, from bare rectangles up to complete buttons and scrolling lists. The
 * small builders feed the larger ones: AddRect creates the object, AddRounded and AddBox give it a
 * face, AddText a label, and AddButtonFullAs joins these with a focus ring and a widget. Rounded
 * shapes are painted pixel by pixel once per radius and ring, cached, and stretched by slicing, so
 * one white sprite serves many sizes and colours. The returned pointers refer to components on the
 * objects created or passed in.
 */
#include "ui/ui_style.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/render/texture.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "ui/button.h"
#include "ui/text_widgets.h"

namespace App::UI::Style {

namespace {

// Images that use these sprites set the same value as their pixels-per-unit multiplier; otherwise
// corners and rings would come out at the wrong size.
constexpr int kSpriteScale = 2;  // texture pixels per canvas unit

// Coverage of a pixel centre by a rounded rectangle whose straight core
// spans [r, size - r] on both axes: 1 inside, 0 outside, smooth over a pixel.
float Coverage(float x, float y, float size, float r) {
  // Distance beyond the straight core on each axis, 0 within it. In a corner the two combine into
  // the distance from the arc's centre, and along an edge only one of them counts.
  const float dx = std::max({r - x, 0.0f, x - (size - r)});
  const float dy = std::max({r - y, 0.0f, y - (size - r)});
  const float outside = std::sqrt(dx * dx + dy * dy) - r;
  // Centres the ramp on the outline: a pixel centre right on it gets 0.5, half a pixel further in
  // gets 1, and half a pixel further out gets 0.
  return std::clamp(0.5f - outside, 0.0f, 1.0f);
}

std::shared_ptr<Engine::Sprite> MakeRounded(int radius, int ring) {
  const int r = std::max(radius, 1) * kSpriteScale;
  const int t = ring * kSpriteScale;
  // Two corner radii plus two middle pixels. Radius 14 gives r = 28, a size of 58 and borders of
  // 29, which meet between the two middle pixels.
  const int size = 2 * r + 2;
  auto texture = std::make_shared<Engine::Texture>();
  texture->width = size;
  texture->height = size;
  texture->pixels.resize(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float px = x + 0.5f;
      const float py = y + 0.5f;
      float alpha = Coverage(px, py, static_cast<float>(size), static_cast<float>(r));
      if (t > 0) {
        // The hole is the same shape inset by the ring's thickness.
        const float inner = Coverage(px - t, py - t, static_cast<float>(size - 2 * t),
                                     static_cast<float>(std::max(r - t, 0)));
        alpha *= 1.0f - inner;
      }
      uint8_t* p = &texture->pixels[(static_cast<size_t>(y) * size + x) * 4];
      // White throughout, so the image's colour alone sets the tint, and transparent pixels bring
      // no dark fringe into filtered edges.
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(std::lround(alpha * 255));
    }
  }
  auto sprite = Engine::Sprite::FromTexture("rounded", std::move(texture));
  const float border = static_cast<float>(r + 1);
  sprite->border = {border, border, border, border};
  return sprite;
}

}  // namespace

std::shared_ptr<Engine::Sprite> RoundedSprite(int radius, int ring) {
  static std::map<std::pair<int, int>, std::shared_ptr<Engine::Sprite>> cache;
  // Inserts an empty entry on first use, which is filled below. Callers with the same radius and
  // ring get the same sprite, so changing a returned one changes it for all of them. The map has
  // no lock, so calls must not overlap across threads.
  auto& sprite = cache[{radius, ring}];
  if (!sprite) {
    sprite = MakeRounded(radius, ring);
  }
  return sprite;
}

Engine::RectTransform* AddRect(const std::string& name, Engine::Transform* parent,
                               Engine::Vector2 anchor_min, Engine::Vector2 anchor_max,
                               Engine::Vector2 position, Engine::Vector2 size) {
  auto* go = Engine::GameObject::Create<Engine::RectTransform>(name, parent);
  // The cast holds because the object was created with a RectTransform as its transform.
  auto* rect = static_cast<Engine::RectTransform*>(go->GetTransform());
  rect->mAnchorMin = anchor_min;
  rect->mAnchorMax = anchor_max;
  rect->mAnchoredPosition = position;
  rect->mSizeDelta = size;
  return rect;
}

Engine::RectTransform* AddCentred(const std::string& name, Engine::Transform* parent,
                                  Engine::Vector2 position, Engine::Vector2 size) {
  return AddRect(name, parent, {0.5f, 0.5f}, {0.5f, 0.5f}, position, size);
}

Engine::RectTransform* AddStretched(const std::string& name, Engine::Transform* parent) {
  auto* rect = AddRect(name, parent, {0, 0}, {1, 1});
  rect->SetFullStretch();
  return rect;
}

Engine::Image* AddRounded(Engine::RectTransform* rect, Engine::Color color, int radius) {
  auto* image = rect->GetGameObject()->AddComponent<Engine::Image>();
  image->mSprite = RoundedSprite(radius);
  // Slicing keeps the corners at their size while the middle stretches to the rectangle.
  image->mType = Engine::ImageType::Sliced;
  image->mPixelsPerUnitMultiplier = kSpriteScale;
  image->mColor = color;
  return image;
}

Engine::Image* AddBox(Engine::RectTransform* rect, Engine::Color fill, Engine::Color border,
                      int radius, int ring) {
  Engine::Image* image = AddRounded(rect, fill, radius);
  auto* edge = AddStretched("Border", rect);
  // A separate image on its own object, so a button that tints the fill on press leaves the
  // border's colour alone.
  auto* ring_image = edge->GetGameObject()->AddComponent<Engine::Image>();
  ring_image->mSprite = RoundedSprite(radius, ring);
  ring_image->mType = Engine::ImageType::Sliced;
  ring_image->mPixelsPerUnitMultiplier = kSpriteScale;
  ring_image->mColor = border;
  ring_image->mRaycastTarget = false;
  return image;
}

TextBase* AddText(Engine::RectTransform* rect, const TextStyle& style, const std::string& text) {
  auto* go = rect->GetGameObject();
  auto* label = go->AddComponent<Engine::Text>();
  label->mText = text;
  label->mFontSize = style.size;
  label->mColor = style.color;
  label->mAlignment = style.alignment;
  label->mFontStyle = style.bold ? Engine::FontStyle::Bold : Engine::FontStyle::Normal;
  label->mRaycastTarget = false;
  auto* base = go->AddComponent<TextBase>();
  // Callers reach the label through this link, as AddButtonFullAs does to turn on best fit.
  base->mText = label;
  return base;
}

ButtonFull* AddButtonFull(const std::string& name, Engine::Transform* parent,
                          Engine::Vector2 position, Engine::Vector2 size, Engine::Color fill,
                          int font_size) {
  return AddButtonFullAs(name, parent, position, size, fill, font_size,
                         [](Engine::GameObject* go) { return go->AddComponent<ButtonFull>(); });
}

Engine::ScrollRect* AddVerticalList(Engine::RectTransform* panel, Engine::Vector2 position,
                                    Engine::Vector2 size) {
  auto* viewport = AddRect("Viewport", panel, {0.5f, 1}, {0.5f, 1}, position, size);
  viewport->GetGameObject()->AddComponent<Engine::RectMask2D>();
  // Fully transparent, but still a raycast target, so a drag that starts between entries reaches
  // the scroll rect.
  viewport->GetGameObject()->AddComponent<Engine::Image>()->mColor = {0, 0, 0, 0};
  // The anchors make the width follow the viewport, while the height starts at 0 and has to be set
  // to suit the entries. With the pivot at the top, added height extends downwards.
  auto* content = AddRect("Contents", viewport, {0, 1}, {1, 1}, {0, 0}, {0, 0});
  content->mPivot = {0.5f, 1};
  auto* scroll = viewport->GetGameObject()->AddComponent<Engine::ScrollRect>();
  scroll->mContent = content;
  scroll->mViewport = viewport;
  scroll->mHorizontal = false;
  return scroll;
}

Engine::Animator* AddPulsingRing(const std::string& name, Engine::RectTransform* rect, int radius) {
  auto* ring_rect = AddStretched(name, rect);
  // On stretched anchors the size delta is added to the parent's size, so 12 puts the ring 6 units
  // beyond each edge.
  ring_rect->mSizeDelta = {12, 12};
  auto* ring = ring_rect->GetGameObject()->AddComponent<Engine::Image>();
  ring->mSprite = RoundedSprite(radius, 3);
  ring->mType = Engine::ImageType::Sliced;
  ring->mPixelsPerUnitMultiplier = kSpriteScale;
  ring->mColor = kHighlight;
  ring->mRaycastTarget = false;
  auto* pulse = ring_rect->GetGameObject()->AddComponent<Engine::Animator>();
  Engine::AnimatorState& entry = pulse->AddState("entry", 1.0f);
  entry.loop = true;
  // Two halves of the one-second state: alpha falls from 1 to 0.45 in the first half second and
  // rises back in the second. It ends on its starting value, so the loop shows no jump.
  entry.tweens.push_back(
      Engine::Tween::GraphicAlpha(ring, 1.0f, 0.45f, 0, 0.5f, Engine::Ease::InOutSine));
  entry.tweens.push_back(
      Engine::Tween::GraphicAlpha(ring, 0.45f, 1.0f, 0.5f, 0.5f, Engine::Ease::InOutSine));
  pulse->mDefaultState = "entry";
  return pulse;
}

// Assembles the face, caption and focus ring first and then calls `add_widget` on the finished
// object. The callback must return a valid widget, because its fields are written without a check;
// values it gave to mButton, mTextBase or mFocusActive itself are overwritten.
ButtonFull* AddButtonFullAs(const std::string& name, Engine::Transform* parent,
                            Engine::Vector2 position, Engine::Vector2 size, Engine::Color fill,
                            int font_size,
                            const std::function<ButtonFull*(Engine::GameObject*)>& add_widget) {
  auto* rect = AddCentred(name, parent, position, size);
  auto* go = rect->GetGameObject();
  Engine::Image* face = AddBox(rect, fill, kAccent, 14, 2);
  auto* button = go->AddComponent<Engine::Button>();
  button->mTargetGraphic = face;
  button->mColors.pressed = {0.7f, 0.7f, 0.75f, 1};

  auto* caption_rect = AddStretched("Caption", rect);
  // A margin of 8 units left and right and 4 above and below: a 200x60 button leaves 184x52 for
  // the caption.
  caption_rect->mSizeDelta = {-16, -8};
  TextBase* caption =
      AddText(caption_rect, {font_size, kText, Engine::TextAnchor::MiddleCenter, true});
  // Long captions shrink to fit, down to half the font size but not below 12: size 26 may go to
  // 13, size 20 only to 12.
  caption->mText->mResizeTextForBestFit = true;
  caption->mText->mResizeTextMinSize = std::max(12, font_size / 2);
  caption->mText->mResizeTextMaxSize = font_size;

  // The focus ring sits just outside the button and pulses.
  Engine::Animator* pulse = AddPulsingRing("Focus", rect, 18);
  auto* focus_rect = static_cast<Engine::RectTransform*>(pulse->GetTransform());
  // Starts hidden; the widget receives this object as mFocusActive below, and the ring shows once
  // it is activated.
  focus_rect->GetGameObject()->SetActive(false);

  ButtonFull* widget = add_widget(go);
  widget->mButton = button;
  widget->mTextBase = caption;
  widget->mFocusActive = focus_rect->GetGameObject();
  return widget;
}

}  // namespace App::UI::Style
