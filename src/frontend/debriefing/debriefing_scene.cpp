/*
 * Fills the results screen after a sortie and leaves it for the mission select. Scene::OnResume
 * collects the allies' records into a View::Arg once and hands it to View::Setup, which works out
 * the kill shares, makes one card per ally, starts the score counters and then adds the bonuses to
 * the sortie's stats and saves. Scene::StartControl and StopControl switch Next on and off by
 * setting and clearing the view's onClickNext. The builders at the end make the widget trees that
 * the other code looks up by address, so RegisterTemplates has to run before the screen is opened.
 */
#include "frontend/debriefing/debriefing_scene.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "frontend/common/front_widgets.h"
#include "frontend/mission_select/mission_select_scene.h"
#include "mission/game_manager.h"
#include "online/achieve_data.h"
#include "online/ranking.h"
#include "persistence/user.h"
#include "scene/review.h"
#include "scene/scene_manager.h"
#include "ships/player.h"
#include "ships/tracer.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace Scenes::DeBriefing {

namespace Style = App::UI::Style;
using Engine::RectTransform;
using Engine::Vector2;

namespace {

constexpr Vector2 kCardSize{492, 84};
// Cards are 84 high, so a step of 92 leaves a gap of 8 between them.
constexpr float kCardStep = 92;
constexpr size_t kCardsAboveHint = 4;  // ally cards that leave the hint its room below them

// Whole seconds of a trace, 0 when it does not decode.
int TraceSeconds(const Game::Tracer& tracer) {
  try {
    // The check comes before the cast because converting NaN or infinity to int is undefined. The
    // fraction is dropped: 59.9 gives 59.
    const float t = tracer.TotalTime();
    return std::isfinite(t) && t > 0 ? static_cast<int>(t) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

// The same for a trace still in text form. A text that does not decode costs the card its time
// only, not the whole screen.
int TraceSeconds(const std::string& text) {
  Game::Tracer tracer;
  try {
    tracer.Deserialize(text);
  } catch (const std::exception&) {
    return 0;
  }
  return TraceSeconds(tracer);
}

}  // namespace

// ---- card -----------------------------------------------------------------------

void AllyView::Setup(const Arg& arg) {
  // Kept for OnGood, which later needs the mark count and the callback.
  mArg = arg;
  Common::ShowPilot({arg.mIconIndex, arg.mName, arg.mGoodNum, arg.mDefeatNum, arg.mTimeSec},
                    mIconImage.Get(), mNameText.Get(), mGoodText.Get(), mDefeatText.Get(),
                    mTimeText.Get());
  // The share is not part of PilotFigures, so the card writes it itself.
  if (mContribText) {
    mContribText->Setup("#debriefing_contrib", {std::to_string(arg.mContrib)});
  }
  // The player's own card is built without this button, so OnGood cannot be reached from it.
  if (mButton) {
    mButton->Setup(Common::Forward(this, &AllyView::OnGood));
  }
}

// Takes one mark per card: the flag is set before anything else happens, so a second click returns
// at once.
void AllyView::OnGood() {
  if (mIsGoodSent) {
    return;
  }
  mIsGoodSent = true;
  if (mButton) {
    mButton->SetInteractable(false);
    mButton->StopControl();
  }
  if (mGoodText) {
    // Shows the new count straight away, without waiting for the service: a record with 12 marks
    // reads 13. mArg keeps the old number.
    mGoodText->Setup(std::to_string(mArg.mGoodNum + 1));
  }
  if (mGoodIcon) {
    mGoodIcon->mColor = Style::kGood;
  }
  if (mArg.mOnClick) {
    mArg.mOnClick();
  }
  App::Scene::Achieve::AchieveData::AddEach({"good1", "good5", "good10", "good50", "good100"}, 1);
}

// ---- view -----------------------------------------------------------------------

int View::Contribution(int kills, float divisor) {
  // Truncates, so shares need not add up to 100: three pilots with one kill each get 33. The
  // divisor must not be zero; Setup passes at least 1.
  return static_cast<int>(static_cast<float>(kills * 100) / divisor);
}

// Empty slots count as finished, so a missing counter cannot keep Scene::IsSettled false.
bool View::IsCounting() const {
  return std::any_of(mScoreTexts.begin(), mScoreTexts.end(),
                     [](const auto& text) { return text && text->IsBusy(); });
}

// The product is truncated, not the seconds, so parts of a second still pay: 12.5 s gives 12500.
// Zero or negative time gives nothing.
int View::TimeBonus(float seconds_left) {
  return seconds_left > 0 ? static_cast<int>(seconds_left * 1000) : 0;
}

// Meant to run once per view: it appends cards and adds the bonuses to the stats, so a second run
// would do both twice. `arg` is not const because each ally's share is written into it.
void View::Setup(Arg& arg) {
  if (mNextButton) {
    mNextButton->Setup(Common::Forward(this, &View::onClickNext), "#debriefing_next");
  }
  Game::Manager* manager = Game::Manager::Instance();
  auto* hub = App::Manager::Instance();
  // Without a game manager the kills, score and bonuses all fall back to 0 and nothing is saved.
  const int player_kills = manager ? manager->Stats().DefeatNum() : 0;
  float total = static_cast<float>(player_kills);
  for (const AllyView::Arg& cell : arg.mCellArgs) {
    total += static_cast<float>(cell.mDefeatNum);
  }
  // The whole sum has to be known before the first share is taken. With 3 kills for the player and
  // 5 and 2 for the allies the shares are 30, 50 and 20; with no kills at all the 1 avoids a
  // division by zero.
  const float divisor = std::max(total, 1.0f);

  if (mPlayerView) {
    AllyView::Arg mine;
    if (App::User* user = hub->User()) {
      mine.mIconIndex = user->Area().selected_player_index;
    }
    ::Ranking* ranking = hub->Ranking();
    const RankingData* record = ranking ? ranking->MyData() : nullptr;
    mine.mName = record ? record->name : "";
    mine.mDefeatNum = player_kills;
    // The player's tracer is at hand as an object, so no text is decoded here.
    mine.mTimeSec = manager && manager->Player() ? TraceSeconds(manager->Player()->Tracer()) : 0;
    mine.mContrib = Contribution(player_kills, divisor);
    mPlayerView->Setup(mine);
  }

  for (size_t i = 0; i < arg.mCellArgs.size(); ++i) {
    AllyView::Arg& cell_arg = arg.mCellArgs[i];
    cell_arg.mContrib = Contribution(cell_arg.mDefeatNum, divisor);
    Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
        AllyView::kAddress, mAllysRoot.Get(), Engine::Vector3::Zero());
    AllyView* card = go ? go->GetComponent<AllyView>() : nullptr;
    // A card that could not be made is left out of mAllyViews, but its place stays empty because
    // positions go by `i`.
    if (!card) {
      continue;
    }
    auto* rect = static_cast<RectTransform*>(go->GetTransform());
    rect->mAnchorMin = rect->mAnchorMax = {0.5f, 1};
    // Measured from the top edge of mAllysRoot to the card's middle: -42, -134, -226 and so on.
    rect->mAnchoredPosition = {0, -kCardSize.y * 0.5f - static_cast<float>(i) * kCardStep};
    card->Setup(cell_arg);
    mAllyViews.emplace_back(card);
  }
  if (!mAllyViews.empty()) {
    // The third card, or the last when there are fewer: one card gives index 0, two give 1, three
    // or more give 2.
    const size_t hinted = std::min<size_t>(mAllyViews.size() - 1, 2);
    Engine::Transform* button =
        mAllyViews[hinted]->mButton ? mAllyViews[hinted]->mButton->GetTransform() : nullptr;
    // Below the cards while they leave room above the next button, else over the scores. The
    // arrow points up at the last card from the room below it, down at one with a card below.
    Engine::Transform* place =
        mAllyViews.size() <= kCardsAboveHint ? mTutorialRoot.Get() : mTutorialHighRoot.Get();
    // True for one to three cards. From four on, index 2 has another card below it.
    const bool last = hinted + 1 == mAllyViews.size();
    Common::TalkOperator("good", place,
                         last ? Common::ArrowPointBelow(button) : Common::ArrowPointAbove(button),
                         last);
  }

  // Read before the bonuses are added further down, so the first line shows the bare score and the
  // other two show what comes on top.
  const int score = manager ? manager->Stats().Score() : 0;
  const int level_bonus = LevelBonus(manager ? manager->Stats().StageLevel : 0);
  const int time_bonus = TimeBonus(manager ? manager->Stats().Time() : 0);
  const char* formats[] = {"{0}", "+{0}", "+{0}"};
  const int values[] = {score, level_bonus, time_bonus};
  for (size_t i = 0; i < mScoreTexts.size(); ++i) {
    if (App::UI::TextCountup* text = mScoreTexts[i].Get()) {
      // The order matters: the first call puts the counter at 0, the second gives it the value to
      // count up to.
      text->SetValue(0, formats[i], true);
      text->SetValue(static_cast<float>(values[i]), formats[i]);
    }
  }
  if (manager) {
    // Both bonuses go in before the save, so the saved score includes them. Level 3 with 12.5 s
    // left adds 30000 + 12500 = 42500.
    manager->Stats().Add(time_bonus + level_bonus, -1);
    manager->Stats().SaveTopScore();
  }
}

// ---- scene ----------------------------------------------------------------------

void Scene::OnCreate() {
  CreateView();
}

Engine::Routine Scene::OnResume() {
  // Resuming again must not refill the view, or cards and bonuses would be added twice.
  if (mHasArg) {
    co_return;
  }
  mHasArg = true;
  mArg = View::Arg{};
  // The allies' records from where the sortie found them (the ranking or the house pilots).
  const Game::Manager::RecordFinder& find = Game::Manager::GetRecordFinder();
  // With no manager or no finder set, the card list stays empty and the view still shows the
  // player and the scores.
  if (Game::Manager* manager = Game::Manager::Instance(); manager && find) {
    for (const Game::AllyData& ally : manager->AllyDatas) {
      const std::optional<Game::AllyRecord> record = find(ally.mId);
      // An ally without a record gets no card, and its kills are then also missing from the total
      // that View::Setup divides by.
      if (!record) {
        continue;
      }
      AllyView::Arg card;
      card.mIconIndex = record->player_id;
      card.mName = record->name;
      card.mGoodNum = record->good;
      // Kills come from this sortie; name, ship, marks and time come from the stored record.
      card.mDefeatNum = ally.mDefeatNum;
      card.mTimeSec = TraceSeconds(record->trace);
      // Copied for the callback, since `record` is gone after this pass of the loop and the click
      // comes later.
      const std::string id = record->id;
      card.mOnClick = [id] {
        if (::Ranking* service = App::Manager::Instance()->Ranking()) {
          service->SendGood(id).Forget();
        }
      };
      mArg.mCellArgs.push_back(std::move(card));
    }
  }
  if (mView) {
    mView->Setup(mArg);
  }
}

void Scene::StartControl() {
  App::UI::InputLink::SetEnableSelect(true);
  if (mView) {
    // The Next button's handler reads onClickNext at the moment of the click, so setting it here
    // is enough to bring the button to life.
    mView->onClickNext = Common::Forward(this, &Scene::OnClickNext);
    if (mView->mNextButton) {
      App::UI::InputLink::SetSelectedButton(mView->mNextButton.Get());
    }
  }
  // No way back into the cleared sortie: the back key waits for Next.
  App::UI::InputLink::SetBackAction(this, [] {});
}

// The flag is not reset, so repeated clicks cannot start a second scene change or a second review
// question.
void Scene::OnClickNext() {
  if (mIsLeaving) {
    return;
  }
  mIsLeaving = true;
  // Captures nothing, so it can still run after this scene is gone.
  auto to_mission_select = [] {
    App::Manager::Instance()->Scene()->Change<MissionSelect::Scene>(App::Scene::Layer::Scenes);
  };
  if (auto* review = App::Manager::Instance()->Review()) {
    review->OfferAfterClear(to_mission_select);
  } else {
    to_mission_select();
  }
}

void Scene::StopControl() {
  if (mView) {
    // Next stays on screen, but its handler does nothing while the callback is empty.
    mView->onClickNext = {};
  }
  App::UI::InputLink::ClearBackAction(this);
  App::UI::InputLink::SetEnableSelect(false);
}

// ---- templates ------------------------------------------------------------------

namespace {

using Common::AddLabel;

// The card's look; the good button only on an ally's card.
AllyView* BuildCard(RectTransform* rect, bool with_good) {
  // Without the good button, mButton, mGoodIcon and mGoodText stay empty, which AllyView checks
  // for before each use.
  auto* card = rect->GetGameObject()->AddComponent<AllyView>();
  card->mIconImage = Common::AddCardIcon(rect, 60, 40);
  card->mNameText = AddLabel(rect, "Name", {0, 1}, {168, -22}, {186, 30},
                             {20, Style::kText, Engine::TextAnchor::MiddleLeft, true});
  // The name's rectangle ends at 168 + 93 = 261, right before the kills label that starts at 294 -
  // 32 = 262, so a long name has to shrink.
  Common::ShrinkToFit(card->mNameText.Get());
  card->mContribText = AddLabel(rect, "Contrib", {0, 0}, {170, 22}, {190, 26},
                                {17, Style::kAccent, Engine::TextAnchor::MiddleLeft});
  // Labels right-aligned against their values; a value holds "99:59" left of the good button.
  AddLabel(rect, "DefeatLabel", {0, 1}, {294, -22}, {64, 24},
           {14, Style::kTextSub, Engine::TextAnchor::MiddleRight}, "#debriefing_defeat");
  card->mDefeatText = AddLabel(rect, "Defeat", {0, 1}, {356, -22}, {52, 24},
                               {18, Style::kText, Engine::TextAnchor::MiddleRight, true});
  AddLabel(rect, "TimeLabel", {0, 0}, {294, 22}, {64, 24},
           {14, Style::kTextSub, Engine::TextAnchor::MiddleRight}, "#debriefing_time");
  card->mTimeText = AddLabel(rect, "Time", {0, 0}, {356, 22}, {52, 24},
                             {16, Style::kText, Engine::TextAnchor::MiddleRight});
  if (with_good) {
    App::UI::ButtonFull* good =
        Style::AddButtonFull("Good", rect, {0, 0}, {96, 64}, Style::kButtonSecondary, 16);
    auto* good_rect = static_cast<RectTransform*>(good->GetTransform());
    // Anchors are moved to the card's right middle first, as the position counts from them. At -56
    // a 96 wide button ends 8 from the edge.
    good_rect->mAnchorMin = good_rect->mAnchorMax = {1, 0.5f};
    good_rect->mAnchoredPosition = {-56, 0};
    // The handler is left empty here; AllyView::Setup supplies it.
    good->Setup({}, "GOOD");
    if (App::UI::TextBase* caption = good->Text()) {
      // Raised to leave room for the mark and its number along the button's bottom.
      static_cast<RectTransform*>(caption->GetTransform())->mAnchoredPosition = {0, 12};
    }
    card->mButton = good;
    auto* mark = Style::AddRect("GoodIcon", good_rect, {0.5f, 0}, {0.5f, 0}, {-16, 18}, {14, 14});
    card->mGoodIcon = Style::AddRounded(mark, Style::kAccentDim, 7);
    // Lets a click on the mark go to the button.
    card->mGoodIcon->mRaycastTarget = false;
    card->mGoodText = AddLabel(good_rect, "GoodNum", {0.5f, 0}, {10, 18}, {40, 22},
                               {16, Style::kGood, Engine::TextAnchor::MiddleLeft, true});
  }
  return card;
}

Engine::GameObject* BuildAllyCard(Engine::Transform* parent) {
  auto* rect = Style::AddRect("AllyView", parent, {0.5f, 1}, {0.5f, 1}, {}, kCardSize);
  Style::AddBox(rect, Style::kPanel.WithAlpha(0.95f), Style::kAccentDim, 12, 2);
  BuildCard(rect, true);
  return rect->GetGameObject();
}

Engine::GameObject* BuildView(Engine::Transform* parent) {
  RectTransform* root = Common::AddScreenRoot("DeBriefing", parent, Style::kDim);
  auto* view = root->GetGameObject()->AddComponent<View>();
  auto* heading = Style::AddRect("Heading", root, {0, 1}, {1, 1}, {0, -46}, {-40, 56});
  Style::AddText(heading, {32, Style::kText, Engine::TextAnchor::MiddleCenter, true},
                 "#debriefing_title");

  // The panel starts 90 below the top and its middle is 84 further down, at 174, the height
  // TutorialHigh uses to lie over it.
  auto* scores = Style::AddRect("Scores", root, {0.5f, 1}, {0.5f, 1}, {0, -90 - 84}, {492, 168});
  Style::AddBox(scores, Style::kPanel, Style::kAccent, 14, 2);
  const char* labels[] = {"#debriefing_score", "#debriefing_level_bonus", "#debriefing_time_bonus"};
  for (int i = 0; i < 3; ++i) {
    // Rows lie at -30, -82 and -134.
    const float y = -30 - i * 52.0f;
    AddLabel(scores, "Label", {0, 1}, {130, y}, {220, 40},
             {i == 0 ? 26 : 22, Style::kTextSub, Engine::TextAnchor::MiddleLeft}, labels[i]);
    App::UI::TextBase* value = AddLabel(scores, "Value", {1, 1}, {-130, y}, {220, 40},
                                        {i == 0 ? 32 : 24, i == 0 ? Style::kText : Style::kGood,
                                         Engine::TextAnchor::MiddleRight, true});
    auto* counter = value->GetGameObject()->AddComponent<App::UI::TextCountup>();
    counter->mText = value;
    // The row order has to match `values` and `formats` in View::Setup: score, level bonus, time
    // bonus.
    view->mScoreTexts[i] = counter;
  }

  // Starts at 276, 18 below the score panel's end at 258, and ends at 360, 12 above the ally
  // cards.
  auto* player = Style::AddRect("Player", root, {0.5f, 1}, {0.5f, 1}, {0, -276 - 42}, kCardSize);
  Style::AddBox(player, Style::kPanel, Style::kGood, 12, 2);
  view->mPlayerView = BuildCard(player, false);

  auto* allies = Style::AddRect("Allys", root, {0.5f, 1}, {0.5f, 1}, {0, -372}, {492, 0});
  // With the pivot on the top edge, -372 is where the first ally card begins, whatever the height.
  allies->mPivot = {0.5f, 1};
  view->mAllysRoot = allies;
  // The hint's two places: above the next button, or over the scores.
  view->mTutorialRoot = Common::AddHintRoot(root, "Tutorial", {0.5f, 0}, {0, 165});
  view->mTutorialHighRoot = Common::AddHintRoot(root, "TutorialHigh", {0.5f, 1}, {0, -174});

  view->mNextButton =
      Style::AddButtonFull("Next", root, {0, 0}, {300, 80}, Style::kButtonPrimary, 30);
  auto* next = static_cast<RectTransform*>(view->mNextButton->GetTransform());
  next->mAnchorMin = next->mAnchorMax = {0.5f, 0};
  // The 80 high button spans 22 to 102 above the bottom edge.
  next->mAnchoredPosition = {0, 62};
  return root->GetGameObject();
}

}  // namespace

void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate(View::kAddress, BuildView);
  store.RegisterTemplate(AllyView::kAddress, BuildAllyCard);
}

}  // namespace Scenes::DeBriefing
