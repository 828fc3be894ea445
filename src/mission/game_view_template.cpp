// The in-game view's template "Scenes/Game" and the pad's "InGame/vpad",
// laid out on the 540x960 design canvas (units from the canvas centre
// unless anchored otherwise).
#include <array>
#include <string>

#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "input/setting_button.h"
#include "input/touch.h"
#include "input/vpad.h"
#include "mission/game_view.h"
#include "mission/hud_layout.h"
#include "mission/hud_sprites.h"
#include "mission/stage_start.h"
#include "mission/subtitle_text.h"
#include "mission/to_go_icon.h"
#include "mission/top_score.h"
#include "resources/loader.h"
#include "stage/minimap.h"
#include "stage/stage_manager.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/press_icon.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"
#include "ui/ui_templates.h"
#include "weapons/bullet_icon.h"

namespace Game {

namespace {

namespace Style = App::UI::Style;
using Engine::Color;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::TextAnchor;
using Engine::Transform;
using Engine::Vector2;
using Hud::Icon;

constexpr Color kBand{0.02f, 0.04f, 0.11f, 0.86f};
constexpr Color kBalloonBand{0.02f, 0.04f, 0.11f, 0.62f};  // the lane ahead shows through
constexpr Color kButtonFace{0.04f, 0.08f, 0.19f, 0.82f};
constexpr Color kPadBase{0.04f, 0.08f, 0.19f, 0.45f};
constexpr Color kPadRim{0.25f, 0.85f, 1.0f, 0.55f};
constexpr Color kKnob{0.25f, 0.85f, 1.0f, 0.92f};
constexpr Color kMinimapBack{0.02f, 0.05f, 0.12f, 0.55f};
constexpr Color kMinimapRing{0.25f, 0.85f, 1.0f, 0.22f};
// Between the course's camera (0) and the screens' cameras (from 10).
constexpr float kHudCameraDepth = 5;
constexpr float kMinimapScale = 0.15f;  // map units per world unit: 450 units to the edge
// The shield's low end; its blend with the cyan full end stays violet.
constexpr Color kShieldLow{1.0f, 0.22f, 0.42f, 1.0f};

// Pad and buttons share one row above the bottom edge.
constexpr Vector2 kPadCentre{-120, -310};
constexpr float kPadDiameter = 210;
constexpr float kStickRange = 72;  // knob travel on the unit disc
constexpr Vector2 kButtonsCentre{140, -310};
constexpr float kButtonSpread = 76;
constexpr float kButtonSize = 84;
// Drags steer anywhere on the lower left, clear of the buttons.
constexpr Vector2 kTouchRectMin{-270, -480};
constexpr Vector2 kTouchRectMax{10, 140};

// A landscape screen (HudLayout) keeps its centre clear: the operator's balloon goes to the
// left column under the opening card, the ally radio line to the bottom edge between the pad
// and the buttons, the pad and the buttons to the lower corners, and drags steer anywhere
// below the balloon's top and left of the buttons.
constexpr HudLayout::Place kBalloonWide{{0, 1}, {0.28f, 1}, {0, -390}, {-30, 120}};
constexpr HudLayout::Place kSubtitleWide{{0.5f, 0}, {0.5f, 0}, {0, 85}, {500, 80}};
constexpr HudLayout::Place kPadWide{{0, 0}, {0, 0}, {170, 170}, {0, 0}};
constexpr HudLayout::Place kButtonsWide{{1, 0}, {1, 0}, {-160, 170}, {0, 0}};
constexpr HudLayout::Corner kTouchWideMin{{0, 0}, {0, 0}};
constexpr HudLayout::Corner kTouchWideMax{{1, 0.5f}, {-320, 140}};

// Templates are built inactive and activated last, so that every
// component wakes with its fields set.
GameObject* Finish(GameObject* go) {
  go->SetActive(true);
  return go;
}

App::UI::ImageBase* AddImageBase(Engine::Image* image) {
  auto* base = image->GetGameObject()->AddComponent<App::UI::ImageBase>();
  base->mImage = image;
  return base;
}

// A round hold-to-act button: face and rim (pressed smaller), icon on top.
App::UI::PressIcon* AddRoundPress(const std::string& name, Transform* parent, Vector2 pos,
                                  float size, Icon icon, float icon_size, float icon_angle) {
  auto* root = Style::AddCentred(name, parent, pos, {size, size});
  auto* bg_rect = Style::AddStretched("Bg", root);
  auto* face = Hud::AddIcon(bg_rect, Icon::Disc, kButtonFace);
  face->mRaycastTarget = true;
  auto* rim_rect = Style::AddStretched("Rim", bg_rect);
  Hud::AddIcon(rim_rect, Icon::Ring, Style::kAccent);
  auto* icon_rect = Style::AddCentred("Icon", bg_rect, {0, 0}, {icon_size, icon_size});
  icon_rect->SetLocalEulerAngles({0, 0, icon_angle});
  auto* icon_image = Hud::AddIcon(icon_rect, icon, Style::kText);

  auto* press = root->GetGameObject()->AddComponent<App::UI::PressIcon>();
  press->mBgImage = AddImageBase(face);
  press->mIconImage = AddImageBase(icon_image);
  return press;
}

// ---- InGame/vpad -------------------------------------------------------------

void BuildStick(App::VPad* pad, Transform* parent) {
  auto* image = Style::AddStretched("Image", parent);
  auto* base = Style::AddCentred("Base", image, {0, 0}, {kPadDiameter, kPadDiameter});
  Hud::AddIcon(base, Icon::Disc, kPadBase);
  auto* rim = Style::AddStretched("Rim", base);
  Hud::AddIcon(rim, Icon::Ring, kPadRim);
  auto* cross_h = Style::AddCentred("CrossH", base, {0, 0}, {kPadDiameter * 0.7f, 2});
  cross_h->GetGameObject()->AddComponent<Engine::Image>()->mColor = {0.25f, 0.85f, 1.0f, 0.18f};
  auto* cross_v = Style::AddCentred("CrossV", base, {0, 0}, {2, kPadDiameter * 0.7f});
  cross_v->GetGameObject()->AddComponent<Engine::Image>()->mColor = {0.25f, 0.85f, 1.0f, 0.18f};

  // The knob's parent scale is the travel radius; the knob undoes it.
  auto* range = Style::AddCentred("Range", image, {0, 0}, {2, 2});
  range->SetLocalScale({kStickRange, kStickRange, 1});
  auto* stick = Style::AddCentred("Stick", range, {0, 0}, {84, 84});
  stick->SetLocalScale({1 / kStickRange, 1 / kStickRange, 1});
  Hud::AddIcon(stick, Icon::Disc, kKnob);
  auto* knob_rim = Style::AddStretched("Rim", stick);
  Hud::AddIcon(knob_rim, Icon::Ring, Style::kText);
  auto* dot = Style::AddCentred("Dot", stick, {0, 0}, {30, 30});
  Hud::AddIcon(dot, Icon::Disc, {0.04f, 0.08f, 0.19f, 0.55f});

  pad->mImageRoot = image->GetGameObject();
  pad->mStick = stick;
}

void BuildArrows(App::VPad* pad, Transform* parent) {
  auto* arrows = Style::AddStretched("Arrows", parent);
  constexpr float kOffset = 74;
  const Vector2 pos[] = {{-kOffset, 0}, {kOffset, 0}, {0, kOffset}, {0, -kOffset}};
  const float angle[] = {90, -90, 0, 180};
  const char* names[] = {"Left", "Right", "Up", "Down"};
  for (int i = 0; i < 4; ++i) {
    pad->mArrows[i] = AddRoundPress(names[i], arrows, pos[i], 70, Icon::Triangle, 34, angle[i]);
    // The arrows steer by touch only; the stick input covers the gamepad.
    pad->mArrows[i]->mDetectHover = true;
  }
  pad->mArrowActive = arrows->GetGameObject();
}

GameObject* BuildVPad(Transform* parent) {
  auto* root = Style::AddCentred("VPad", parent, {0, 0}, {kPadDiameter, kPadDiameter});
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  auto* touch = go->AddComponent<App::Input::Touch>();
  auto* pad = go->AddComponent<App::VPad>();
  pad->mTouch = touch;
  pad->mXZ = false;  // the ship reads the stick's vertical axis in Vec().y
  auto* visible = Style::AddStretched("Visible", root);
  pad->mVisibleRoot = visible->GetGameObject();
  BuildStick(pad, visible);
  BuildArrows(pad, visible);
  return Finish(go);
}

// ---- Scenes/Game -------------------------------------------------------------

App::UI::TextBase* AddLabel(const std::string& name, Transform* parent, Vector2 anchor, Vector2 pos,
                            Vector2 size, const Style::TextStyle& style, const std::string& text) {
  auto* rect = Style::AddRect(name, parent, anchor, anchor, pos, size);
  App::UI::TextBase* label = Style::AddText(rect, style, text);
  label->mText->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;
  return label;
}

App::UI::ButtonIcon* BuildSettingButton(Transform* parent) {
  auto* rect = Style::AddRect("SettingButton", parent, {0, 0.5f}, {0, 0.5f}, {44, 0}, {56, 56});
  auto* face = Hud::AddIcon(rect, Icon::Disc, kButtonFace);
  face->mRaycastTarget = true;
  auto* rim = Style::AddStretched("Rim", rect);
  Hud::AddIcon(rim, Icon::Ring, Style::kAccentDim);
  auto* icon_rect = Style::AddCentred("Icon", rect, {0, 0}, {34, 34});
  auto* icon = Hud::AddIcon(icon_rect, Icon::Gear, Style::kText);
  auto* button = rect->GetGameObject()->AddComponent<Engine::Button>();
  button->mTargetGraphic = face;
  auto* widget = rect->GetGameObject()->AddComponent<App::UI::ButtonIcon>();
  widget->mButton = button;
  widget->mBgImage = AddImageBase(face);
  widget->mIconImage = AddImageBase(icon);
  // The pause: the game's settings page over the stopped mission.
  auto* opener = rect->GetGameObject()->AddComponent<App::Scene::Setting::SettingButton>();
  opener->mButton = widget;
  opener->mType = App::Scene::Setting::Type::Game;
  opener->mIsPause = true;
  return widget;
}

// One column of the top bar: a small caption over a value.
App::UI::TextBase* AddScoreColumn(const std::string& name, Transform* bar, float anchor_x, float x,
                                  TextAnchor align, const std::string& caption, int value_size) {
  AddLabel(name + "Caption", bar, {anchor_x, 0.5f}, {x, 24}, {150, 24},
           {16, Style::kAccent, align, true}, caption);
  return AddLabel(name, bar, {anchor_x, 0.5f}, {x, -10}, {150, 44},
                  {value_size, Style::kText, align, true}, "0");
}

void BuildTopBar(View* view, Transform* hud) {
  auto* bar = Style::AddRect("TopBar", hud, {0, 1}, {1, 1}, {0, -48}, {0, 96});
  bar->GetGameObject()->AddComponent<Engine::Image>()->mColor = kBand;
  auto* line = Style::AddRect("Line", bar, {0, 0}, {1, 0}, {0, 1}, {0, 2});
  line->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccentDim;

  view->mSettingButton = BuildSettingButton(bar);

  App::UI::TextBase* score =
      AddScoreColumn("Score", bar, 0, 160, TextAnchor::MiddleLeft, "#hud_score", 28);
  App::UI::TextBase* time =
      AddScoreColumn("Time", bar, 0.5f, 6, TextAnchor::MiddleCenter, "#hud_time", 40);
  App::UI::TextBase* best =
      AddScoreColumn("Best", bar, 1, -91, TextAnchor::MiddleRight, "#hud_best", 28);
  best->mText->mColor = Style::kTextSub;

  auto* countup = time->GetGameObject()->AddComponent<App::UI::TextCountup>();
  countup->mText = time;
  auto* top = bar->GetGameObject()->AddComponent<TopScore>();
  top->mScore1p = score;
  top->mTopScore = best;
  top->mTextCountup = countup;
  view->mTopScore = top;
}

void BuildHpPanel(View* view, Transform* hud) {
  AddLabel("HpCaption", hud, {0, 1}, {88, -116}, {150, 22},
           {16, Style::kAccent, TextAnchor::MiddleLeft, true}, "#hud_shield");
  auto* frame = Style::AddRect("HpGauge", hud, {0, 1}, {0, 1}, {124, -140}, {220, 20});
  Style::AddBox(frame, Style::kGaugeBack, Style::kAccentDim, 6, 2);
  auto* fill_rect = Style::AddStretched("Fill", frame);
  fill_rect->mSizeDelta = {-8, -8};
  auto* fill = fill_rect->GetGameObject()->AddComponent<Engine::Image>();
  fill->mType = Engine::ImageType::Filled;
  fill->mFillMethod = Engine::FillMethod::Horizontal;
  fill->mColor = Style::kAccent;
  fill->mRaycastTarget = false;
  auto* gauge = frame->GetGameObject()->AddComponent<App::UI::HpGauge>();
  gauge->mImage = fill;
  gauge->mColors = {Style::kAccent, kShieldLow};
  view->mHpGauge = gauge;

  // The homing stock's row under the gauge.
  view->mBulletIconRoot = Style::AddRect("BulletIcon", hud, {0, 1}, {0, 1}, {124, -170}, {220, 28});
  view->mBulletIcon = BulletIcon::Build(view->mBulletIconRoot.Get());
}

void BuildTargetCount(View* view, Transform* hud) {
  auto* root = Style::AddRect("TargetCount", hud, {1, 1}, {1, 1}, {-106, -132}, {188, 42});
  Style::AddBox(root, kBand, Style::kAccent, 10, 2);
  auto* text_rect = Style::AddStretched("Text", root);
  App::UI::TextBase* text =
      Style::AddText(text_rect, {22, Style::kText, TextAnchor::MiddleCenter, true}, "");
  text->mText->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;
  auto* anim = root->GetGameObject()->AddComponent<Engine::Animator>();
  Engine::AnimatorState& entry = anim->AddState("entry", 0.3f);
  entry.tweens.push_back(Engine::Tween::LocalScale(text_rect, {1.35f, 1.35f, 1}, {1, 1, 1}, 0, 0.3f,
                                                   Engine::Ease::OutBack));
  anim->mUseUnscaledTime = false;
  view->mTargetCountText = text;
  view->mTargetCountRoot = root;
  view->mTargetCountAnim = anim;
  root->GetGameObject()->SetActive(false);
}

// The minimap under the target counter: a translucent square clipping the
// turning chip layer, range rings and the own ship's mark fixed at the centre.
void BuildMinimap(View* view, Transform* hud) {
  auto* slot = Style::AddRect("Minimap", hud, {1, 1}, {1, 1}, {-90, -240}, {156, 156});
  view->mMinimapRoot = slot;
  view->mMinimapTutorialRoot = Style::AddCentred("MinimapTutorial", slot, {-40, -60}, {0, 0});

  auto* panel = Style::AddStretched("Panel", slot);
  Style::AddBox(panel, kMinimapBack, Style::kAccentDim, 10, 2);
  auto* clip = Style::AddStretched("Clip", panel);
  clip->mSizeDelta = {-8, -8};
  clip->GetGameObject()->AddComponent<Engine::RectMask2D>();
  auto* far_ring = Style::AddCentred("RingFar", clip, {0, 0}, {136, 136});
  Hud::AddIcon(far_ring, Icon::Ring, kMinimapRing);
  auto* near_ring = Style::AddCentred("RingNear", clip, {0, 0}, {68, 68});
  Hud::AddIcon(near_ring, Icon::Ring, kMinimapRing);
  auto* chips = Style::AddCentred("Chips", clip, {0, 0}, {0, 0});
  auto* own = Style::AddCentred("Own", clip, {0, 0}, {14, 14});
  Hud::AddIcon(own, Icon::Triangle, Style::kText);

  auto* minimap = slot->GetGameObject()->AddComponent<Stage::Minimap>();
  minimap->mChipRoot = chips;
  minimap->mScale = kMinimapScale;
  view->mMinimap = minimap;
}

// A tap on the balloon itself releases it; the rest of the screen keeps
// steering and the buttons.
App::UI::ButtonBase* BuildBalloonTap(Transform* balloon) {
  auto* rect = Style::AddStretched("Tap", balloon);
  auto* catcher = rect->GetGameObject()->AddComponent<Engine::Image>();
  catcher->mColor = {0, 0, 0, 0};
  auto* button = rect->GetGameObject()->AddComponent<Engine::Button>();
  button->mTargetGraphic = catcher;
  auto* tap = rect->GetGameObject()->AddComponent<App::UI::ButtonBase>();
  tap->mButton = button;
  tap->mSeName.clear();
  rect->GetGameObject()->SetActive(false);
  return tap;
}

// Moved onto what a hint points at; the arrow hangs above it, pointing down.
Transform* BuildBalloonArrow(Transform* slot) {
  auto* root = Style::AddCentred("ArrowRoot", slot, {0, 0}, {0, 0});
  auto* arrow = Style::AddCentred("Arrow", root, {0, kButtonSize * 0.5f + 26}, {40, 40});
  arrow->SetLocalEulerAngles({0, 0, 180});
  Hud::AddIcon(arrow, Icon::Triangle, Style::kGood);
  auto* anim = arrow->GetGameObject()->AddComponent<Engine::Animator>();
  Engine::AnimatorState& bob = anim->AddState("bob", 0.6f);
  bob.loop = true;
  const Engine::Vector3 up{0, kButtonSize * 0.5f + 34, 0};
  const Engine::Vector3 down{0, kButtonSize * 0.5f + 22, 0};
  bob.tweens.push_back(
      Engine::Tween::LocalPosition(arrow, up, down, 0, 0.3f, Engine::Ease::InOutSine));
  bob.tweens.push_back(
      Engine::Tween::LocalPosition(arrow, down, up, 0.3f, 0.3f, Engine::Ease::InOutSine));
  anim->mDefaultState = "bob";
  root->GetGameObject()->SetActive(false);
  return root;
}

// The operator balloon and the ally radio line, in their slots; both hidden.
void BuildRadio(View* view) {
  auto* balloon = Style::AddStretched("Balloon", view->mTutorialRoot.Get());
  Style::AddBox(balloon, kBalloonBand, Style::kAccent, 12, 2);
  auto* message = Style::AddRect("Message", balloon, {0, 0}, {1, 1}, {0, 0}, {-32, -16});
  App::UI::TextBase* text =
      Style::AddText(message, {22, Style::kText, Engine::TextAnchor::MiddleCenter});
  auto* tutorial = view->mTutorialRoot->GetGameObject()->AddComponent<App::UI::TutorialText>();
  tutorial->mRoot = balloon->GetGameObject();
  tutorial->mText = text;
  tutorial->mMask = BuildBalloonTap(balloon);
  tutorial->mArrowRoot = BuildBalloonArrow(view->mTutorialRoot.Get());
  balloon->GetGameObject()->SetActive(false);
  view->mTutorialText = tutorial;
  view->mStage->mTutorialText = tutorial;  // the course's hints show here too

  auto* line = Style::AddStretched("Line", view->mSubtitleRoot.Get());
  Style::AddBox(line, kBand, Style::kAccentDim, 8, 2);
  auto* subtitle = view->mSubtitleRoot->GetGameObject()->AddComponent<Game::SubtitleText>();
  subtitle->mPlayerName = AddLabel("Name", line, {0, 1}, {90, -16}, {160, 24},
                                   {16, Style::kAccent, Engine::TextAnchor::MiddleLeft}, "");
  subtitle->mText = AddLabel("Text", line, {0.5f, 0.5f}, {0, -8}, {470, 44},
                             {20, Style::kText, Engine::TextAnchor::MiddleCenter}, "");
  subtitle->mActive = line->GetGameObject();
  subtitle->Setup(App::Sound::Manager::Type::Env);
  view->mSubtitleText = subtitle;
}

void BuildCentre(View* view, Transform* hud, HudLayout* layout) {
  auto* to_go = Style::AddCentred("ToGoIcon", hud, {0, 0}, {0, 0});
  auto* icon_root = Style::AddCentred("IconRoot", to_go, {0, 0}, {0, 0});
  auto* arrow = Style::AddCentred("Arrow", icon_root, {0, 200}, {44, 44});
  auto* icon = to_go->GetGameObject()->AddComponent<ToGoIcon>();
  icon->mIconRoot = icon_root;
  icon->mIconImage = Hud::AddIcon(arrow, Icon::GoalArrow, {1, 0.92156863f, 0.015686275f, 1});
  icon_root->GetGameObject()->SetActive(false);
  view->mToGoIcon = icon;

  auto* lockon = Style::AddCentred("LockonIcon", hud, {0, 0}, {120, 120});
  Hud::AddIcon(lockon, Icon::Reticle, {1, 0.35f, 0.3f, 0.95f});
  lockon->GetGameObject()->SetActive(false);
  view->mLockonIcon = lockon;

  view->mWorldInfoRoot = Style::AddStretched("WorldInfo", hud);
  // The operator's balloon under the top panels, above the ship's frame: the ship and the
  // ground targets passing under it stay in view while a message shows.
  auto* balloon = Style::AddRect("Tutorial", hud, {0.5f, 1}, {0.5f, 1}, {0, -362}, {500, 72});
  // The ally radio line between the ship and the controls, clear of both.
  auto* subtitle = Style::AddCentred("Subtitle", hud, {0, -150}, {500, 80});
  layout->Add(balloon, kBalloonWide);
  layout->Add(subtitle, kSubtitleWide);
  view->mTutorialRoot = balloon;
  view->mSubtitleRoot = subtitle;
  BuildRadio(view);
}

// The mission's opening card, in the left column under the shield gauge: clear of the
// minimap, the target counter and the lane ahead of the ship while the clock runs.
void BuildStageStart(View* view, Transform* hud) {
  auto* root = Style::AddRect("StageStart", hud, {0, 1}, {0, 1}, {183, -258}, {0, 0});
  auto* title = Style::AddCentred("Title", root, {0, 0}, {336, 120});
  Style::AddBox(title, kBand, Style::kAccent, 12, 2);
  auto* rule = Style::AddCentred("Rule", title, {0, -12}, {290, 2});
  rule->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccentDim;
  auto* start = root->GetGameObject()->AddComponent<StageStart>();
  start->mMission = AddLabel("Mission", title, {0.5f, 0.5f}, {0, 34}, {316, 40},
                             {32, Style::kAccent, TextAnchor::MiddleCenter, true}, "");
  start->mLevel = AddLabel("Level", title, {0.5f, 0.5f}, {0, 6}, {316, 22},
                           {18, Style::kTextSub, TextAnchor::MiddleCenter, true}, "");
  start->mSubtitle = AddLabel("Subtitle", title, {0.5f, 0.5f}, {0, -36}, {316, 34},
                              {22, Style::kText, TextAnchor::MiddleCenter, true}, "");
  start->mTitleRoot = title->GetGameObject();
  title->GetGameObject()->SetActive(false);
  view->mStaageStart = start;
}

void BuildControls(View* view, Transform* hud, HudLayout* layout) {
  auto* pad_anchor = Style::AddCentred("PadAnchor", hud, kPadCentre, {0, 0});
  layout->Add(pad_anchor, kPadWide);
  if (GameObject* pad_go =
          App::Loader::Manager::InstantiateNow(App::VPad::kAddress, pad_anchor, {})) {
    if (auto* pad = pad_go->GetComponent<App::VPad>()) {
      pad->mTouch->mRectMin = kTouchRectMin;
      pad->mTouch->mRectMax = kTouchRectMax;
      layout->SetTouch(pad->mTouch, kTouchWideMin, kTouchWideMax);
      view->mVPad = pad;
    }
  }

  auto* buttons = Style::AddCentred("Buttons", hud, kButtonsCentre, {0, 0});
  layout->Add(buttons, kButtonsWide);
  struct Spec {
    View::ButtonType type;
    Vector2 pos;
    Icon icon;
  };
  const Spec specs[] = {
      {View::ButtonType::RollL, {-kButtonSpread, 0}, Icon::RollL},
      {View::ButtonType::RollR, {kButtonSpread, 0}, Icon::RollR},
      {View::ButtonType::Pitch, {0, kButtonSpread}, Icon::Pitch},
      {View::ButtonType::Reverse, {0, -kButtonSpread}, Icon::Reverse},
  };
  for (const Spec& spec : specs) {
    const int i = static_cast<int>(spec.type);
    App::UI::PressIcon* press = AddRoundPress(View::ButtonTypeName(spec.type), buttons, spec.pos,
                                              kButtonSize, spec.icon, 62, 0);
    press->mPressAction = View::ButtonTypeName(spec.type);
    view->mPressIcons[i] = press;
  }
  if (view->mTutorialText) {
    view->mTutorialText->mActionButtonRoot = buttons;  // action hints point at the manoeuvres
  }
}

void BuildStage(View* view, Transform* root) {
  GameObject* stage_go = GameObject::Create("Stage", root);
  auto* stage = stage_go->AddComponent<Stage::Manager>();
  stage->OnMapRoot = GameObject::Create("MapRoot", stage_go->GetTransform())->GetTransform();
  view->mStage = stage;
}

GameObject* BuildGameView(Transform* parent) {
  GameObject* go = GameObject::Create("Game", parent);
  go->SetActive(false);
  auto* view = go->AddComponent<View>();
  BuildStage(view, go->GetTransform());

  // The HUD fills the whole screen whatever its shape (the screens' column stays the design
  // canvas's shape): its own camera, drawn after the course's and under every screen opened
  // over the sortie (the pause, dialogs).
  GameObject* camera_go = GameObject::Create("HudCamera", go->GetTransform());
  auto* camera = camera_go->AddComponent<Engine::Camera>();
  camera->mClearFlags = Engine::CameraClearFlags::Nothing;
  camera->mCullingMask = 0;
  camera->mOrthographic = true;
  camera->mDepth = kHudCameraDepth;

  GameObject* canvas_go = GameObject::Create<RectTransform>("Canvas", go->GetTransform());
  canvas_go->AddComponent<Engine::Canvas>()->mWorldCamera = camera;
  canvas_go->AddComponent<Engine::CanvasScaler>()->mScreenMatchMode =
      Engine::CanvasScreenMatchMode::Expand;
  auto* canvas = static_cast<RectTransform*>(canvas_go->GetTransform());
  canvas->SetFullStretch();

  auto* hud = Style::AddStretched("HUD", canvas);
  view->mUiRoot = hud;
  auto* layout = hud->GetGameObject()->AddComponent<HudLayout>();
  BuildCentre(view, hud, layout);
  BuildTopBar(view, hud);
  BuildHpPanel(view, hud);
  BuildTargetCount(view, hud);
  BuildMinimap(view, hud);
  BuildStageStart(view, hud);
  BuildControls(view, hud, layout);

  // The banner stays when the result screen hides the HUD.
  if (GameObject* fly =
          App::Loader::Manager::InstantiateNow(App::UI::kFlyTextAddress, canvas, {})) {
    view->mFlyText = fly->GetComponent<App::UI::FlyText>();
  }
  return Finish(go);
}

}  // namespace

void RegisterViewTemplates() {
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate(App::VPad::kAddress, BuildVPad);
  store.RegisterTemplate(View::kAddress, BuildGameView);
  RegisterMarkerTemplates();
}

}  // namespace Game
