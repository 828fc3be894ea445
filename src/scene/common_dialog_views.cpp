// The view templates of the common dialogs, laid out on the 540x960 design
// canvas: a dim full-screen mask, a centred navy panel with a cyan edge,
// title and description, and button slots side by side.

#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "scene/common_dialog.h"
#include "scene/dialog_template.h"
#include "scene/scene_manager.h"
#include "ui/animation_event.h"
#include "ui/button.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::Scene::CommonDialog {

namespace Style = UI::Style;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::Transform;
using Engine::Vector2;

namespace {

// Two buttons and the view's default spacing take 190 + 24 + 190 = 404, which leaves 28 on each
// side of a 460 wide panel.
constexpr Vector2 kButtonSize{190, 64};
constexpr float kButtonY = 58;  // button centres above the panel's bottom edge

}  // namespace

namespace Template {

// The dialog's root: its own canvas (fitted by the scene manager), a group
// that fades the whole dialog, and the animation bridge.
RectTransform* AddRoot(const char* name, Transform* parent) {
  auto* root = Style::AddStretched(name, parent);
  GameObject* go = root->GetGameObject();
  // The root stays inactive while components are added and connected. Each builder activates it as
  // its last step, once the view's references and the animator are complete; activating earlier
  // would expose a half-built dialog.
  go->SetActive(false);
  go->AddComponent<Engine::Canvas>();
  go->AddComponent<Engine::CanvasScaler>();
  // Without AddAnimations nothing here raises the alpha again, so every root needs that call.
  go->AddComponent<Engine::CanvasGroup>()->mAlpha = 0;  // the entry fades it in
  return root;
}

// Builders call this before AddPanel, so the mask is the earlier sibling and the panel lies over
// it. A press goes from the Button through the ButtonBase to the Mask, whose handler
// ViewBase::SetupMask installs.
UI::Mask* AddMask(RectTransform* root) {
  auto* rect = Style::AddStretched("Mask", root);
  auto* dim = rect->GetGameObject()->AddComponent<Engine::Image>();
  dim->mColor = Style::kDim;
  auto* button = rect->GetGameObject()->AddComponent<Engine::Button>();
  // No press or selection effect, so the full-screen dim keeps its colour.
  button->mTransition = Engine::SelectionTransition::None;
  auto* base = rect->GetGameObject()->AddComponent<UI::ButtonBase>();
  base->mButton = button;
  base->mSeName = "SE/cancel";
  auto* mask = rect->GetGameObject()->AddComponent<UI::Mask>();
  mask->mButton = base;
  return mask;
}

RectTransform* AddPanel(RectTransform* root, Vector2 size) {
  auto* panel = Style::AddCentred("Panel", root, {0, 0}, size);
  Style::AddBox(panel, Style::kPanel, Style::kAccent, 18, 2);
  // Must equal the start scale of the "entry" tween in AddAnimations, or the panel would jump as
  // the animation begins.
  panel->SetLocalScale({0.85f, 0.85f, 1});  // the entry scales it up
  return panel;
}

// A title row at `top` below the panel's top edge, underlined in the accent.
UI::TextBase* AddTitle(RectTransform* panel, float top) {
  // Stretched between the panel's left and right edges less 48, so a 460 wide panel gives a 412
  // wide row.
  auto* rect = Style::AddRect("Title", panel, {0, 1}, {1, 1}, {0, -top}, {-48, 48});
  UI::TextBase* title =
      Style::AddText(rect, {30, Style::kText, Engine::TextAnchor::MiddleCenter, true});
  // A long title shrinks from 30 down to 18 to stay within its row.
  title->mText->mResizeTextForBestFit = true;
  title->mText->mResizeTextMinSize = 18;
  title->mText->mResizeTextMaxSize = 30;
  // The line is a child of the title row, so it disappears with the row when a dialog has no
  // title.
  auto* line = Style::AddRect("Line", rect, {0.5f, 0}, {0.5f, 0}, {0, -8}, {300, 2});
  line->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccent.WithAlpha(0.55f);
  return title;
}

// The description fills the panel between `top` and `bottom` (from its edges).
UI::TextBase* AddDesc(RectTransform* panel, float top, float bottom) {
  // Anchored to all four panel edges, so the size is given as what is taken off. In a panel 330
  // high with top 88 and bottom 104, the height is 330 - 192 = 138 and the centre moves up by 8,
  // which puts the lower edge 104 above the panel's bottom.
  auto* rect = Style::AddRect("Desc", panel, {0, 0}, {1, 1}, {0, (bottom - top) * 0.5f},
                              {-56, -(top + bottom)});
  UI::TextBase* desc = Style::AddText(rect, {24, Style::kText, Engine::TextAnchor::MiddleCenter});
  desc->mText->mLineSpacing = 1.15f;
  desc->mText->mResizeTextForBestFit = true;
  desc->mText->mResizeTextMinSize = 14;
  desc->mText->mResizeTextMaxSize = 24;
  return desc;
}

// Two slots; the view centres whichever are shown.
std::vector<Engine::Ref<UI::ButtonFull>> AddButtons(RectTransform* panel) {
  std::vector<Engine::Ref<UI::ButtonFull>> slots;
  const Engine::Color fills[] = {Style::kButtonPrimary, Style::kButtonSecondary};
  for (int i = 0; i < 2; ++i) {
    // The slot's place in the list is the answer index, so the first, primary slot is answer 0.
    // Both start at x 0 and overlap until View::ArrangeButtons spreads the shown ones.
    UI::ButtonFull* button = Style::AddButtonFull("Button" + std::to_string(i), panel,
                                                  {0, kButtonY}, kButtonSize, fills[i], 26);
    auto* rect = static_cast<RectTransform*>(button->GetTransform());
    // Anchoring to the bottom centre makes kButtonY count from the panel's lower edge, whatever
    // the panel's height.
    rect->mAnchorMin = rect->mAnchorMax = {0.5f, 0};
    slots.emplace_back(button);
  }
  return slots;
}

// "entry": fade in and pop the panel; "out": fade out and shrink, reporting
// its end to the view's AnimationEvent.
void AddAnimations(RectTransform* root, RectTransform* panel, ViewBase* view) {
  GameObject* go = root->GetGameObject();
  // The group comes from AddRoot, which therefore has to run first.
  auto* group = go->GetComponent<Engine::CanvasGroup>();
  auto* animator = go->AddComponent<Engine::Animator>();
  Engine::AnimatorState& entry = animator->AddState("entry", 0.24f);
  // The dialog is opaque after 0.14 s, while the panel goes on scaling until 0.24 s; OutBack
  // overshoots full size slightly before it settles.
  entry.tweens.push_back(Engine::Tween::GroupAlpha(group, 0, 1, 0, 0.14f, Engine::Ease::OutQuad));
  entry.tweens.push_back(Engine::Tween::LocalScale(panel, {0.85f, 0.85f, 1}, {1, 1, 1}, 0, 0.24f,
                                                   Engine::Ease::OutBack));
  Engine::AnimatorState& out = animator->AddState("out", 0.16f);
  out.tweens.push_back(
      Engine::Tween::GroupAlpha(group, 1, 0, 0, 0.16f, Engine::Ease::InQuad).FromCurrent());
  out.tweens.push_back(
      Engine::Tween::LocalScale(panel, {1, 1, 1}, {0.92f, 0.92f, 1}, 0, 0.16f, Engine::Ease::InQuad)
          .FromCurrent());
  animator->mDefaultState = "entry";
  // The name has to match the "out" that ViewBase::Transition waits for; otherwise the closing
  // would wait for an end that is not reported.
  go->AddComponent<UI::OnAnimationEnd>()->mStates = {"out"};
  auto* bridge = go->AddComponent<UI::AnimationEvent>();
  bridge->mAnimator = animator;
  // With this left null, Transition would complete at once and the closing animation would not be
  // waited for.
  view->mAnimEvent = bridge;
}

}  // namespace Template

namespace {

using namespace Template;

GameObject* BuildCommonDialog(Transform* parent) {
  RectTransform* root = AddRoot("CommonDialog", parent);
  auto* view = root->GetGameObject()->AddComponent<View>();
  view->mMask = AddMask(root);
  RectTransform* panel = AddPanel(root, {460, 330});
  view->mTitleText = AddTitle(panel, 46);
  view->mDescText = AddDesc(panel, 88, 104);
  // Without a title the description's upper edge moves from 88 to 28 below the panel's top, into
  // the row the title leaves free.
  view->mTitleRoom = 60;
  view->mButtons = AddButtons(panel);
  AddAnimations(root, panel, view);
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

// The good-marks notice: a headline, the list of names and the player's good total.
GameObject* BuildGoodDialog(Transform* parent) {
  RectTransform* root = AddRoot("GoodDialog", parent);
  // A GoodView is still a View, so the ordinary message box scene drives it and no scene type of
  // its own is needed.
  auto* view = root->GetGameObject()->AddComponent<GoodView>();
  view->mMask = AddMask(root);
  RectTransform* panel = AddPanel(root, {460, 440});
  auto* headline = Style::AddRect("Headline", panel, {0, 1}, {1, 1}, {0, -52}, {-48, 60});
  UI::TextBase* head =
      Style::AddText(headline, {34, Style::kGood, Engine::TextAnchor::MiddleCenter, true});
  // The headline comes from the text table and is not handed to the view, so the caller's title
  // goes into the separate row below it.
  head->mKey = "title_good_title";
  view->mTitleText = AddTitle(panel, 108);
  view->mDescText = AddDesc(panel, 140, 108);
  // Smaller than the 140 the description starts at, because the headline stays: without a title
  // the description begins 84 below the top, just under the headline's lower edge at 82.
  view->mTitleRoom = 56;
  auto* total = Style::AddRect("GoodTotal", panel, {0, 0}, {1, 0}, {0, 150}, {-80, 44});
  // Label and count both stretch over the whole row; their left and right alignment keeps them
  // apart.
  Style::AddText(Style::AddStretched("Label", total),
                 {22, Style::kTextSub, Engine::TextAnchor::MiddleLeft}, "#title_good_total");
  UI::TextBase* count = Style::AddText(Style::AddStretched("Count", total),
                                       {30, Style::kGood, Engine::TextAnchor::MiddleRight, true});
  // The counter writes into the text beside it, and GoodView::Setup starts it through
  // mGoodNumText.
  auto* counter = count->GetGameObject()->AddComponent<UI::TextCountup>();
  counter->mText = count;
  view->mGoodNumText = counter;
  view->mButtons = AddButtons(panel);
  AddAnimations(root, panel, view);
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

Engine::InputField* AddInputField(RectTransform* panel, Vector2 position) {
  auto* rect = Style::AddCentred("InputField", panel, position, {410, 60});
  Engine::Image* box = Style::AddBox(rect, Style::kPanelDeep, Style::kAccentDim, 10, 2);
  auto* text_rect = Style::AddStretched("Text", rect);
  // Insets the text by 14 at each side and 4 above and below, leaving 382 by 52 inside the 410 by
  // 60 box.
  text_rect->mSizeDelta = {-28, -8};
  auto* text = text_rect->GetGameObject()->AddComponent<Engine::Text>();
  text->mFontSize = 24;
  text->mColor = Style::kText;
  text->mAlignment = Engine::TextAnchor::MiddleLeft;
  // Typed markup is shown as plain characters and does not style the text.
  text->mRichText = false;
  text->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;
  // Taps pass through the text to the box, which is the field's target graphic.
  text->mRaycastTarget = false;
  auto* field = rect->GetGameObject()->AddComponent<Engine::InputField>();
  field->mTargetGraphic = box;
  field->mTextComponent = text;
  field->mCaretColor = Style::kAccent;
  // With a single line, Enter submits instead of breaking the line;
  // InputTextDialog::Scene::StartControl turns that into an answer.
  field->mLineType = Engine::InputLineType::SingleLine;
  return field;
}

GameObject* BuildInputTextDialog(Transform* parent) {
  RectTransform* root = AddRoot("InputTextDialog", parent);
  auto* view = root->GetGameObject()->AddComponent<InputTextDialog::View>();
  view->mMask = AddMask(root);
  RectTransform* panel = AddPanel(root, {460, 380});
  view->mTitleText = AddTitle(panel, 46);
  // The large bottom value leaves room for the field. Measured from the panel's bottom, the
  // description ends at 222, the field spans 140 to 200 and the buttons reach up to 90.
  view->mDescText = AddDesc(panel, 84, 222);
  view->mTitleRoom = 64;
  view->mInputField = AddInputField(panel, {0, -20});
  view->mButtons = AddButtons(panel);
  AddAnimations(root, panel, view);
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

}  // namespace

// Has to run before the first dialog opens, because OnCreate asks for its view by these prefab
// names. Both sides use the same constants, so a renamed prefab stays in step.
void RegisterTemplates() {
  Manager::RegisterSceneType<Scene>();
  Manager::RegisterSceneType<InputTextDialog::Scene>();
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate(Scene::kDefaultPrefab, BuildCommonDialog);
  store.RegisterTemplate(Scene::kGoodPrefab, BuildGoodDialog);
  store.RegisterTemplate(InputTextDialog::Scene::kPrefab, BuildInputTextDialog);
}

}  // namespace App::Scene::CommonDialog
