#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/math/color.h"
#include "engine/math/vector2.h"
#include "engine/ui/text_layout.h"

namespace Engine {
class Animator;
class GameObject;
class Image;
class RectTransform;
class ScrollRect;
class Text;
class Transform;
struct Sprite;
}  // namespace Engine

namespace App::UI {

class ButtonFull;
class TextBase;

// The game's UI look and the builders that templates share. Sizes are in
// units of the 540x960 design canvas.
namespace Style {

// Palette: deep navy panels, cyan accents, white text.
inline constexpr Engine::Color kPanel{0.045f, 0.075f, 0.17f, 1.0f};
inline constexpr Engine::Color kPanelDeep{0.025f, 0.04f, 0.1f, 1.0f};
inline constexpr Engine::Color kAccent{0.25f, 0.85f, 1.0f, 1.0f};
inline constexpr Engine::Color kAccentDim{0.16f, 0.45f, 0.62f, 1.0f};
inline constexpr Engine::Color kText{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Engine::Color kTextSub{0.8f, 0.87f, 0.97f, 1.0f};
inline constexpr Engine::Color kDim{0.0f, 0.01f, 0.04f, 0.62f};
inline constexpr Engine::Color kButtonPrimary{0.06f, 0.5f, 0.74f, 1.0f};
inline constexpr Engine::Color kButtonSecondary{0.1f, 0.17f, 0.32f, 1.0f};
inline constexpr Engine::Color kGaugeFill{0.3f, 1.0f, 0.4f, 1.0f};
inline constexpr Engine::Color kGaugeEmpty{1.0f, 0.22f, 0.18f, 1.0f};
inline constexpr Engine::Color kGaugeBack{0.04f, 0.06f, 0.12f, 0.85f};
inline constexpr Engine::Color kHighlight{0.85f, 0.97f, 1.0f, 1.0f};
inline constexpr Engine::Color kGood{1.0f, 0.82f, 0.25f, 1.0f};
inline constexpr Engine::Color kAlert{1.0f, 0.3f, 0.25f, 1.0f};

// The named colours graphics take from the colour palette by key: "scroll" for a value within
// its limit, "alert" for one beyond it (the briefing's cost), and the look's own colours.
struct NamedColor {
  const char* key;
  Engine::Color color;
};
inline constexpr NamedColor kNamedColors[] = {
    {"scroll", kText}, {"alert", kAlert},      {"accent", kAccent}, {"accent_dim", kAccentDim},
    {"text", kText},   {"text_sub", kTextSub}, {"good", kGood},     {"panel", kPanel},
};

// A white rounded rectangle for sliced images, drawn at twice the canvas
// resolution (use with a pixels-per-unit multiplier of 2): filled, or a
// ring `ring` units thick. Shared per (radius, ring).
std::shared_ptr<Engine::Sprite> RoundedSprite(int radius, int ring = 0);

// A rectangle under `parent`: anchors, pivot, anchored position and size.
Engine::RectTransform* AddRect(const std::string& name, Engine::Transform* parent,
                               Engine::Vector2 anchor_min, Engine::Vector2 anchor_max,
                               Engine::Vector2 position = {}, Engine::Vector2 size = {});
// Centre-anchored at `position` from the parent's centre.
Engine::RectTransform* AddCentred(const std::string& name, Engine::Transform* parent,
                                  Engine::Vector2 position, Engine::Vector2 size);
Engine::RectTransform* AddStretched(const std::string& name, Engine::Transform* parent);

// A sliced rounded image of `color` on `rect`'s object.
Engine::Image* AddRounded(Engine::RectTransform* rect, Engine::Color color, int radius);
// A rounded box with a ring of `border` colour on top (a child "Border"
// that does not catch pointers). Returns the fill image.
Engine::Image* AddBox(Engine::RectTransform* rect, Engine::Color fill, Engine::Color border,
                      int radius = 14, int ring = 2);

struct TextStyle {
  int size = 24;
  Engine::Color color = kText;
  Engine::TextAnchor alignment = Engine::TextAnchor::MiddleCenter;
  bool bold = false;
};
// A label with a TextBase on `rect`'s object; it does not catch pointers.
TextBase* AddText(Engine::RectTransform* rect, const TextStyle& style,
                  const std::string& text = "");

// A vertically scrolling list on `panel`: a clipping viewport of `size`
// centred at `position` below the panel's top, catching drags over its whole
// area, and its content (the scroll's mContent, anchored at the top).
Engine::ScrollRect* AddVerticalList(Engine::RectTransform* panel, Engine::Vector2 position,
                                    Engine::Vector2 size);

// A highlight ring just outside `rect` that pulses while its object is
// active (the "entry" state of the returned animator).
Engine::Animator* AddPulsingRing(const std::string& name, Engine::RectTransform* rect, int radius);

// A caption button: rounded fill (tinted on press), accent ring, caption
// and a focus highlight that pulses while the button has the menu cursor.
ButtonFull* AddButtonFull(const std::string& name, Engine::Transform* parent,
                          Engine::Vector2 position, Engine::Vector2 size, Engine::Color fill,
                          int font_size = 26);
// The same look with the widget `add_widget` puts on the button's object
// (a kind derived from ButtonFull).
ButtonFull* AddButtonFullAs(const std::string& name, Engine::Transform* parent,
                            Engine::Vector2 position, Engine::Vector2 size, Engine::Color fill,
                            int font_size,
                            const std::function<ButtonFull*(Engine::GameObject*)>& add_widget);

}  // namespace Style

}  // namespace App::UI
