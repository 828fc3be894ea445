/*
 * Lets the player pick a ship and raise one of its status levels before the briefing.
 * Scene::OnCreate fills the cards from the saved area, and clicks climb from StatusView through
 * PlayerView and View to Scene, with the status type and ship id bound on the way. The level-up
 * button puts the whole view into a mode where only the chosen ship's status buttons work; picking
 * a status raises it, saves it and ends the mode. Starting stops control, asks for a name if the
 * user has no plays yet, saves the selected ship and changes to the briefing.
 */
#include "frontend/player_select/player_select_scene.h"

#include <typeindex>

#include "ads/button_ads.h"
#include "core/manager.h"
#include "core/param.h"
#include "core/time_scale.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "frontend/briefing/briefing_scene.h"
#include "frontend/common/front_widgets.h"
#include "mission/subtitle_text.h"
#include "online/achieve_data.h"
#include "online/analytics.h"
#include "online/ranking.h"
#include "persistence/user.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ships/ship_templates.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace Scenes::PlayerSelect {

namespace Style = App::UI::Style;
using Engine::RectTransform;
using Engine::Vector2;
using StatusType = Game::PlayerData::StatusType;

// ---- status gauge ---------------------------------------------------------------

float StatusView::AnimScale(int step) {
  // Falls evenly from 2 at step 0 to 1 at the last step; with five steps it would give 2, 1.75,
  // 1.5, 1.25 and 1. kAnimSteps has to be greater than 1, or the division is by zero.
  return static_cast<float>(kAnimSteps - 1 - step) / (kAnimSteps - 1) + 1.0f;
}

Engine::Color StatusView::AnimColor(int step) {
  // The colours alternate in pairs of steps: 0 and 1 flash, 2 and 3 show the normal colour, 4 and
  // 5 flash again.
  return step % 4 < 2 ? kFlashColor : kOnColor;
}

void StatusView::Setup(const Arg& arg) {
  mArg = arg;
  const Game::PlayerData::Data* data = Game::PlayerData::Get(arg.mPlayerId);
  // An unknown ship, or a type beyond the ship's table, gets a maximum of 0, and Redraw then shows
  // no pips.
  mMaxLevel = data && arg.mType < static_cast<int>(data->mMaxLevels.size())
                  ? data->mMaxLevels[arg.mType]
                  : 0;
  Redraw();
  if (mButton) {
    mButton->Setup(Common::Forward(this, &StatusView::onClick));
  }
}

// Two separate tests are made for each pip: the maximum decides whether it is shown, the level
// which colour it has. With maximum 5 and level 2, pips 0 to 4 are visible and 0 and 1 are lit. A
// maximum above the number of images shows no more pips than there are images.
void StatusView::Redraw() {
  for (size_t i = 0; i < mImages.size(); ++i) {
    Engine::Image* pip = mImages[i].Get();
    if (!pip) {
      continue;
    }
    const int n = static_cast<int>(i);
    pip->GetGameObject()->SetActive(n < mMaxLevel);
    pip->mColor = n < mArg.mLevel ? kOnColor : kOffColor;
  }
  if (IsMaxLevel()) {
    SetActiveButton(false);
  }
}

// Raises the level held by this widget only. The save data is left to the caller, which uses the
// result to tell whether there is anything to write.
bool StatusView::AddLevel() {
  if (IsMaxLevel()) {
    return false;
  }
  mArg.mLevel++;
  Redraw();
  // Pips count from 0, so the newly gained one is level - 1: going from 2 to 3 animates pip 2. The
  // routine starts after Redraw so that its flash colour is not painted over.
  StartRoutine(AnimatePip(mArg.mLevel - 1));
  Common::PlaySe("lvup");
  const std::string ship = "pl" + std::to_string(mArg.mPlayerId) + "_lvup";
  // One level-up passes all three of the ship's keys with an amount of 1; for ship 0 they are
  // "pl0_lvup1", "pl0_lvup5" and "pl0_lvup10".
  App::Scene::Achieve::AchieveData::AddEach({ship + "1", ship + "5", ship + "10"}, 1);
  return true;
}

Engine::Routine StatusView::AnimatePip(int pip) {
  if (pip < 0 || pip >= static_cast<int>(mImages.size()) || !mImages[pip]) {
    co_return;
  }
  // The routine spans many frames, so it keeps its own reference and tests it again at every step
  // in case the image goes away meanwhile.
  Engine::Ref<Engine::Image> image = mImages[pip];
  mIsAnimating = true;
  for (int k = 0; k < kAnimSteps && image; ++k) {
    const float s = AnimScale(k);
    image->GetTransform()->SetLocalScale({s, s, 1});
    image->mColor = AnimColor(k);
    for (int f = 0; f < kAnimStepFrames; ++f) {
      co_await Engine::NextFrame();
    }
  }
  // AnimColor can leave the last step on the flash colour, so the resting look is set explicitly.
  if (image) {
    image->GetTransform()->SetLocalScale({1, 1, 1});
    image->mColor = kOnColor;
  }
  mIsAnimating = false;
}

// A request to switch on is refused for a status at its maximum, so callers may pass true for a
// whole card. Each button that does become usable also takes the menu cursor, so the last one
// switched on keeps it.
void StatusView::SetActiveButton(bool on) {
  const bool usable = on && !IsMaxLevel();
  if (mButton) {
    mButton->SetInteractable(usable);
  }
  if (mButtonImage) {
    mButtonImage->mColor = usable ? kActiveColor.WithAlpha(0.45f) : Engine::Color(0, 0, 0, 0);
  }
  if (usable && mButton) {
    App::UI::InputLink::SetSelectedButton(mButton.Get());
  }
}

// ---- ship -----------------------------------------------------------------------

namespace {

void SetCaption(App::UI::ButtonFull* button, const std::string& text_key) {
  if (App::UI::TextBase* caption = button->Text()) {
    caption->Setup(text_key);
  }
}

}  // namespace

void PlayerView::Setup(const Arg& arg) {
  mArg = arg;
  for (size_t t = 0; t < mStatusViews.size(); ++t) {
    if (StatusView* status = mStatusViews[t].Get()) {
      StatusView::Arg status_arg;
      status_arg.mPlayerId = arg.mPlayerId;
      status_arg.mType = static_cast<int>(t);
      // A saved list shorter than the number of statuses counts as level 0 for the missing
      // entries.
      status_arg.mLevel = t < arg.mStatusLevels.size() ? arg.mStatusLevels[t] : 0;
      status->Setup(status_arg);
    }
  }
  if (mIcon) {
    // Ship ids count from 0 and the icon's numbers from 1, so ship 0 asks for icon 1.
    mIcon->Setup(arg.mPlayerId + 1);
  }
  // The button handlers below hold this reference and test it when clicked. They also read
  // onClickStart and onClickLvup only at that moment, so StartControl can assign those after
  // Setup.
  Engine::Ref<PlayerView> self(this);
  // Ad buttons take their handler through their own Setup, which gates it.
  if (mStartButton) {
    mStartButton->Setup([self] {
      if (!self) {
        return;
      }
      if (self->mStartButton) {
        self->mStartButton->Reset();
      }
      if (self->onClickStart) {
        self->onClickStart();
      }
    });
    SetCaption(mStartButton.Get(), "#playerselect_start");
    // Setup runs for every card, so only the saved ship may claim the cursor; otherwise the last
    // card filled would take it.
    if (arg.mIsSelected) {
      App::UI::InputLink::SetSelectedButton(mStartButton.Get());
    }
  }
  if (mLvupButton) {
    mLvupButton->Setup([self] {
      if (self && self->onClickLvup) {
        self->onClickLvup();
      }
    });
    SetCaption(mLvupButton.Get(), "#playerselect_lvup_button");
  }
  // The card begins outside level-up mode: start and level-up buttons shown, status buttons off.
  // This comes after the status loop because HideButtons asks each status whether it is at its
  // maximum.
  HideButtons(false);
  SetActiveStatusButtons(false);
}

void PlayerView::StartControl() {
  for (size_t t = 0; t < mStatusViews.size(); ++t) {
    if (StatusView* status = mStatusViews[t].Get()) {
      const int type = static_cast<int>(t);
      // The status index is bound here, so a click on the third gauge arrives as onLvup(2).
      status->onClick = Common::Forward(this, &PlayerView::onLvup, type);
    }
  }
}

// Only the callbacks are emptied. The handlers given to the two ad buttons in Setup stay, and find
// nothing to call until StartControl connects the card again.
void PlayerView::StopControl() {
  onClickStart = {};
  onClickLvup = {};
  onLvup = {};
  for (const auto& status : mStatusViews) {
    if (status) {
      status->onClick = {};
    }
  }
}

void PlayerView::HideButtons(bool hide) {
  // Worked out anew on every call, so a level-up that fills the last status hides the level-up
  // button on the next call. One missing status is enough to make the result false, which keeps
  // the button available.
  mIsMaxLevel = true;
  for (const auto& status : mStatusViews) {
    mIsMaxLevel = mIsMaxLevel && status && status->IsMaxLevel();
  }
  if (mStartButton) {
    mStartButton->GetGameObject()->SetActive(!hide);
  }
  if (mLvupButton) {
    mLvupButton->GetGameObject()->SetActive(!hide && !mIsMaxLevel);
  }
}

void PlayerView::SetActiveStatusButtons(bool on) {
  // The order matters because every usable button takes the cursor in turn. Going backwards leaves
  // it on the first usable status: if status 0 is at its maximum, the cursor ends on status 1.
  for (auto it = mStatusViews.rbegin(); it != mStatusViews.rend(); ++it) {
    if (*it) {
      (*it)->SetActiveButton(on);
    }
  }
}

void PlayerView::SetHighlight(bool on) {
  if (mFrame) {
    mFrame->mColor = on ? Style::kGood : Style::kAccent.WithAlpha(0.35f);
  }
}

// ---- view -----------------------------------------------------------------------

void View::Setup() {
  auto* user = App::Manager::Instance()->User();
  if (!user) {
    return;
  }
  App::SaveData::Area& area = user->Area();
  for (size_t i = 0; i < mPlayerViews.size() && i < area.player.size(); ++i) {
    if (PlayerView* ship = mPlayerViews[i].Get()) {
      PlayerView::Arg arg;
      arg.mPlayerId = static_cast<int>(i);
      arg.mStatusLevels = area.player[i].status_levels;
      arg.mIsSelected = static_cast<int>(i) == area.selected_player_index;
      ship->Setup(arg);
      ship->SetHighlight(arg.mIsSelected);
    }
  }
  const int selected = area.selected_player_index;
  // Stored before the range check so that SelectViewForLvup can compare against it; an index that
  // matches no ship simply highlights none.
  mSelectedId = selected;
  if (selected < 0 || selected >= static_cast<int>(mPlayerViews.size()) ||
      !mPlayerViews[selected]) {
    return;
  }
  PlayerView* ship = mPlayerViews[selected].Get();
  // The hint alternates with the play count: at 3 plays it points to the selected ship's level-up
  // button, at 4 to its start button. A ship without a level-up button gets the second hint either
  // way.
  if (area.play_count % 2 == 1 && ship->mLvupButton) {
    Common::TalkOperator("playerselect_lvup", mTutorialRoot.Get(),
                         Common::ArrowPointAbove(ship->mLvupButton->GetTransform()));
  } else {
    Common::TalkOperator(
        "select_player", mTutorialRoot.Get(),
        Common::ArrowPointAbove(ship->mStartButton ? ship->mStartButton->GetTransform() : nullptr));
  }
}

void View::StartControl() {
  for (const auto& ship : mPlayerViews) {
    if (!ship) {
      continue;
    }
    ship->StartControl();
    const int id = ship->PlayerId();
    ship->onClickStart = Common::Forward(this, &View::onClickStart, id);
    ship->onClickLvup = Common::Forward(this, &View::onClickLvup, id);
    // The ship id is bound and the status type stays open, so status 1 of ship 2 arrives as
    // onLvup(2, 1).
    ship->onLvup = Common::Forward<int>(this, &View::onLvup, id);
  }
}

void View::StopControl() {
  onClickStart = {};
  onClickLvup = {};
  onLvup = {};
  for (const auto& ship : mPlayerViews) {
    if (ship) {
      ship->StopControl();
    }
  }
}

// Switches every card at once. While the mode is on, all start and level-up buttons are hidden and
// only the chosen ship's status buttons respond.
void View::SelectViewForLvup(bool on, int player_id) {
  mIsLvupMode = on;
  if (mLvupPrompt) {
    mLvupPrompt->SetActive(on);
  }
  // Leaving the mode turns the status buttons off, and that does not move the cursor, so it is
  // cleared here. On entry the loop below places it on the chosen ship's first usable status.
  if (!on) {
    App::UI::InputLink::SetSelectedButton(nullptr);
  }
  for (const auto& ship : mPlayerViews) {
    if (!ship) {
      continue;
    }
    const bool chosen = ship->PlayerId() == player_id;
    ship->HideButtons(on);
    ship->SetActiveStatusButtons(on && chosen);
    // The highlight follows the ship being levelled only during the mode, then returns to the
    // saved one: levelling ship 3 while ship 0 is selected ends with ship 0 highlighted.
    ship->SetHighlight(on ? chosen : ship->PlayerId() == mSelectedId);
  }
}

// ---- scene ----------------------------------------------------------------------

void Scene::OnCreate() {
  CreateView();
  if (mView) {
    // The cards are filled once, when the scene is created, and not on resume. Level changes made
    // afterwards reach the widgets through AddLevel and SelectViewForLvup.
    mView->Setup();
  }
  mBackButton = App::UI::BackButton::Create(mView ? mView->GetTransform() : GetTransform());
}

Engine::Routine Scene::OnResume() {
  Analytics::SetEvent("game_playerselect_start");
  co_return;
}

void Scene::StartControl() {
  App::UI::InputLink::SetEnableSelect(true);
  if (auto* scale = App::Manager::Instance()->TimeScale()) {
    scale->Clear();
  }
  // The back button's condition below holds this reference, so it turns false once the scene is
  // gone instead of using a stale pointer.
  Engine::Ref<Scene> self(this);
  if (mView) {
    mView->StartControl();
    mView->onClickStart = Common::Forward(this, &Scene::OnClickStart);
    mView->onClickLvup = Common::Forward(this, &Scene::OnClickLvup);
    mView->onLvup = Common::Forward(this, &Scene::OnLvup);
  }
  // Level-up mode is left only by choosing a status.
  Common::StartBackButton(mBackButton.Get(), this,
                          [self] { return self && !(self->mView && self->mView->IsLvupMode()); });
}

void Scene::StopControl() {
  if (mView) {
    mView->StopControl();
  }
  if (mBackButton) {
    mBackButton->StopControl();
  }
  App::UI::InputLink::SetEnableSelect(false);
}

void Scene::OnClickLvup(int player_id) {
  Analytics::SetEvent("game_playerselect_click_lvup", "player_id", player_id);
  if (mView) {
    mView->SelectViewForLvup(true, player_id);
  }
}

void Scene::OnLvup(int player_id, int type) {
  // A status click counts only in level-up mode. The id is checked because it indexes the card
  // list here and the saved players further down.
  if (!mView || !mView->IsLvupMode() || player_id < 0 ||
      player_id >= static_cast<int>(mView->mPlayerViews.size())) {
    return;
  }
  PlayerView* ship = mView->mPlayerViews[player_id].Get();
  StatusView* status = ship && type >= 0 && type < 4 ? ship->mStatusViews[type].Get() : nullptr;
  // The gauge is raised first and its new level is then copied into the save, so both hold the
  // same number. At the maximum AddLevel returns false and nothing is written.
  if (status && status->AddLevel()) {
    if (auto* user = App::Manager::Instance()->User()) {
      std::vector<int>& levels = user->Area().player[player_id].status_levels;
      levels[type] = status->Level();
      user->Save();
    }
  }
  // The mode ends even if no level was gained, since the back button is blocked while it lasts.
  // Calling this after AddLevel also lets HideButtons see the new level and drop the level-up
  // button of a ship that is now full.
  mView->SelectViewForLvup(false, player_id);
}

void Scene::OnClickStart(int player_id) {
  Analytics::SetEvent("game_playerselect_click_start_" + std::to_string(player_id));
  // Stopping control first empties the start callbacks, so a second tap cannot begin another
  // NextScene while the name dialog is open.
  StopControl();
  // The task may wait a long time for the dialog, so it is tied to the scene object's destroy
  // token and not left to run on after the object is destroyed.
  NextScene(player_id).WithToken(GetGameObject()->DestroyToken()).Forget();
}

Engine::Task<> Scene::NextScene(int player_id) {
  auto* hub = App::Manager::Instance();
  App::User* user = hub->User();
  // The name is asked for only while the play count is 0. Without a user the dialog is skipped and
  // the change to the briefing still takes place.
  if (user && user->PlayCount() == 0) {
    Analytics::SetEvent("game_playerselect_nameentry_start");
    ::Ranking* ranking = hub->Ranking();
    const RankingData* mine = ranking ? ranking->MyData() : nullptr;
    using Dialog = App::Scene::CommonDialog::InputTextDialog::Scene;
    Dialog::Open(
        "#input_dialog_title",
        [](int, const std::string& text) {
          Analytics::SetEvent("game_playerselect_nameentry_end", "name", text);
          ::Ranking* service = App::Manager::Instance()->Ranking();
          // The record is looked up again because this callback runs later and captures nothing
          // from the task.
          RankingData* record = service ? service->MyData() : nullptr;
          // An empty entry leaves the existing name as it is. Otherwise the record is changed in
          // memory first, then sent without waiting for the result, and saved.
          if (record && !text.empty()) {
            record->name = text;
            record->SetData(text, -1, -1, -1, -1, false).Forget();
            service->SaveData();
          }
        },
        "", App::Scene::CommonDialog::Scene::ButtonType::OkButton(), mine ? mine->name : "",
        kNameLimit);
    // Without this wait the scene change below would start while the dialog is still open.
    Engine::Task<> wait = hub->Scene()->WaitScene(typeid(Dialog), typeid(Scene));
    co_await std::move(wait);
  }
  Analytics::SetEvent("game_playerselect_end", "player_id", player_id);
  if (user) {
    // The selection is written only on start, so levelling up a ship does not select it.
    user->Area().selected_player_index = player_id;
    user->Save();
  }
  hub->Scene()->Change<Briefing::Scene>(App::Scene::Layer::Scenes);
}

// ---- template -------------------------------------------------------------------

namespace {

constexpr Vector2 kCardSize{128, 366};
constexpr float kCardsTop = 108;
constexpr float kStatusStep = 41;
// The order has to match the status type index, which also picks the entry in the saved levels and
// in the ship's maximum levels.
constexpr const char* kStatusKeys[] = {"#playerselect_status_cost", "#playerselect_status_shield",
                                       "#playerselect_status_beam", "#playerselect_status_homing"};

void ShrinkCaption(App::UI::ButtonFull* button, int size) {
  if (App::UI::TextBase* caption = button->Text()) {
    if (Engine::Text* text = caption->mText.Get()) {
      text->mFontSize = size;
      // The resize limit is changed along with the font size so that automatic fitting cannot
      // enlarge the caption past it.
      text->mResizeTextMaxSize = size;
    }
  }
}

StatusView* BuildStatus(RectTransform* card, int type, float y) {
  auto* rect = Style::AddRect(std::string("Status") + std::to_string(type), card, {0.5f, 1},
                              {0.5f, 1}, {0, y}, {118, 38});
  auto* status = rect->GetGameObject()->AddComponent<StatusView>();
  auto* image = rect->GetGameObject()->AddComponent<Engine::Image>();
  // The image starts transparent and SetActiveButton tints it while the status can be chosen. The
  // button's own transition is turned off below so that it does not compete for that colour.
  image->mColor = Engine::Color(0, 0, 0, 0);
  auto* button = rect->GetGameObject()->AddComponent<Engine::Button>();
  button->mTransition = Engine::SelectionTransition::None;
  auto* base = rect->GetGameObject()->AddComponent<App::UI::ButtonBase>();
  base->mButton = button;
  auto* focus = Style::AddStretched("Focus", rect);
  Style::AddBox(focus, Engine::Color(0, 0, 0, 0), Style::kHighlight, 6, 2);
  base->mFocusActive = focus->GetGameObject();
  focus->GetGameObject()->SetActive(false);
  status->mButton = base;
  status->mButtonImage = image;
  Style::AddText(Style::AddRect("Label", rect, {0, 1}, {1, 1}, {0, -9}, {-6, 18}),
                 {14, Style::kTextSub, Engine::TextAnchor::MiddleLeft}, kStatusKeys[type]);
  for (int i = 0; i < StatusView::kPipCount; ++i) {
    // Pips are 8 wide and 11.2 apart, which leaves 3.2 units between them; pip 3 sits at x = 41.6.
    auto* pip = Style::AddRect("Pip" + std::to_string(i), rect, {0, 0}, {0, 0}, {8 + i * 11.2f, 10},
                               {8, 14});
    auto* pip_image = pip->GetGameObject()->AddComponent<Engine::Image>();
    // The pips ignore pointer hits so that a press on one reaches the status button behind it.
    pip_image->mRaycastTarget = false;
    status->mImages.emplace_back(pip_image);
  }
  return status;
}

// Returns null when the template cannot be instantiated or has no ButtonAds component, so
// PlayerView tests both of its buttons before use. The ad button's template has to be registered
// before this view is built.
App::UI::ButtonAds* BuildAdButton(RectTransform* card, const std::string& key,
                                  const std::string& interval_key, float y, Engine::Color fill) {
  Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
      App::UI::ButtonAds::kAddress, card, Engine::Vector3::Zero());
  auto* button = go ? go->GetComponent<App::UI::ButtonAds>() : nullptr;
  if (!button) {
    return nullptr;
  }
  auto* rect = static_cast<RectTransform*>(go->GetTransform());
  rect->mAnchorMin = rect->mAnchorMax = {0.5f, 0};
  rect->mAnchoredPosition = {0, y};
  rect->mSizeDelta = {118, 50};
  if (auto* image = go->GetComponent<Engine::Image>()) {
    image->mColor = fill;
  }
  ShrinkCaption(button, 20);
  // The save key carries the ship number, which keeps each button's state apart, while the
  // interval key is the same for all ships.
  button->mSaveKey = key;
  button->mIsFree = true;
  button->mIsShowResultDialog = false;
  button->mIntervalTimeByRemoteConfig = interval_key;
  return button;
}

PlayerView* BuildShip(RectTransform* root, int ship, Vector2 position) {
  auto* card = Style::AddRect("Player" + std::to_string(ship), root, {0.5f, 1}, {0.5f, 1}, position,
                              kCardSize);
  auto* fill =
      Style::AddBox(card, Style::kPanel.WithAlpha(0.92f), Style::kAccent.WithAlpha(0.35f), 12, 2);
  (void)fill;
  auto* view = card->GetGameObject()->AddComponent<PlayerView>();
  // AddBox returns the fill, but SetHighlight needs the outline, so that is found by its child
  // name. If the name does not match, mFrame stays empty and highlighting does nothing.
  if (Engine::Transform* border = card->Find("Border")) {
    view->mFrame = border->GetGameObject()->GetComponent<Engine::Image>();
  }
  view->mIcon = Common::AddShipIcon(card, {0, kCardSize.y * 0.5f - 46}, 76, true);
  for (int t = 0; t < 4; ++t) {
    // Rows sit at -108, -149, -190 and -231. The last ends at -250, just above the start button,
    // whose top edge is at -366 + 88 + 25 = -253; changing the row step or the card height upsets
    // this fit.
    view->mStatusViews[t] = BuildStatus(card, t, -108 - t * kStatusStep);
  }
  view->mStartButton = BuildAdButton(card, "playerselect_start" + std::to_string(ship),
                                     "ads_time_player", 88, Style::kButtonPrimary);
  view->mLvupButton = BuildAdButton(card, "playerselect_lvup" + std::to_string(ship),
                                    "ads_time_lvup", 32, Style::kButtonSecondary);
  return view;
}

Engine::GameObject* BuildView(Engine::Transform* parent) {
  RectTransform* root = Common::AddScreenRoot("PlayerSelect", parent, Style::kPanelDeep);
  auto* view = root->GetGameObject()->AddComponent<View>();
  Common::AddHeading(root, "#playerselect_title");
  for (int i = 0; i < Game::kShipCount; ++i) {
    // Four cards to a row, at x = -198, -66, 66 and 198. The first row is centred at y = -291 and
    // the next 376 lower, so index 5 lands at (-66, -667).
    const float x = -198 + (i % 4) * 132.0f;
    const float y = -kCardsTop - kCardSize.y * 0.5f - (i / 4) * (kCardSize.y + 10);
    view->mPlayerViews.emplace_back(BuildShip(root, i, {x, y}));
  }
  auto* prompt = Style::AddRect("LvupPrompt", root, {0.5f, 0}, {0.5f, 0}, {0, 44}, {500, 56});
  Style::AddBox(prompt, Style::kPanel, Style::kGood, 12, 2);
  Style::AddText(Style::AddStretched("Text", prompt), {22, Style::kGood},
                 "#playerselect_lvup_select");
  view->mLvupPrompt = prompt->GetGameObject();
  // The prompt stays hidden until SelectViewForLvup turns the mode on.
  prompt->GetGameObject()->SetActive(false);
  // The hint goes below the cards, clear of every button.
  view->mTutorialRoot = Common::AddHintRoot(root, "Tutorial", {0.5f, 0}, {0, 56});
  return root->GetGameObject();
}

}  // namespace

// Has to run before the scene is opened, since it supplies both the scene type and the builder for
// its view address.
void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  Engine::AssetStore::Instance().RegisterTemplate(View::kAddress, BuildView);
}

}  // namespace Scenes::PlayerSelect
