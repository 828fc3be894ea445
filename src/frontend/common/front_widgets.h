#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector2.h"

namespace Engine {
class Image;
class RectTransform;
class Transform;
}  // namespace Engine

namespace App::UI {
class BackButton;
class ImageBase;
class TextBase;
class TutorialText;
namespace Style {
struct TextStyle;
}
}  // namespace App::UI
namespace App::Scene::Base {
class Scene;
}

// Widgets and look shared by the screens before and after a sortie.
namespace Scenes::Common {

// A handler for a widget's callback that calls `owner`'s callback `member` with `bound...`
// followed by the handler's own `Call...` arguments, while the owner lives and the callback is
// set: the way a screen's parts pass a click up to the part that owns them.
template <class... Call, class Owner, class... Full, class... Bound>
std::function<void(Call...)> Forward(Owner* owner, std::function<void(Full...)> Owner::*member,
                                     Bound... bound) {
  Engine::Ref<Owner> self(owner);
  return [self, member, bound...](Call... args) {
    if (self && (self.Get()->*member)) {
      (self.Get()->*member)(bound..., args...);
    }
  };
}
// The same for `owner`'s member function `method`: a scene taking its view's clicks.
template <class Owner, class... Args>
std::function<void(Args...)> Forward(Owner* owner, void (Owner::*method)(Args...)) {
  Engine::Ref<Owner> self(owner);
  return [self, method](Args... args) {
    if (self) {
      (self.Get()->*method)(args...);
    }
  };
}

// Plays a sound effect on the effect channel.
void PlaySe(const std::string& address);

// A ship's badge: a triangle in the ship's colour and its name. Frame 0 is
// no ship (an empty slot), frame k the ship k - 1.
class ShipIcon : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Image> mShape;
  Engine::Ref<App::UI::TextBase> mName;  // may be absent

  void Setup(int frame);
  int Frame() const { return mFrame; }
  static Engine::Color ShipColor(int ship);

 private:
  int mFrame = -1;
};

// The operator's hint `line` (a radio line name) under `ui_root`, pointing down at `arrow` (up
// at it with `arrow_up`), for 3 s. Returns the balloon that shows it, or null.
App::UI::TutorialText* TalkOperator(const char* line, Engine::Transform* ui_root,
                                    Engine::Transform* arrow, bool arrow_up = false);

// Starts the screen's back button: it returns to the screen below, unless `can_leave` says no.
void StartBackButton(App::UI::BackButton* button, App::Scene::Base::Scene* scene,
                     std::function<bool()> can_leave = {});

// A pilot's figures on a card (each widget may be absent): ship badge, name, good marks,
// kills and flight time.
struct PilotFigures {
  int mIconIndex = -1;
  std::string mName;
  int mGoodNum = 0;
  int mDefeatNum = 0;
  int mTimeSec = 0;
};
void ShowPilot(const PilotFigures& figures, ShipIcon* icon, App::UI::TextBase* name,
               App::UI::TextBase* good, App::UI::TextBase* defeat, App::UI::TextBase* time);

// A screen's root: a canvas with its scaler, stretched over the screen, on a backdrop of
// `backdrop`.
Engine::RectTransform* AddScreenRoot(const std::string& name, Engine::Transform* parent,
                                     Engine::Color backdrop);
// The heading under the top bar (the back button sits left of it).
App::UI::TextBase* AddHeading(Engine::RectTransform* root, const std::string& text_key);
// The place an operator hint's balloon is centred on: `position` from `anchor` of `root`.
Engine::RectTransform* AddHintRoot(Engine::RectTransform* root, const std::string& name,
                                   Engine::Vector2 anchor, Engine::Vector2 position);
// Where a hint's arrow points at `target`: just above its top edge (`x` right of its middle),
// so that the arrow does not hide the target's caption. Made once per target, it follows the
// target's layout.
Engine::Transform* ArrowPointAbove(Engine::Transform* target, float x = 0);
// The same below its bottom edge, for an arrow turned up (where the room above the target is
// taken by what the arrow must not hide).
Engine::Transform* ArrowPointBelow(Engine::Transform* target, float x = 0);
// Lets `text` shrink (down to `min_size`) where it would not fit its rectangle on one line.
void ShrinkToFit(App::UI::TextBase* text, int min_size = 11);
// A ship badge of `size` at `position` (centre-anchored) under `parent`.
ShipIcon* AddShipIcon(Engine::Transform* parent, Engine::Vector2 position, float size,
                      bool with_name);
// A pilot card's nameless ship badge of `size`, its centre `left` from the card's left edge.
ShipIcon* AddCardIcon(Engine::Transform* card, float size, float left);
// A text of `style` in a rectangle of `size` at `position` from `anchor` of `parent`.
App::UI::TextBase* AddLabel(Engine::Transform* parent, const char* name, Engine::Vector2 anchor,
                            Engine::Vector2 position, Engine::Vector2 size,
                            const App::UI::Style::TextStyle& style, const std::string& text = "");
// An on/off switch's box of `size` at `position` from the right middle of `parent`: a ring
// while off, filled while on (frames 0 and 1 of the returned icon).
App::UI::ImageBase* AddSwitchIcon(Engine::Transform* parent, float position, float size);

}  // namespace Scenes::Common
