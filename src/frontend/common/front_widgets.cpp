/*
 * Supplies widgets and helpers for front-end screens: ship icons, labels, hint anchors, pilot
 * figures, the back button's handler and sound effects. The Add functions build objects under a
 * given parent and return the part that the caller goes on to fill or place. ShowPilot,
 * StartBackButton and ShrinkToFit pass over null widgets, so a screen can leave parts out. Icons
 * take frame numbers, one above the ship's number, which leaves 0 for an icon without a ship.
 */
#include "frontend/common/front_widgets.h"

#include <algorithm>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "mission/hud_sprites.h"
#include "mission/subtitle_text.h"
#include "resources/sound.h"
#include "scene/scene_manager.h"
#include "ships/ship_templates.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace Scenes::Common {

namespace Style = App::UI::Style;

void PlaySe(const std::string& address) {
  // Without a manager, a sound manager or an Se player the call does nothing.
  auto* sound = App::Manager::Instance() ? App::Manager::Instance()->Sound() : nullptr;
  if (auto* se = sound ? sound->Get(App::Sound::Manager::Type::Se) : nullptr) {
    se->Play(address);
  }
}

Engine::Color ShipIcon::ShipColor(int ship) {
  static constexpr Engine::Color kColors[] = {{0.35f, 0.85f, 1.0f, 1}, {1.0f, 0.55f, 0.3f, 1},
                                              {0.5f, 1.0f, 0.45f, 1},  {1.0f, 0.9f, 0.3f, 1},
                                              {0.8f, 0.5f, 1.0f, 1},   {0.95f, 0.35f, 0.55f, 1},
                                              {0.7f, 0.75f, 0.85f, 1}, {1.0f, 1.0f, 1.0f, 1}};
  // Numbers outside the ships' range get a faint accent colour. The table has eight entries, so
  // kShipCount must not grow past 8 without more colours.
  return ship >= 0 && ship < Game::kShipCount ? kColors[ship] : Style::kAccentDim.WithAlpha(0.4f);
}

void ShipIcon::Setup(int frame) {
  mFrame = frame;
  // Frame 3 shows ship 2; frame 0 gives -1, which means the faint colour and an empty name.
  const int ship = frame - 1;
  if (mShape) {
    mShape->mColor = ShipColor(ship);
  }
  if (mName) {
    mName->Setup(ship >= 0 ? Game::ShipName(ship) : "");
  }
}

App::UI::TutorialText* TalkOperator(const char* line, Engine::Transform* ui_root,
                                    Engine::Transform* arrow, bool arrow_up) {
  App::UI::TutorialText::Arg hint;
  hint.text = line;
  hint.ui_root = ui_root;
  hint.arrow_t = arrow;
  hint.is_arrow_up = arrow_up;
  hint.release_time = 3;
  return Game::SubtitleText::TalkOperator(std::move(hint));
}

void StartBackButton(App::UI::BackButton* button, App::Scene::Base::Scene* scene,
                     std::function<bool()> can_leave) {
  if (!button) {
    return;
  }
  // The handler keeps a reference and tests it at each press, so a press that comes after the
  // scene has gone does nothing.
  Engine::Ref<App::Scene::Base::Scene> self(scene);
  button->StartControl([self, can_leave = std::move(can_leave)] {
    // An empty can_leave means no objection. Otherwise it is asked at each press, so its answer
    // can change while the screen is up.
    if (self && (!can_leave || can_leave())) {
      App::Manager::Instance()->Scene()->Back(self.Get());
    }
  });
}

void ShowPilot(const PilotFigures& figures, ShipIcon* icon, App::UI::TextBase* name,
               App::UI::TextBase* good, App::UI::TextBase* defeat, App::UI::TextBase* time) {
  if (icon) {
    // Turns the index into a frame; -1 becomes 0, the icon without a ship.
    icon->Setup(figures.mIconIndex + 1);
  }
  if (name) {
    name->Setup(figures.mName);
  }
  if (good) {
    good->Setup(std::to_string(figures.mGoodNum));
  }
  if (defeat) {
    defeat->Setup(std::to_string(figures.mDefeatNum));
  }
  if (time) {
    time->Setup(App::Util::SecToTimeString(figures.mTimeSec));
  }
}

Engine::RectTransform* AddScreenRoot(const std::string& name, Engine::Transform* parent,
                                     Engine::Color backdrop) {
  auto* root = Style::AddStretched(name, parent);
  root->GetGameObject()->AddComponent<Engine::Canvas>();
  root->GetGameObject()->AddComponent<Engine::CanvasScaler>();
  // Added as the first child, so that what the screen puts under the root later is drawn over it.
  Style::AddStretched("Backdrop", root)->GetGameObject()->AddComponent<Engine::Image>()->mColor =
      backdrop;
  return root;
}

App::UI::TextBase* AddHeading(Engine::RectTransform* root, const std::string& text_key) {
  // Made 200 narrower than the screen and moved 30 to the right, the heading keeps 130 free on the
  // left and 70 on the right.
  auto* rect = Style::AddRect("Heading", root, {0, 1}, {1, 1}, {30, -46}, {-200, 56});
  return Style::AddText(rect, {32, Style::kText, Engine::TextAnchor::MiddleCenter, true}, text_key);
}

Engine::RectTransform* AddHintRoot(Engine::RectTransform* root, const std::string& name,
                                   Engine::Vector2 anchor, Engine::Vector2 position) {
  // Zero size makes this a bare point, placed relative to the anchor.
  return Style::AddRect(name, root, anchor, anchor, position, {0, 0});
}

namespace {

// A point at `position` from the middle of `target`'s edge at `edge` (0 bottom, 1 top), made
// once as `name`.
Engine::Transform* ArrowPoint(Engine::Transform* target, const char* name, float edge,
                              Engine::Vector2 position) {
  if (!target) {
    return nullptr;
  }
  // A repeated call returns the point as it was first made, so a different x has no effect on the
  // same target.
  if (Engine::Transform* point = target->Find(name)) {
    return point;
  }
  return Style::AddRect(name, target, {0.5f, edge}, {0.5f, edge}, position, {10, 10});
}

}  // namespace

// The arrow glyph's tip is 20 from its point: a point 20 off the edge puts the tip on the edge.
Engine::Transform* ArrowPointAbove(Engine::Transform* target, float x) {
  return ArrowPoint(target, "ArrowPoint", 1, {x, 20});
}

Engine::Transform* ArrowPointBelow(Engine::Transform* target, float x) {
  // Has a name of its own, so a target can carry a point above and one below at once.
  return ArrowPoint(target, "ArrowPointBelow", 0, {x, -20});
}

void ShrinkToFit(App::UI::TextBase* text, int min_size) {
  Engine::Text* label = text ? text->mText.Get() : nullptr;
  if (!label) {
    return;
  }
  label->mResizeTextForBestFit = true;
  // The present font size becomes the upper limit, so text can shrink but not grow; set the size
  // before calling. The lower limit is held to it as well: a min_size of 16 on a font of 14 gives
  // 14 for both.
  label->mResizeTextMaxSize = label->mFontSize;
  label->mResizeTextMinSize = std::min(min_size, label->mFontSize);
}

ShipIcon* AddShipIcon(Engine::Transform* parent, Engine::Vector2 position, float size,
                      bool with_name) {
  auto* rect = Style::AddCentred("ShipIcon", parent, position, {size, size});
  auto* icon = rect->GetGameObject()->AddComponent<ShipIcon>();
  // With a name the triangle moves up to make room. At size 100 it is 62 across and raised by 12,
  // above a name band 28 tall with a font of 20.
  auto* shape = Style::AddCentred("Shape", rect, {0, with_name ? size * 0.12f : 0},
                                  {size * 0.62f, size * 0.62f});
  icon->mShape = Game::Hud::AddIcon(shape, Game::Hud::Icon::Triangle, Style::kAccent);
  if (with_name) {
    auto* name = Style::AddRect("Name", rect, {0, 0}, {1, 0}, {0, size * 0.1f}, {20, size * 0.28f});
    icon->mName = Style::AddText(name, {static_cast<int>(size * 0.2f), Style::kTextSub});
  }
  // Starts without a ship, so the icon has a defined look until the caller sets a frame.
  icon->Setup(0);
  return icon;
}

ShipIcon* AddCardIcon(Engine::Transform* card, float size, float left) {
  ShipIcon* icon = AddShipIcon(card, {0, 0}, size, false);
  auto* rect = static_cast<Engine::RectTransform*>(icon->GetTransform());
  // Moves the anchor from the card's centre to the middle of its left edge; the position set next
  // counts from there, so left is the distance to the icon's centre.
  rect->mAnchorMin = rect->mAnchorMax = {0, 0.5f};
  rect->mAnchoredPosition = {left, 0};
  return icon;
}

App::UI::TextBase* AddLabel(Engine::Transform* parent, const char* name, Engine::Vector2 anchor,
                            Engine::Vector2 position, Engine::Vector2 size,
                            const Style::TextStyle& style, const std::string& text) {
  // The same anchor at both corners makes size absolute instead of an addition to the parent's.
  return Style::AddText(Style::AddRect(name, parent, anchor, anchor, position, size), style, text);
}

App::UI::ImageBase* AddSwitchIcon(Engine::Transform* parent, float position, float size) {
  auto* box = Style::AddRect("Switch", parent, {1, 0.5f}, {1, 0.5f}, {position, 0}, {size, size});
  auto* image = box->GetGameObject()->AddComponent<Engine::Image>();
  // Sliced drawing stretches only the middle and keeps the rounded corners in shape; the
  // multiplier of 2 draws them at half size.
  image->mType = Engine::ImageType::Sliced;
  image->mPixelsPerUnitMultiplier = 2;
  image->mColor = Style::kAccent;
  // Lets a press on the icon through to whatever lies behind it.
  image->mRaycastTarget = false;
  auto* icon = box->GetGameObject()->AddComponent<App::UI::ImageBase>();
  icon->mImage = image;
  icon->mSprites = {Style::RoundedSprite(8, 3), Style::RoundedSprite(8)};
  return icon;
}

}  // namespace Scenes::Common
