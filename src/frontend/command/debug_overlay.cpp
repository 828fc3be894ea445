/*
 * Builds two debug panels in code and hands them to the debug manager as elements. The game
 * panel's slider and toggles are bound to command names, so a further toggle takes one more entry
 * in a table. The text panel gets a small behaviour that copies the debug screen's lines into its
 * label. Both panels have a canvas of their own under the manager's object, apart from the screens
 * they are drawn over.
 */
#include "frontend/command/debug_overlay.h"

#include <string>

#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "input/vpad.h"
#include "mission/stats.h"
#include "scene/scene_base.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"
#include "weapons/combatant.h"

namespace App::Scene::Command {

namespace {

namespace Style = UI::Style;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::Vector2;
using Key = DebugUI::Element::Key;

constexpr float kRow = 36;
constexpr Engine::Color kPanelFill = Style::kPanelDeep.WithAlpha(0.82f);

// Shows the debug text lines while its panel is shown.
class DebugScreenView : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::Text> mText;
  // Borrowed from the manager under whose object this view is built. It is a plain pointer that
  // cannot tell when its target is gone, so the screen must outlive the view.
  DebugUI::DebugScreen* mScreen = nullptr;

 protected:
  // Runs after the frame's Update calls, so lines added in those show in the same frame. The text
  // is put together each time but written only when it differs, which leaves an unchanged label
  // untouched.
  void LateUpdate() override {
    if (!mText || !mScreen) {
      return;
    }
    std::string text;
    for (const std::string& line : mScreen->Lines()) {
      text += line;
      text += '\n';
    }
    if (text != mText->mText) {
      mText->mText = text;
    }
  }
};

// A label showing the text of `key` (texts built under a hidden panel
// would otherwise read their key only when first shown).
UI::TextBase* AddKeyed(RectTransform* rect, const Style::TextStyle& style, const char* key) {
  UI::TextBase* label = Style::AddText(rect, style);
  label->mKey = key;
  label->Setup(std::string("#") + key);
  return label;
}

RectTransform* AddCanvas(Engine::Transform* parent, const char* name) {
  auto* root = Style::AddStretched(name, parent);
  GameObject* go = root->GetGameObject();
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 19000;  // over the screens, under the console
  go->AddComponent<Engine::CanvasScaler>();
  Base::Scene::SetCanvasResolution(root);
  return root;
}

UI::TextBase* AddLabel(RectTransform* parent, const char* key, Vector2 position, Vector2 size,
                       int font_size, Engine::Color color = Style::kText) {
  auto* rect = Style::AddRect(key, parent, {0, 1}, {0, 1}, position, size);
  // With the pivot in the top left corner, position is the offset between the panel's top left
  // corner and the label's.
  rect->mPivot = {0, 1};
  return AddKeyed(rect, {font_size, color, Engine::TextAnchor::MiddleLeft}, key);
}

Engine::Toggle* AddToggle(RectTransform* panel, const char* label_key, float y) {
  auto* row = Style::AddRect(label_key, panel, {0, 1}, {1, 1}, {0, y}, {-16, kRow - 4});
  // The pivot on the top edge makes y the row's upper end. Rows are kRow apart but 4 shorter,
  // which leaves the gap between them.
  row->mPivot = {0.5f, 1};
  auto* box = Style::AddRect("Box", row, {0, 0.5f}, {0, 0.5f}, {16, 0}, {24, 24});
  Engine::Image* fill = Style::AddBox(box, Style::kPanel, Style::kAccent, 6, 2);
  auto* check = Style::AddRect("Check", box, {0.5f, 0.5f}, {0.5f, 0.5f}, {}, {14, 14});
  Engine::Image* mark = Style::AddRounded(check, Style::kAccent, 3);
  mark->mRaycastTarget = false;
  auto* toggle = row->GetGameObject()->AddComponent<Engine::Toggle>();
  // The toggle shows and hides mGraphic with its state and uses mTargetGraphic for its press and
  // hover feedback, so the mark has to be the first and the box the second.
  toggle->mTargetGraphic = fill;
  toggle->mGraphic = mark;
  // Made 44 narrower and moved 22 to the right, the label starts 44 in and ends at the row's right
  // edge; the box takes 4 to 28.
  auto* text = Style::AddRect("Label", row, {0, 0}, {1, 1}, {22, 0}, {-44, 0});
  AddKeyed(text, {18, Style::kText, Engine::TextAnchor::MiddleLeft}, label_key);
  return toggle;
}

// Also passes back the label for the number through value_label, since the caller binds slider and
// label together. Across the row, the caption ends at 0.42 of the width, the bar at 0.86, and the
// number starts at 0.9.
Engine::Slider* AddSlider(RectTransform* panel, float y, Engine::Text*& value_label) {
  auto* row = Style::AddRect("StageSlider", panel, {0, 1}, {1, 1}, {0, y}, {-16, kRow});
  row->mPivot = {0.5f, 1};
  auto* caption = Style::AddRect("Label", row, {0, 0}, {0.42f, 1}, {4, 0}, {-4, 0});
  AddKeyed(caption, {18, Style::kText, Engine::TextAnchor::MiddleLeft}, "debug_panel_stage");
  auto* value = Style::AddRect("Value", row, {0.9f, 0}, {1, 1}, {}, {});
  value_label =
      Style::AddText(value, {18, Style::kGood, Engine::TextAnchor::MiddleRight})->mText.Get();

  auto* bar = Style::AddRect("Bar", row, {0.42f, 0.5f}, {0.86f, 0.5f}, {}, {0, 10});
  Style::AddRounded(bar, Style::kGaugeBack, 5);
  // The slider moves its fill and handle by their anchors, which are relative to the parent; the
  // stretched areas give both the bar's full length as that range.
  auto* fill_area = Style::AddStretched("FillArea", bar);
  auto* fill = Style::AddStretched("Fill", fill_area);
  Style::AddRounded(fill, Style::kAccentDim, 5)->mRaycastTarget = false;
  auto* handle_area = Style::AddStretched("HandleArea", bar);
  auto* handle = Style::AddRect("Handle", handle_area, {0, 0}, {0, 1}, {}, {16, 14});
  Engine::Image* knob = Style::AddRounded(handle, Style::kAccent, 7);

  auto* slider = bar->GetGameObject()->AddComponent<Engine::Slider>();
  slider->mFillRect = Engine::Ref<RectTransform>(fill);
  slider->mHandleRect = Engine::Ref<RectTransform>(handle);
  slider->mTargetGraphic = knob;
  slider->mMinValue = 0;
  slider->mMaxValue = 10;  // until the command's own range is known
  return slider;
}

DebugUI::Element BuildGameDebug(Engine::Transform* parent) {
  RectTransform* root = AddCanvas(parent, "GameDebug");
  // Seven rows are the slider and the six toggles: 52 + 252 + 12 = 316. A new entry in rows needs
  // this count raised as well, or it runs past the panel's lower edge.
  constexpr float kHeight = 52 + 7 * kRow + 12;
  auto* panel = Style::AddRect("Panel", root, {0, 1}, {0, 1}, {12, -150}, {268, kHeight});
  panel->mPivot = {0, 1};
  Style::AddBox(panel, kPanelFill, Style::kAccentDim, 12, 2);
  AddLabel(panel, "debug_panel_title", {14, -8}, {240, 36}, 20, Style::kAccent);

  DebugUI::Element element(root->GetGameObject());
  Engine::Text* stage_value = nullptr;
  float y = -48;
  Engine::Slider* stage = AddSlider(panel, y, stage_value);
  element.BindSlider(Key::stage_slider, stage, stage_value, Game::Stats::kStageCommand);
  struct Row {
    Key key;
    const char* label;
    const char* cmd;
  };
  const Row rows[] = {
      {Key::is_undead, "debug_panel_undead", Game::Base::kNoDead},
      {Key::is_30fps, "debug_panel_30fps", DebugUI::Manager::kCmd30Fps},
      {Key::is_draw_line, "debug_panel_draw_line", DebugUI::Line::mCmdDrawLine},
      {Key::is_hide_vpad, "debug_panel_hide_vpad", App::VPad::kHideVPad},
      {Key::is_test_difficulty, "debug_panel_test_difficulty",
       DebugUI::Manager::kCmdTestDifficulty},
      {Key::is_analytics, "debug_panel_analytics", DebugUI::Manager::kCmdShowAnalytics},
  };
  for (const Row& row : rows) {
    // Steps down before placing, as the slider already holds the row at -48: the toggles go from
    // -84 to -264.
    y -= kRow;
    element.BindToggle(row.key, AddToggle(panel, row.label, y), row.cmd);
  }
  return element;
}

DebugUI::Element BuildDebugScreen(Engine::Transform* parent, DebugUI::DebugScreen* screen) {
  RectTransform* root = AddCanvas(parent, "DebugScreen");
  auto* panel = Style::AddRect("Panel", root, {0, 1}, {1, 1}, {0, -470}, {-24, 160});
  panel->mPivot = {0.5f, 1};
  Style::AddBox(panel, kPanelFill, Style::kAccentDim, 12, 2);
  AddLabel(panel, "debug_screen_title", {14, -6}, {300, 30}, 18, Style::kAccent);
  // Leaves 38 free at the top, where the title ends at 36, and 6 at the bottom.
  auto* lines = Style::AddRect("Lines", panel, {0, 0}, {1, 1}, {0, -16}, {-28, -44});
  UI::TextBase* text = Style::AddText(lines, {16, Style::kText, Engine::TextAnchor::UpperLeft});
  // Logged lines may contain angle brackets, which must show as written and not be read as tags.
  text->mText->mRichText = false;
  auto* view = root->GetGameObject()->AddComponent<DebugScreenView>();
  view->mText = text->mText;
  view->mScreen = screen;
  return DebugUI::Element(root->GetGameObject());
}

}  // namespace

void BuildDebugOverlay(DebugUI::Manager& manager) {
  // Screen() is used unchecked here, so the manager must have its debug screen before the overlay
  // is built.
  manager.Screen()->SetEnabled(true);
  manager.SetElement(DebugUI::Manager::Type::GameDebug, BuildGameDebug(manager.GetTransform()));
  manager.SetElement(DebugUI::Manager::Type::DebugScreen,
                     BuildDebugScreen(manager.GetTransform(), manager.Screen()));
}

}  // namespace App::Scene::Command
