// The settings pages' templates, on the 540x960 design canvas: the common
// dialog's dim mask and navy panel, a title row and a column of wide
// buttons; the control page's switches and slider, the sound page's sliders
// and the gamepad page's four rows.

#include <vector>

#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "frontend/achieve/achieve_scene.h"
#include "frontend/common/front_widgets.h"
#include "frontend/settings/setting_display.h"
#include "frontend/settings/setting_gamepad.h"
#include "frontend/settings/setting_scene.h"
#include "frontend/settings/setting_sound.h"
#include "resources/loader.h"
#include "scene/dialog_template.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/text_widgets.h"
#include "ui/toggle_switch.h"
#include "ui/ui_style.h"

namespace App::Scene::Setting {

namespace Style = UI::Style;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::Transform;
using Engine::Vector2;

namespace {

constexpr const char* kButtonPrefab = "Setting/ButtonFull";
constexpr float kPanelWidth = 460;
constexpr float kTitleTop = 46;    // the title row's centre below the panel's top
constexpr float kContentTop = 96;  // the first row's top below the panel's top
// PanelHeight(), AddRow() and View::BuildButtons() each work out positions from a row height plus
// kRowGap. A page must therefore pass PanelHeight() the same height that its rows are built with,
// or the last row no longer ends at the bottom margin.
constexpr float kRowHeight = 58;
constexpr float kRowGap = 14;
constexpr float kBottomMargin = 34;
constexpr Vector2 kButtonSize{400, kRowHeight};
constexpr Vector2 kWideRow{400, 64};

// There is a gap between rows but none after the last, hence the single kRowGap taken off. Three
// rows of 58 give 96 + 3 * 72 - 14 + 34 = 332. The ten buttons of the top page give 836, which
// still fits the canvas height of 960.
float PanelHeight(int rows, float row_height) {
  return kContentTop + rows * (row_height + kRowGap) - kRowGap + kBottomMargin;
}

// The root, mask, panel, title and animations every settings page shares;
// `contents` is the area below the title.
RectTransform* AddPage(const char* name, Transform* parent, float height,
                       CommonDialog::ViewBase* (*add_view)(GameObject*), RectTransform*& contents,
                       UI::TextBase*& title) {
  using namespace CommonDialog::Template;
  RectTransform* root = AddRoot(name, parent);
  // The caller's function picks the concrete view class, as only the ViewBase part is needed here;
  // the page builders fetch their own type again with GetComponent().
  CommonDialog::ViewBase* view = add_view(root->GetGameObject());
  view->mMask = AddMask(root);
  RectTransform* panel = AddPanel(root, {kPanelWidth, height});
  title = AddTitle(panel, kTitleTop);
  // Spans the panel's width and leaves exactly the rows' height: a panel of 332 leaves 202, which
  // is three rows of 58 and two gaps of 14. With the pivot on the top edge, the offset of
  // -kContentTop places that edge, and the rows count down from it.
  contents = Style::AddRect("Contents", panel, {0, 1}, {1, 1}, {0, -kContentTop},
                            {0, height - kContentTop - kBottomMargin});
  contents->mPivot = {0.5f, 1};
  AddAnimations(root, panel, view);
  return root;
}

// A row's rectangle `index` rows down from the top of `contents`.
RectTransform* AddRow(const std::string& name, RectTransform* contents, int index, Vector2 size) {
  // The offset is that of the row's centre, hence the extra half height. Row 2 with a height of 64
  // sits at -2 * 78 - 32 = -188.
  auto* row = Style::AddRect(name, contents, {0.5f, 1}, {0.5f, 1},
                             {0, -index * (size.y + kRowGap) - size.y * 0.5f}, size);
  return row;
}

// The anchors are fractions of the row, so the caption takes up that share of it with no margin of
// its own. Best fit lets a long translation shrink from size 24 down to 14 instead of overflowing.
UI::TextBase* AddCaption(RectTransform* row, Vector2 anchor_min, Vector2 anchor_max,
                         Engine::TextAnchor align) {
  auto* rect = Style::AddRect("Caption", row, anchor_min, anchor_max, {}, {});
  UI::TextBase* text = Style::AddText(rect, {24, Style::kText, align, true});
  text->mText->mResizeTextForBestFit = true;
  text->mText->mResizeTextMinSize = 14;
  text->mText->mResizeTextMaxSize = 24;
  return text;
}

// A labelled slider over a saved value: caption left, bar right.
UI::VolumeSlider* AddSliderRow(RectTransform* contents, int index, const std::string& save_key,
                               float default_value) {
  RectTransform* row = AddRow("Slider" + std::to_string(index), contents, index, kWideRow);
  Style::AddBox(row, Style::kPanelDeep, Style::kAccentDim, 12, 2);
  UI::TextBase* caption = AddCaption(row, {0.04f, 0}, {0.42f, 1}, Engine::TextAnchor::MiddleLeft);

  // On a row 400 wide the bar runs from 184 to 376, clear of the caption, which ends at 168.
  auto* bar = Style::AddRect("Bar", row, {0.46f, 0.5f}, {0.94f, 0.5f}, {}, {0, 12});
  Style::AddRounded(bar, Style::kGaugeBack, 6);
  auto* fill = Style::AddStretched("Fill", Style::AddStretched("FillArea", bar));
  // The fill takes no raycasts, so a press on it goes to the bar beneath.
  Style::AddRounded(fill, Style::kAccentDim, 6)->mRaycastTarget = false;
  // The handle is stretched over the bar's height, so its 18 is added to the bar's 12: the knob is
  // 26 wide and 30 high, and a radius of 13 rounds its ends fully.
  auto* handle = Style::AddRect("Handle", Style::AddStretched("HandleArea", bar), {0, 0}, {0, 1},
                                {}, {26, 18});
  Engine::Image* knob = Style::AddRounded(handle, Style::kAccent, 13);

  auto* slider = bar->GetGameObject()->AddComponent<Engine::Slider>();
  slider->mFillRect = Engine::Ref<RectTransform>(fill);
  slider->mHandleRect = Engine::Ref<RectTransform>(handle);
  slider->mTargetGraphic = knob;
  // The widget sits on the row and the engine's slider on the bar; the widget gets the save key
  // and the default, while the slider only knows its graphics.
  auto* widget = row->GetGameObject()->AddComponent<UI::VolumeSlider>();
  widget->mTitleText = caption;
  widget->mSlider = slider;
  widget->mSaveKey = save_key;
  widget->mDefaultValue = default_value;
  return widget;
}

// A labelled on/off switch over a saved bool: a box that fills when on.
UI::ToggleSwitch* AddToggleRow(RectTransform* contents, int index, const std::string& key) {
  RectTransform* row = AddRow("Toggle" + std::to_string(index), contents, index, kWideRow);
  Engine::Image* face = Style::AddBox(row, Style::kPanelDeep, Style::kAccentDim, 12, 2);
  UI::TextBase* caption = AddCaption(row, {0.04f, 0}, {0.8f, 1}, Engine::TextAnchor::MiddleLeft);
  // One key serves both as the caption's text key and, below, as the key the switch is saved
  // under, so renaming it for the text would also lose the stored setting.
  caption->mKey = key;
  caption->Setup("#" + key);

  UI::ImageBase* icon = Scenes::Common::AddSwitchIcon(row, -40, 36);

  // The button is on the row itself, so a press anywhere on the row flips the switch, not just one
  // on the icon.
  auto* button = row->GetGameObject()->AddComponent<Engine::Button>();
  button->mTargetGraphic = face;
  auto* base = row->GetGameObject()->AddComponent<UI::ButtonBase>();
  base->mButton = button;
  auto* toggle = row->GetGameObject()->AddComponent<UI::ToggleSwitch>();
  toggle->mButton = base;
  toggle->mIcon = icon;
  toggle->mSaveKey = key;
  return toggle;
}

CommonDialog::ViewBase* AddSettingView(GameObject* go) {
  return go->AddComponent<View>();
}

// A page of wide buttons of `types`.
GameObject* BuildButtonPage(const char* name, Transform* parent, std::vector<BtnType> types) {
  RectTransform* contents = nullptr;
  UI::TextBase* title = nullptr;
  // Counted before `types` is moved into the view further down. The buttons themselves are not
  // made here: the view only records their types, and View::BuildButtons() creates them when the
  // scene is created.
  const int rows = static_cast<int>(types.size());
  RectTransform* root =
      AddPage(name, parent, PanelHeight(rows, kRowHeight), AddSettingView, contents, title);
  auto* view = root->GetGameObject()->GetComponent<View>();
  view->mContents = contents;
  view->mBtnTypes = std::move(types);
  view->mTitleText = title;
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

// Uses the same View class as the button pages but leaves mBtnTypes empty. The three rows counted
// for the panel are the two switches and the sensitivity slider, so a further widget needs the
// count raised and the next free index.
GameObject* BuildControlPage(Transform* parent) {
  RectTransform* contents = nullptr;
  UI::TextBase* title = nullptr;
  RectTransform* root =
      AddPage("Control", parent, PanelHeight(3, kWideRow.y), AddSettingView, contents, title);
  auto* view = root->GetGameObject()->GetComponent<View>();
  view->mContents = contents;
  view->mTitleText = title;
  view->mToggles = {AddToggleRow(contents, 0, "setting_control_reverse"),
                    AddToggleRow(contents, 1, "setting_control_arrow")};
  UI::VolumeSlider* sensitivity = AddSliderRow(contents, 2, "setting_control_sensitivity", 0.5f);
  // The caption is set here, whereas the sound page's sliders get theirs later from
  // SliderView::Setup().
  sensitivity->mTitleText->Setup("#setting_control_sensitivity");
  sensitivity->mTitleText->mKey = "setting_control_sensitivity";
  view->mSensitivity = sensitivity;
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

// The picture settings: one wide button per setting, its value in the caption.
GameObject* BuildDisplayPage(Transform* parent) {
  RectTransform* contents = nullptr;
  UI::TextBase* title = nullptr;
  RectTransform* root =
      AddPage("Display", parent, PanelHeight(3, kRowHeight), AddSettingView, contents, title);
  auto* view = root->GetGameObject()->GetComponent<View>();
  view->mContents = contents;
  view->mTitleText = title;
  for (int i = 0; i < 3; ++i) {
    RectTransform* row = AddRow("Choice" + std::to_string(i), contents, i, kButtonSize);
    UI::ButtonFull* button =
        Style::AddButtonFull("Button", row, {0, 0}, kButtonSize, Style::kButtonSecondary, 24);
    auto* choice = row->GetGameObject()->AddComponent<DisplayChoice>();
    // The row index doubles as the Kind: 0 is Samples, 1 is Vsync and 2 is FrameCap. A new kind
    // needs both the loop's bound and the row count of the panel raised.
    choice->mKind = static_cast<DisplayChoice::Kind>(i);
    // The caption stays unset until DisplayChoice::StartControl() reads the saved value.
    choice->mButton = button;
    view->mDisplayChoices.emplace_back(choice);
  }
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

CommonDialog::ViewBase* AddSliderView(GameObject* go) {
  return go->AddComponent<SliderView>();
}

// The order of the rows matters: a slider's position in mDatas is the index it reports, and
// Scene::OnValueChanged() turns that index into a channel. The keys, the caption texts and
// VolumeType therefore all run music, effects, ambience.
GameObject* BuildSoundPage(Transform* parent) {
  RectTransform* contents = nullptr;
  UI::TextBase* title = nullptr;
  RectTransform* root =
      AddPage("Sound", parent, PanelHeight(3, kWideRow.y), AddSliderView, contents, title);
  auto* view = root->GetGameObject()->GetComponent<SliderView>();
  view->mTitleText = title;
  // The channels' own volume keys (their object names, see app_root).
  const char* keys[] = {"BGM", "SE", "ENV"};
  const char* params[] = {"setting_sound_bgm", "setting_sound_se", "setting_sound_env"};
  for (int i = 0; i < 3; ++i) {
    view->mDatas.push_back(
        {Engine::Ref<UI::VolumeSlider>(AddSliderRow(contents, i, keys[i], 0.5f)), params[i]});
  }
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

CommonDialog::ViewBase* AddGamepadView(GameObject* go) {
  return go->AddComponent<Gamepad::View>();
}

// The arrays below are read by row index and need kSteps entries each. The view also stores these
// row indices as its result, so reordering the rows changes what a stored index means.
GameObject* BuildGamepadPage(Transform* parent) {
  RectTransform* contents = nullptr;
  UI::TextBase* title = nullptr;
  constexpr int kRows = Gamepad::View::kSteps;
  // One more row's room for the instruction above the rows.
  RectTransform* root = AddPage("Gamepad", parent, PanelHeight(kRows + 1, kWideRow.y),
                                AddGamepadView, contents, title);
  auto* view = root->GetGameObject()->GetComponent<Gamepad::View>();
  view->mTitleText = title;
  RectTransform* desc = AddRow("Desc", contents, 0, kWideRow);
  view->mDescText = Style::AddText(desc, {20, Style::kTextSub, Engine::TextAnchor::MiddleCenter});
  view->mDescText->mText->mResizeTextForBestFit = true;
  view->mDescText->mText->mResizeTextMinSize = 12;
  view->mDescText->mText->mResizeTextMaxSize = 20;
  // The rows name the manoeuvres in the order of their input actions.
  const char* actions[] = {"RollL", "RollR", "Pitch", "Reverse"};
  const char* captions[] = {"#setting_gamepad_roll_l", "#setting_gamepad_roll_r",
                            "#setting_gamepad_pitch", "#setting_gamepad_reverse"};
  // Row 0 holds the instruction, so step i sits in row i + 1. With five rows of 64 the panel is
  // 506 high.
  for (int i = 0; i < kRows; ++i) {
    RectTransform* row = AddRow(std::string("Row") + actions[i], contents, i + 1, kWideRow);
    Gamepad::View::ButtonData& data = view->mButtons[i];
    data.mBox = Style::AddBox(row, Style::kPanelDeep, Style::kAccentDim, 12, 2);
    data.mText = AddCaption(row, {0.06f, 0}, {0.8f, 1}, Engine::TextAnchor::MiddleLeft);
    data.mText->Setup(captions[i]);
    // Skips the leading "#", which marks a text key for Setup() but is not part of the key.
    data.mText->mKey = captions[i] + 1;
    data.mAction = actions[i];
    auto* check = Style::AddRect("Check", row, {1, 0.5f}, {1, 0.5f}, {-40, 0}, {40, 40});
    Style::AddText(check, {30, Style::kGood, Engine::TextAnchor::MiddleCenter, true}, "✓");
    // Gamepad::View::Setup() hides the mark, and it is shown again once this step has been
    // assigned.
    data.mCheck = check->GetGameObject();
    // A pulsing ring marks the row whose button is asked for.
    Engine::Animator* pulse = Style::AddPulsingRing("Highlight", row, 16);
    data.mAnimation = pulse;
  }
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

// The position given here is provisional, as View::BuildButtons() sets the anchors and offset of
// every copy it makes.
GameObject* BuildButton(Transform* parent) {
  UI::ButtonFull* button =
      Style::AddButtonFull("ButtonFull", parent, {0, 0}, kButtonSize, Style::kButtonSecondary, 26);
  return button->GetGameObject();
}

}  // namespace

// Creates the buttons that the template only listed by type. If mContents is missing or is not a
// RectTransform, the list stays empty and the page has no buttons.
void View::BuildButtons() {
  mButtons.clear();
  auto* contents = dynamic_cast<RectTransform*>(mContents.Get());
  if (!contents) {
    return;
  }
  for (size_t i = 0; i < mBtnTypes.size(); ++i) {
    GameObject* go = App::Loader::Manager::InstantiateNow(kButtonPrefab, contents, {});
    auto* button = go ? go->GetComponent<UI::ButtonFull>() : nullptr;
    if (!button) {
      continue;
    }
    auto* rect = static_cast<RectTransform*>(button->GetTransform());
    // Anchors the button to the top centre of the contents and uses the same spacing as AddRow():
    // button 1 is centred at -72 - 29 = -101. On the top page the tenth button ends at -706,
    // exactly the height of the contents area.
    rect->mAnchorMin = rect->mAnchorMax = {0.5f, 1};
    rect->mAnchoredPosition = {0,
                               -static_cast<float>(i) * (kRowHeight + kRowGap) - kRowHeight * 0.5f};
    if (mBtnTypes[i] == BtnType::achieve) {
      // A dot in the corner while a reward waits to be collected.
      auto* badge = Style::AddRect("Badge", rect, {1, 1}, {1, 1}, {-10, -10}, {22, 22});
      Style::AddRounded(badge, Style::kAlert, 11)->mRaycastTarget = false;
      // Hidden at first; the scene's StartControl() has the AchieveButton component update it.
      badge->GetGameObject()->SetActive(false);
      go->AddComponent<Achieve::AchieveButton>()->mBadgeActive = badge->GetGameObject();
    }
    mButtons.emplace_back(button);
  }
}

// Makes the scene types and templates known, and must run before a settings page is opened. The
// order of the templates does not matter, because "Setting/ButtonFull" is looked up only when a
// page's view builds its buttons.
void RegisterTemplates() {
  Manager::RegisterSceneType<Scene>();
  Manager::RegisterSceneType<Sound::Scene>();
  Manager::RegisterSceneType<Gamepad::Scene>();
  auto& store = Engine::AssetStore::Instance();
  // The order of the list is the order on screen, and the first entry is the button selected when
  // the page gains control.
  store.RegisterTemplate("Setting/Top", [](Transform* parent) {
    return BuildButtonPage("Top", parent,
                           {BtnType::language, BtnType::sound, BtnType::display, BtnType::control,
                            BtnType::gamepad, BtnType::achieve, BtnType::review, BtnType::webpage,
                            BtnType::privacy_policy, BtnType::ranking_remove});
  });
  // The page for a running mission: of these lists only this one has the exit button, while the
  // links, the review, the achievements and the data removal are left to the top page.
  store.RegisterTemplate("Setting/Game", [](Transform* parent) {
    return BuildButtonPage("Game", parent,
                           {BtnType::sound, BtnType::control, BtnType::gamepad, BtnType::language,
                            BtnType::display, BtnType::exit});
  });
  store.RegisterTemplate("Setting/Language", [](Transform* parent) {
    return BuildButtonPage("Language", parent, {BtnType::japanese, BtnType::english});
  });
  store.RegisterTemplate("Setting/Control", BuildControlPage);
  store.RegisterTemplate("Setting/Display", BuildDisplayPage);
  store.RegisterTemplate(Sound::Scene::kPrefab, BuildSoundPage);
  store.RegisterTemplate(Gamepad::Scene::kPrefab, BuildGamepadPage);
  store.RegisterTemplate(kButtonPrefab, BuildButton);
}

}  // namespace App::Scene::Setting
