/*
 * Builds shared UI widgets in code and registers a builder for each one under an address in the
 * asset store. A builder creates the widget's root under the given parent and switches it off
 * before adding components, then adds the children, links the components through their pointer
 * fields and ends in Finish, which activates the root. Parts that wait for content are switched
 * off on their own, so they stay hidden when the root becomes active. The component that controls
 * such a part sits outside it and keeps a pointer to it.
 */
#include "ui/ui_templates.h"

#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "ui/button.h"
#include "ui/ops_info.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"

namespace App::UI {

namespace {

using Engine::GameObject;
using Engine::RectTransform;
using Engine::Transform;
using Engine::Vector2;

// Templates are built inactive and activated last, so that every widget
// wakes with its fields already set.
GameObject* Finish(GameObject* go) {
  go->SetActive(true);
  return go;
}

GameObject* BuildBackButton(Transform* parent) {
  // Both anchors are the parent's top left corner, so the offset {60, -60} leads right and down
  // from that corner whatever the parent's size.
  auto* root = Style::AddRect("BackButton", parent, {0, 1}, {0, 1}, {60, -60}, {88, 88});
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  auto* inner = Style::AddStretched("Button", root);
  Engine::Image* face = Style::AddBox(inner, Style::kPanel, Style::kAccent, 44, 2);
  auto* button = inner->GetGameObject()->AddComponent<Engine::Button>();
  button->mTargetGraphic = face;
  auto* arrow = Style::AddStretched("Arrow", inner);
  arrow->mAnchoredPosition = {-2, -2};  // the glyph sits high in its line
  Style::AddText(arrow, {44, Style::kAccent, Engine::TextAnchor::MiddleCenter, true}, "←");
  auto* base = inner->GetGameObject()->AddComponent<ButtonBase>();
  base->mButton = button;
  base->mSeName = "SE/cancel";
  // The root carries BackButton while the graphic and the click handling sit on the child, so the
  // two are joined only by this pointer.
  auto* back = go->AddComponent<BackButton>();
  back->mButton = base;
  return Finish(go);
}

GameObject* BuildOpsInfo(Transform* parent) {
  auto* root = Style::AddStretched("OpsInfo", parent);
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  // Below the title's logo, above the bottom of the screen.
  auto* panel = Style::AddRect("Panel", root, {0.5f, 0.4f}, {0.5f, 0.4f}, {0, 0}, {480, 280});
  Style::AddBox(panel, Style::kPanel, Style::kAccent);
  // On a stretched axis the size is added to the parent's: 480 - 40 gives a title 440 wide.
  // Measured from the panel's bottom with centred pivots, the title covers 232 to 272, the balloon
  // 80 to 224 and the store button 15 to 69. Changing the height or offset of one can make it
  // overlap its neighbour.
  auto* title = Style::AddRect("Title", panel, {0, 1}, {1, 1}, {0, -28}, {-40, 40});
  Style::AddText(title, {26, Style::kAccent, Engine::TextAnchor::MiddleCenter, true},
                 "#opsinfo_title");

  // The message fills the room between the title and the store button.
  auto* balloon_rect = Style::AddRect("Balloon", panel, {0, 0}, {1, 1}, {0, 12}, {-40, -136});
  auto* message = Style::AddStretched("Message", balloon_rect);
  TextBase* text = Style::AddText(message, {22, Style::kText, Engine::TextAnchor::MiddleCenter});
  // A long message shrinks from size 22 down to 14 to fit the balloon instead of running over the
  // title or the button.
  text->mText->mResizeTextForBestFit = true;
  text->mText->mResizeTextMinSize = 14;
  text->mText->mResizeTextMaxSize = 22;
  // The component goes on the panel, not on the balloon it controls, so it stays active while the
  // balloon is switched off.
  auto* balloon = panel->GetGameObject()->AddComponent<MessageBalloon>();
  balloon->mRoot = balloon_rect->GetGameObject();
  balloon->mText = text;
  balloon_rect->GetGameObject()->SetActive(false);

  ButtonFull* store =
      Style::AddButtonFull("Store", panel, {0, 42}, {220, 54}, Style::kButtonPrimary, 24);
  auto* store_rect = static_cast<RectTransform*>(store->GetTransform());
  // Moves the anchors to the panel's bottom centre, so that the offset {0, 42} given above counts
  // up from the bottom edge. The cast relies on the button having a RectTransform.
  store_rect->mAnchorMin = store_rect->mAnchorMax = {0.5f, 0};
  store->GetGameObject()->SetActive(false);

  // OpsInfo only receives pointers to parts made above, so it has to be added after them and
  // before Finish wakes the root.
  auto* info = go->AddComponent<OpsInfo>();
  info->mTutorialText = balloon;
  info->mButton = store;
  info->mPanel = panel->GetGameObject();
  return Finish(go);
}

GameObject* BuildFlyText(Transform* parent) {
  // The anchors span the parent's full width at half its height. A width of 0 therefore means
  // exactly as wide as the parent, while the height is a fixed 120.
  auto* root = Style::AddRect("FlyText", parent, {0, 0.5f}, {1, 0.5f}, {0, 80}, {0, 120});
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  auto* band = Style::AddStretched("Label", root);
  band->GetGameObject()->AddComponent<Engine::Image>()->mColor = {0.02f, 0.04f, 0.1f, 0.72f};
  // Both lines follow the band's width and are 3 high, one on the top edge and one on the bottom
  // edge.
  auto* line_top = Style::AddRect("LineTop", band, {0, 1}, {1, 1}, {0, 0}, {0, 3});
  line_top->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccent;
  auto* line_bottom = Style::AddRect("LineBottom", band, {0, 0}, {1, 0}, {0, 0}, {0, 3});
  line_bottom->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kAccent;
  auto* text_rect = Style::AddStretched("Text", band);
  auto* label = text_rect->GetGameObject()->AddComponent<Engine::Text>();
  label->mFontSize = 56;
  label->mFontStyle = Engine::FontStyle::Bold;
  label->mAlignment = Engine::TextAnchor::MiddleCenter;
  label->mColor = Style::kText;
  label->mRaycastTarget = false;
  // This label is assembled by hand, so its TextBase has to be added and pointed at it here. It
  // sits on the band, which also holds the background and lines, so switching off the band hides
  // them all.
  auto* base = band->GetGameObject()->AddComponent<TextBase>();
  base->mText = label;
  band->GetGameObject()->SetActive(false);
  go->AddComponent<FlyText>()->mText = base;
  return Finish(go);
}

GameObject* BuildTextPopup(Transform* parent) {
  auto* root = Style::AddCentred("TextPopup", parent, {0, 0}, {240, 48});
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  TextBase* text = Style::AddText(root, {30, Style::kText, Engine::TextAnchor::MiddleCenter, true});
  auto* popup = go->AddComponent<TextPopup>();
  popup->mTexts = {text};
  auto* animator = go->AddComponent<Engine::Animator>();
  // The state lasts one second, and the tweens below are timed to fit inside it.
  Engine::AnimatorState& entry = animator->AddState("entry", 1.0f);
  // Grows from 0.6 to full size in the first 0.2 seconds, passing slightly beyond it before
  // settling.
  entry.tweens.push_back(Engine::Tween::LocalScale(nullptr, {0.6f, 0.6f, 1}, {1, 1, 1}, 0, 0.2f,
                                                   Engine::Ease::OutBack));
  // Sets the alpha to 1 at the very start, because an earlier run ends with it at 0.
  entry.tweens.push_back(Engine::Tween::GraphicAlpha(nullptr, 1, 1, 0, 0));
  // Starts at 0.6 and takes 0.4 seconds, so the text is gone exactly when the state ends at 1.0.
  entry.tweens.push_back(Engine::Tween::GraphicAlpha(nullptr, 1, 0, 0.6f, 0.4f));
  // Follows the scaled game time, so the popup slows down or freezes together with the game.
  animator->mUseUnscaledTime = false;
  animator->mDefaultState = "entry";
  return Finish(go);
}

GameObject* BuildHpGauge(Transform* parent) {
  auto* root = Style::AddCentred("HpGauge", parent, {0, 0}, {200, 22});
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  root->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kGaugeBack;
  auto* fill_rect = Style::AddStretched("Fill", root);
  // Leaves 3 units of the background showing on each side: 200 by 22 becomes 194 by 16.
  fill_rect->mSizeDelta = {-6, -6};
  auto* fill = fill_rect->GetGameObject()->AddComponent<Engine::Image>();
  // A filled image draws only part of its width, so a level can be shown without resizing the rect
  // or disturbing its border.
  fill->mType = Engine::ImageType::Filled;
  fill->mFillMethod = Engine::FillMethod::Horizontal;
  fill->mFillOrigin = 0;
  fill->mColor = Style::kGaugeFill;
  fill->mRaycastTarget = false;
  auto* gauge = go->AddComponent<HpGauge>();
  gauge->mImage = fill;
  gauge->mColors = {Style::kGaugeFill, Style::kGaugeEmpty};
  return Finish(go);
}

// A hint balloon with its tap catcher and a pointing arrow, all hidden until a message shows.
GameObject* BuildTutorialText(Transform* parent) {
  auto* root = Style::AddCentred("TutorialText", parent, {0, 0}, {480, 110});
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  auto* balloon = Style::AddStretched("Balloon", root);
  Style::AddBox(balloon, Style::kPanel, Style::kAccent, 12, 2);
  auto* message = Style::AddRect("Message", balloon, {0, 0}, {1, 1}, {0, 0}, {-32, -24});
  TextBase* text = Style::AddText(message, {22, Style::kText, Engine::TextAnchor::MiddleCenter});

  // Added after the message, so it lies over the text and covers the whole balloon.
  auto* tap = Style::AddStretched("Tap", balloon);
  auto* catcher = tap->GetGameObject()->AddComponent<Engine::Image>();
  // Fully transparent, but the button still needs a graphic to receive taps.
  catcher->mColor = {0, 0, 0, 0};
  auto* button = tap->GetGameObject()->AddComponent<Engine::Button>();
  button->mTargetGraphic = catcher;
  auto* mask = tap->GetGameObject()->AddComponent<ButtonBase>();
  mask->mButton = button;
  mask->mSeName.clear();
  tap->GetGameObject()->SetActive(false);

  // The arrow hangs from the root, not from the balloon, so switching the balloon off does not
  // hide it and it needs its own switch.
  auto* arrow = Style::AddCentred("ArrowRoot", root, {0, 0}, {40, 40});
  Style::AddText(arrow, {34, Style::kAccent, Engine::TextAnchor::LowerCenter, true}, "▼");
  arrow->GetGameObject()->SetActive(false);

  auto* tutorial = go->AddComponent<TutorialText>();
  tutorial->mRoot = balloon->GetGameObject();
  tutorial->mTextRoot = balloon;
  tutorial->mText = text;
  tutorial->mMask = mask;
  tutorial->mArrowRoot = arrow;
  balloon->GetGameObject()->SetActive(false);
  return Finish(go);
}

}  // namespace

void RegisterTemplates() {
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate(BackButton::kAddress, BuildBackButton);
  store.RegisterTemplate(OpsInfo::kAddress, BuildOpsInfo);
  store.RegisterTemplate(kFlyTextAddress, BuildFlyText);
  store.RegisterTemplate(kTextPopupAddress, BuildTextPopup);
  store.RegisterTemplate(kHpGaugeAddress, BuildHpGauge);
  store.RegisterTemplate(TutorialText::kPrefab, BuildTutorialText);
}

}  // namespace App::UI
