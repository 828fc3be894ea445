/*
 * Runs the screen on which the player picks allies for a sortie within a cost limit.
 * Scene::OnResume sets up the View with empty slots, then waits for the ranking and passes its
 * records on as candidate cells. A click copies a candidate's Arg into a slot or takes it out
 * again, and UpdateCost then compares the summed levels with the limit and locks or frees the
 * start button. Starting stores the chosen ids in Game::Manager, loads their traces and only then
 * launches the mission. Slots and candidates are separate cells, matched by IsSameUser, so both
 * sides must be updated together.
 */
#include "frontend/briefing/briefing_scene.h"

#include <algorithm>
#include <cmath>

#include "ads/button_ads.h"
#include "core/color_palette.h"
#include "core/manager.h"
#include "core/time_scale.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "frontend/common/front_services.h"
#include "frontend/common/front_widgets.h"
#include "mission/game_scene.h"
#include "online/achieve_data.h"
#include "online/analytics.h"
#include "online/ranking.h"
#include "online/remote_config.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "resources/text_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ships/tracer.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"

namespace Scenes::Briefing {

namespace Style = App::UI::Style;
using Engine::RectTransform;
using Engine::Vector2;

namespace {

// The steps are larger than the cell by the gaps between cells: 246 - 236 leaves 10 across and 80
// - 72 leaves 8 down.
constexpr Vector2 kCellSize{236, 72};
constexpr float kCellStepX = 246;
constexpr float kCellStepY = 80;
// The screen's vertical layout: from the top, and the start button's row at the bottom.
constexpr float kTopRowY = 130;
constexpr float kSlotsTop = 160;
// Caps only the height of the slots' viewport; more rows can exist and are reached by scrolling.
constexpr float kMaxSlotRows = 3;
constexpr float kStartButtonY = 62;  // the start button's centre above the bottom

::Ranking* Service() {
  return App::Manager::Instance()->Ranking();
}

// Places `cell` at grid position `index` (two columns) under its root.
void PlaceCell(AllyView* cell, size_t index) {
  // A null cell is skipped here, but Layout has already counted its index, so its grid place stays
  // empty.
  if (!cell) {
    return;
  }
  auto* rect = static_cast<RectTransform*>(cell->GetTransform());
  rect->mAnchorMin = rect->mAnchorMax = {0.5f, 1};
  // Positions are cell centres measured from the root's top middle. Index 3 is the right column of
  // the second row: x = 0.5 * 246 = 123, y = -36 - 1 * 80 = -116.
  rect->mAnchoredPosition = {(index % 2 == 0 ? -0.5f : 0.5f) * kCellStepX,
                             -kCellSize.y * 0.5f - static_cast<float>(index / 2) * kCellStepY};
}

}  // namespace

// ---- cell -----------------------------------------------------------------------

AllyView* AllyView::Create(Engine::Transform* root, bool is_ads) {
  Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
      is_ads ? kAdsAddress : kCellAddress, root, Engine::Vector3::Zero());
  // Null when the template gives no object or the object has no AllyView; callers must check
  // before using the cell.
  return go ? go->GetComponent<AllyView>() : nullptr;
}

// Shows `arg` and keeps a copy, which the cost sum and the chosen ids are later read from. It
// leaves onClick and the mask alone, so a filled slot keeps its slot handler.
void AllyView::Setup(const Arg& arg) {
  mArg = arg;
  Common::ShowPilot({arg.mIconIndex, arg.mName, arg.mGoodNum, arg.mDefeatNum, arg.mTimeSec},
                    mIconImage.Get(), mNameText.Get(), mGoodText.Get(), mDefeatText.Get(),
                    mTimeText.Get());
  if (mLevelText) {
    mLevelText->Setup("Lv.{0}", {std::to_string(arg.mLevel)});
  }
  // Empty slots and the ad cell have no figures to show, so the whole detail group is hidden for
  // them.
  if (mDetailActive) {
    mDetailActive->SetActive(arg.mType == Type::Valid);
  }
  if (mButton) {
    // The button is given the onClick member to forward to, not its present value, since callers
    // assign onClick after Setup.
    mButton->Setup(Common::Forward(this, &AllyView::onClick));
  }
}

// The mask object's active state is the only record that a candidate is chosen; there is no
// separate flag to keep in step with it.
bool AllyView::IsMasked() const {
  return mMaskActive && mMaskActive->ActiveSelf();
}

void AllyView::SetMask(bool on) {
  if (mMaskActive) {
    mMaskActive->SetActive(on);
  }
}

// ---- view -----------------------------------------------------------------------

void View::Setup(const Arg& arg) {
  mArg = arg;
  if (mStartButton) {
    mStartButton->Setup(Common::Forward(this, &View::onClickStart), "#briefing_start");
  }
  // Works on a copy, so setting the level does not alter the shared player data. This must come
  // before AddAdsButton and UpdateCost, which both read the value.
  mCostParam = Game::PlayerData::PlayerDatas().mCostLimit;
  mCostParam.SetLevel(arg.mCostLv);
  for (int i = 0; i < arg.mSelectableNum; ++i) {
    // A cell that could not be created still adds a null entry, which is why the loops over the
    // slots test each one.
    mSelectedAllyViews.emplace_back(CreateEmptyCell(nullptr));
  }
  if (arg.mIsAdsButton) {
    AddAdsButton();
  }
  Layout();
  UpdateCost();
}

// Adds one cell per candidate and ends the loading state. It appends to the list without clearing
// it, so a second call would list the candidates again.
void View::SetupAlly(const std::vector<AllyView::Arg>& cell_args) {
  for (const AllyView::Arg& arg : cell_args) {
    AllyView* cell = AllyView::Create(mSelectableAllysRoot.Get(), false);
    if (!cell) {
      continue;
    }
    cell->Setup(arg);
    Engine::Ref<View> self(this);
    Engine::Ref<AllyView> ref(cell);
    // The handler holds Refs to the view and the cell and tests both, so a click after either is
    // gone does nothing.
    cell->onClick = [self, ref] {
      if (self && ref) {
        self->OnClickCandidate(*ref);
      }
    };
    mSelectableAllyViews.emplace_back(cell);
  }
  // Must run before the hint below, because Layout is what points the first tutorial arrow at the
  // first candidate.
  Layout();
  mIsLoaded = true;
  if (mNoCandidates) {
    mNoCandidates->SetActive(mSelectableAllyViews.empty());
  }
  if (!mSelectableAllyViews.empty()) {
    mHintBalloon = Common::TalkOperator(
        "briefing_ally", mTutorialRoots.empty() ? nullptr : mTutorialRoots[0].Get(),
        mTutorialArrowRoots.empty() ? nullptr : mTutorialArrowRoots[0].Get());
  }
  if (mLoadingDataActive) {
    mLoadingDataActive->SetActive(false);
  }
}

// Toggles a candidate. A masked one is taken out of its slot; an unmasked one goes into the first
// empty slot, or stays unchosen if there is none. The cost is not a condition here: a pick may
// exceed the limit, and UpdateCost then locks the start button.
void View::OnClickCandidate(AllyView& cell) {
  if (cell.IsMasked()) {
    for (const auto& slot : mSelectedAllyViews) {
      if (slot && slot->IsSameUser(cell)) {
        cell.SetMask(false);
        // Resets the slot in place rather than removing it, so the number of slots and their
        // positions stay the same.
        CreateEmptyCell(slot.Get());
        break;
      }
    }
    UpdateCost();
    return;
  }
  auto empty_slot = [this]() -> AllyView* {
    for (const auto& slot : mSelectedAllyViews) {
      if (slot && slot->IsEmpty()) {
        return slot.Get();
      }
    }
    return nullptr;
  };
  if (AllyView* slot = empty_slot()) {
    cell.SetMask(true);
    slot->Setup(cell.ArgValue());
  }
  // Searched again after the fill, so this holds both when the pick took the last slot and when it
  // found no room. With three slots, the third pick already brings up the ad hint.
  if (!empty_slot() && mAdsView) {
    // Up at the ad slot from the candidates' label row: the slot above it holds its figures
    // along its lower edge; right of the middle, clear of the label's text.
    if (mHintBalloon && mHintBalloon->IsBusy()) {
      mHintBalloon->Release().Forget();  // the hint on what the player just did comes first
    }
    // Raised before UpdateCost, which leaves a busy balloon alone, so the ad hint is not replaced
    // by the cost hint when the same pick also exceeds the limit.
    mHintBalloon = Common::TalkOperator(
        "briefing_ads", mTutorialRoots.size() > 2 ? mTutorialRoots[2].Get() : nullptr,
        Common::ArrowPointBelow(mAdsView->mButton ? mAdsView->mButton->GetTransform() : nullptr,
                                kCellSize.x / 3),
        true);
  }
  UpdateCost();
}

// The counterpart of OnClickCandidate: clicking a filled slot unmasks its candidate and empties
// the slot.
void View::OnClickSlot(AllyView& slot) {
  if (slot.IsEmpty()) {
    return;
  }
  // The search has to come before CreateEmptyCell, which overwrites the slot's Arg and with it the
  // user to compare.
  for (const auto& cell : mSelectableAllyViews) {
    if (cell && cell->IsSameUser(slot)) {
      cell->SetMask(false);
      break;
    }
  }
  CreateEmptyCell(&slot);
  UpdateCost();
}

// With null it creates a new slot cell under the slots' root; with a cell it empties that one.
// Either way the click handler is bound to OnClickSlot. A new cell is not added to
// mSelectedAllyViews; that is left to the caller.
AllyView* View::CreateEmptyCell(AllyView* cell) {
  if (!cell) {
    cell = AllyView::Create(mSelectedAllysRoot.Get(), false);
    if (!cell) {
      return nullptr;
    }
  }
  AllyView::Arg empty;
  cell->Setup(empty);
  Engine::Ref<View> self(this);
  Engine::Ref<AllyView> ref(cell);
  cell->onClick = [self, ref] {
    if (self && ref) {
      self->OnClickSlot(*ref);
    }
  };
  return cell;
}

// Half the base limit, rounded down: a value of 25 gives 12. Cost already gained from ads is left
// out, so every ad adds the same amount.
int View::ExtraPerAd() {
  return static_cast<int>(mCostParam.Value()) / 2;
}

// Adds the cell that offers another slot and more cost. Its handler replaces it with a new one, so
// the offer can be taken repeatedly. From 3 slots and a base limit of 20, one use gives 4 slots
// and a limit of 30.
void View::AddAdsButton() {
  const int extra = ExtraPerAd();
  AllyView* ads = AllyView::Create(mSelectedAllysRoot.Get(), true);
  if (!ads) {
    return;
  }
  AllyView::Arg arg;
  arg.mType = AllyView::Type::Ads;
  auto* text = App::Manager::Instance()->Text();
  arg.mName = text ? text->Get("briefing_ads", {std::to_string(extra)}) : "";
  ads->Setup(arg);
  mAdsView = ads;
  Engine::Ref<View> self(this);
  // `extra` is captured by value, so the player gets exactly the amount written on the button.
  ads->onClick = [self, extra] {
    if (!self) {
      return;
    }
    if (self->mAdsView) {
      Engine::Destroy(self->mAdsView->GetGameObject());
      // Cleared before AddAdsButton, which returns early if no new cell can be made; mAdsView
      // would otherwise still refer to the destroyed one.
      self->mAdsView = nullptr;
    }
    self->mSelectedAllyViews.emplace_back(self->CreateEmptyCell(nullptr));
    self->AddAdsButton();
    self->mExtraCost += extra;
    // The new slot takes the ad cell's old place in the grid and the new ad cell moves one
    // further, which may add a row and push the candidates down.
    self->Layout();
    self->UpdateCost();
  };
}

int View::CostSum() const {
  int sum = 0;
  for (const auto& slot : mSelectedAllyViews) {
    if (slot) {
      // Empty slots are summed as well, so the default Arg's mLevel has to be zero for them to
      // cost nothing.
      sum += slot->ArgValue().mLevel;
    }
  }
  return sum;
}

// A debug value of 1 or more replaces the whole limit, including what ads have added; otherwise it
// is the base value plus the ad extras.
int View::CostLimit() const {
  const int debug = App::Command::GetInt(Scene::kCmdCostLimit);
  if (debug >= 1) {
    return debug;
  }
  return mExtraCost + static_cast<int>(mCostParam.Value());
}

// Brings the cost display, the start button and the alert in line with the slots. It must be
// called after each change to the slots or to mExtraCost, as nothing else updates them. A sum
// equal to the limit is still allowed.
void View::UpdateCost() {
  const int sum = CostSum();
  const int limit = CostLimit();
  const bool over = sum > limit;
  if (mCostCounter) {
    // The counter animates the limit, not the sum: the sum is written into the format and {0} is
    // left for the counter, as in "COST 12/{0}" with 20.
    mCostCounter->SetValue(static_cast<float>(limit), "COST " + std::to_string(sum) + "/{0}");
  }
  if (mCostText) {
    auto* palette = App::Manager::Instance()->ColorPalette();
    const std::optional<Engine::Color> color =
        palette ? palette->Get(over ? "alert" : "scroll") : std::nullopt;
    // The Style colours stand in when there is no palette or it lacks the entry.
    mCostText->SetColor(color.value_or(over ? Style::kAlert : Style::kText));
  }
  if (mStartButton) {
    mStartButton->SetInteractable(!over);
  }
  if (mCostAlert) {
    mCostAlert->SetActive(over);
  }
  if (over) {
    if (mStartButton) {
      App::UI::InputLink::SetSelectedButton(mStartButton.Get());
    }
    // Not over a hint still showing (the ad slot's, right after a candidate found no room).
    if (!(mHintBalloon && mHintBalloon->IsBusy())) {
      mHintBalloon = Common::TalkOperator(
          "briefing_cost", mTutorialRoots.size() > 1 ? mTutorialRoots[1].Get() : nullptr,
          mTutorialArrowRoots.size() > 1 ? mTutorialArrowRoots[1].Get() : nullptr);
    }
  }
}

// Returns the chosen allies in slot order with only mId filled in; their traces are loaded by id
// when the sortie starts.
std::vector<Game::AllyData> View::GetAllyDatas() const {
  std::vector<Game::AllyData> datas;
  for (const auto& slot : mSelectedAllyViews) {
    if (slot && slot->ArgValue().mType == AllyView::Type::Valid) {
      Game::AllyData data;
      data.mId = slot->ArgValue().mId;
      datas.push_back(std::move(data));
    }
  }
  return datas;
}

// Recomputes every position from the current number of cells, so it has to run again whenever a
// slot, the ad cell or a candidate is added.
void View::Layout() {
  size_t index = 0;
  for (const auto& slot : mSelectedAllyViews) {
    PlaceCell(slot.Get(), index++);
  }
  PlaceCell(mAdsView.Get(), index++);
  // Two cells per row, rounded up: 3 slots and the ad cell make (4 + 1) / 2 = 2 rows, 6 slots and
  // the ad cell make 4. The ad cell's place is counted even if the cell is absent.
  const float slot_rows = static_cast<float>((index + 1) / 2);
  index = 0;
  for (const auto& cell : mSelectableAllyViews) {
    PlaceCell(cell.Get(), index++);
  }
  const float candidate_rows = static_cast<float>((index + 1) / 2);

  // Top to bottom: the slots (at most kMaxSlotRows rows shown), the candidates' label, the
  // candidates down to the start button.
  const float slots_height =
      std::min(slot_rows, kMaxSlotRows) * kCellStepY - (kCellStepY - kCellSize.y);
  // With two slot rows slots_height is 2 * 80 - 8 = 152, so the label starts at 160 + 152 + 10 =
  // 322 and the list at 354. From three rows on they stay at 402 and 434.
  const float label_top = kSlotsTop + slots_height + 10;
  const float list_top = label_top + 32;
  const float list_bottom = kStartButtonY + 48;  // above the bottom
  // Converts a distance from the top into a centre position, for rects anchored to the top edge.
  // The label at 322 with height 26 gets y = -322 - 13 = -335.
  auto place = [](Engine::Transform* t, float top, float height) {
    if (auto* rect = dynamic_cast<RectTransform*>(t)) {
      rect->mAnchoredPosition.y = -top - height * 0.5f;
      rect->mSizeDelta.y = height;
    }
  };
  place(mSlotsViewport.Get(), kSlotsTop, slots_height);
  place(mCandidatesLabel.Get(), label_top, 26);
  // The list stretches from below its label down to the start button's row.
  if (auto* list =
          mScrollRect ? dynamic_cast<RectTransform*>(mScrollRect->mViewport.Get()) : nullptr) {
    list->mAnchorMin.y = 0;
    list->mAnchorMax.y = 1;
    // With the anchors at both edges, the size is what is taken off the parent's height and the
    // position shifts the centre. For a top of 354 and a bottom of 110 that is -464 and (110 -
    // 354) / 2 = -122.
    list->mSizeDelta.y = -(list_top + list_bottom);
    list->mAnchoredPosition.y = (list_bottom - list_top) * 0.5f;
  }
  if (auto* content = dynamic_cast<RectTransform*>(mSelectedAllysRoot.Get())) {
    // Uses the uncapped row count, so rows beyond the visible three can be scrolled to.
    content->mSizeDelta.y = slot_rows * kCellStepY;
  }
  if (auto* content = dynamic_cast<RectTransform*>(mSelectableAllysRoot.Get())) {
    content->mSizeDelta.y = candidate_rows * kCellStepY;
  }
  if (!mTutorialRoots.empty()) {
    place(mTutorialRoots[0].Get(), kSlotsTop + slots_height * 0.5f, 0);
  }
  if (!mTutorialArrowRoots.empty() && !mSelectableAllyViews.empty() && mSelectableAllyViews[0]) {
    // Right of the middle, clear of the list's label.
    mTutorialArrowRoots[0] =
        Common::ArrowPointAbove(mSelectableAllyViews[0]->GetTransform(), kCellSize.x / 3);
  }
}

void View::StartControl() {
  App::UI::InputLink::SetEnableSelect(true);
}

void View::StopControl() {
  App::UI::InputLink::SetEnableSelect(false);
}

// ---- scene ----------------------------------------------------------------------

std::vector<AllyView::Arg> Scene::CandidatesOf(const std::vector<Game::AllyRecord>& records) {
  // Turns ranking records into candidate cells. A record with an empty trace is dropped unless it
  // is marked as left out, in which case the trace can still be loaded later.
  std::vector<AllyView::Arg> cells;
  for (const Game::AllyRecord& record : records) {
    if (record.trace.empty() && !record.trace_left_out) {
      continue;
    }
    // A listed record's trace is read once it is picked; the listing gives its length.
    float seconds = record.trace_time;
    if (!record.trace_left_out) {
      try {
        Game::Tracer tracer;
        tracer.Deserialize(record.trace);
        seconds = tracer.TotalTime();
      } catch (const std::exception& e) {
        // One unreadable trace costs only its own candidate; the remaining records are still
        // listed.
        Engine::Log::Warning("briefing: the trace of " + record.id + " is left out: " + e.what());
        continue;
      }
    }
    AllyView::Arg arg;
    arg.mType = AllyView::Type::Valid;
    arg.mId = record.id;
    arg.mIconIndex = record.player_id;
    arg.mName = record.name;
    // The ally's cost is the sum of its four levels: 3, 2, 1 and 4 give 10. The same number is
    // shown as "Lv." and counted by CostSum.
    arg.mLevel = record.cost_lv + record.vulcan_lv + record.homing_lv + record.shield_lv;
    arg.mGoodNum = record.good;
    arg.mDefeatNum = record.defeat;
    // Tested first because converting a NaN or infinite float to int is undefined. Fractions are
    // cut off, so 83.9 becomes 83.
    arg.mTimeSec = std::isfinite(seconds) && seconds > 0 ? static_cast<int>(seconds) : 0;
    cells.push_back(std::move(arg));
  }
  return cells;
}

// The view is created first because the back button is placed under it, or under the scene itself
// if there is no view.
void Scene::OnCreate() {
  CreateView();
  mBackButton = App::UI::BackButton::Create(mView ? mView->GetTransform() : GetTransform());
  App::Command::AddCmd(kCmdCostLimit, {}, 0, false, "#debug_help_costlimit");
  App::Command::AddCmd(kCmdSelectableAllyNum, {}, 0, false, "#debug_help_selectableallynum");
}

Engine::Routine Scene::OnResume() {
  if (mHasArg) {
    co_return;  // back from a dialog: the choice stays
  }
  mHasArg = true;
  mArg = View::Arg{};
  mArg.mIsAdsButton = true;
  if (auto* user = App::Manager::Instance()->User()) {
    mArg.mCostLv = user->Area()
                       .CurrentPlayer()
                       .status_levels[static_cast<int>(Game::PlayerData::StatusType::Cost)];
  }
  // A positive debug value sets the number of slots; otherwise there are three.
  const int slots = App::Command::GetInt(kCmdSelectableAllyNum);
  mArg.mSelectableNum = slots > 0 ? slots : 3;
  if (mView) {
    mView->Setup(mArg);
  }
  // Not awaited, so the screen is usable while the ranking is still busy. The slots are already
  // set up when the candidates arrive, and the token ends the task with the scene's object.
  OnReceivedRanking().WithToken(GetGameObject()->DestroyToken()).Forget();
  Analytics::SetEvent("game_briefing_start");
}

Engine::Task<> Scene::OnReceivedRanking() {
  if (::Ranking* ranking = Service()) {
    Engine::Task<> wait = ranking->WaitBusy();
    co_await std::move(wait);
  }
  // Checked only after the wait, since the screen may have been hidden or have lost its view in
  // the meantime.
  if (!GetGameObject()->ActiveInHierarchy() || !mView) {
    co_return;
  }
  // The slot count is passed on as an unsigned size, so it is held at zero or above; a negative
  // one would turn into a huge number.
  mView->SetupAlly(
      CandidatesOf(Common::AllyCandidates(static_cast<size_t>(std::max(mArg.mSelectableNum, 0)))));
}

// Binds the start handler that StopControl removes, so the two must be called in pairs. It also
// runs again when loading the traces fails.
void Scene::StartControl() {
  if (auto* scale = App::Manager::Instance()->TimeScale()) {
    scale->Clear();
  }
  if (mView) {
    mView->StartControl();
    mView->onClickStart = Common::Forward(this, &Scene::OnClickStart);
    // A start button locked by the cost is not selected here.
    if (mView->mStartButton && mView->mStartButton->IsInteractable()) {
      App::UI::InputLink::SetSelectedButton(mView->mStartButton.Get());
    }
  }
  Common::StartBackButton(mBackButton.Get(), this);
}

void Scene::StopControl() {
  if (mView) {
    mView->onClickStart = {};
    mView->StopControl();
  }
  if (mBackButton) {
    mBackButton->StopControl();
  }
}

void Scene::OnClickStart() {
  Game::Manager* manager = Game::Manager::Instance();
  if (!manager || !mView) {
    return;
  }
  // Replaces any earlier choice. The loading and launch steps take the allies from here, not from
  // the view.
  manager->AllyDatas = mView->GetAllyDatas();
  if (!manager->AllyDatas.empty()) {
    StartSortie();
    return;
  }
  Engine::Ref<Scene> self(this);
  // Going without allies is allowed but has to be confirmed; only the answer with index 0 starts.
  // The scene may be gone by then, so the callback tests its Ref.
  App::Scene::CommonDialog::Scene::Open(
      "#briefing_no_ally_desc",
      [self](int index) {
        if (self && index == 0) {
          self->StartSortie();
        }
      },
      "#briefing_no_ally_title", App::Scene::CommonDialog::Scene::ButtonType::YesNoButton(),
      App::Scene::CommonDialog::Scene::kDefaultPrefab, false);
}

void Scene::StartSortie() {
  // Controls go off before the loading starts, so a second press cannot begin another sortie
  // during the wait.
  StopControl();
  LoadAlliesAndStart().WithToken(GetGameObject()->DestroyToken()).Forget();
}

// Loads the chosen allies' traces and launches only if that succeeds. Without a ranking or game
// manager the loading is skipped; with no allies chosen it is given an empty list.
Engine::Task<> Scene::LoadAlliesAndStart() {
  ::Ranking* ranking = Service();
  Game::Manager* manager = Game::Manager::Instance();
  if (ranking && manager) {
    std::vector<std::string> ids;
    for (const Game::AllyData& ally : manager->AllyDatas) {
      ids.push_back(ally.mId);
    }
    ranking->ShowLoading(true, false);
    Engine::Task<bool> load = ranking->LoadTraces(std::move(ids));
    const bool loaded = co_await std::move(load);
    // Hidden before the result is looked at, so the indicator goes away on failure too.
    ranking->ShowLoading(false, false);
    if (!loaded) {
      // The choice stays; the player may start again or pick other allies once the error
      // dialog (which holds the controls while it is open) has closed.
      StartControl();
      ranking->ShowErrorDialog();
      co_return;
    }
  }
  Launch();
}

// Records the sortie (good marks, achievement, play count, start lock, analytics) and then changes
// to the mission. Without a game manager none of this happens.
void Scene::Launch() {
  auto* hub = App::Manager::Instance();
  Game::Manager* manager = Game::Manager::Instance();
  if (!manager) {
    return;
  }
  // Only the first mission has levels to choose.
  manager->Stats().SetStageId(1);
  const int n = static_cast<int>(manager->AllyDatas.size());
  if (::Ranking* ranking = Service()) {
    for (const Game::AllyData& ally : manager->AllyDatas) {
      const auto& records = ranking->Datas();
      const bool present = std::any_of(records.begin(), records.end(),
                                       [&ally](const RankingData& r) { return r.id == ally.mId; });
      // An ally gets a good mark only if the ranking still lists its id. The sending is not
      // awaited, so it does not delay the start.
      if (present) {
        ranking->SendGood(ally.mId).Forget();
      }
    }
  }
  // Counts exactly n allies, not up to n: three allies add to "select_ally3" only. Ads can raise
  // the number above four, and then nothing is added, as with none.
  if (n >= 1 && n <= 4) {
    App::Scene::Achieve::AchieveData::Add("select_ally" + std::to_string(n), 1);
  }
  App::User* user = hub->User();
  if (user) {
    user->SetPlayCount(user->PlayCount() + 1);
    user->Save();
  }
  if (auto* save = hub->Save(); save && user) {
    // The lock is stored as the moment it ends, not as a duration: a clock of 1000 and an interval
    // of 300 store 1300. The key includes the player index, so each player has a separate lock.
    const double free_at = static_cast<double>(App::UI::ButtonAds::ClockNow()) +
                           App::DebugUI::RemoteConfig::GetInt("ads_time_player");
    save->Set(kStartLockKey + std::to_string(user->Area().selected_player_index),
              static_cast<float>(free_at));
  }
  Analytics::SetEvent("game_briefing_end_" + std::to_string(n));
  hub->Scene()->Change<Game::Scene>(App::Scene::Layer::Scenes);
}

// ---- templates ------------------------------------------------------------------

namespace {

// `x` is the figure's left edge, while the label is placed by its centre: 66 with width 44 gives
// 88. This lets the columns be listed by where they begin.
App::UI::TextBase* AddFigure(RectTransform* parent, const char* name, float x, float width,
                             Engine::TextAnchor anchor, Engine::Color color,
                             const std::string& text = "") {
  return Common::AddLabel(parent, name, {0, 0}, {x + width * 0.5f, 16}, {width, 22},
                          {14, color, anchor}, text);
}

// The cell's look: a button card with the ship badge, the name and below it the figures
// (level, good marks, kills, flight time) in columns that hold three digits each.
AllyView* BuildCellBody(RectTransform* rect, AllyView* cell) {
  cell->mIconImage = Common::AddCardIcon(rect, 56, 34);
  cell->mNameText =
      Style::AddText(Style::AddRect("Name", rect, {0, 1}, {1, 1}, {32, -18}, {-80, 26}),
                     {17, Style::kText, Engine::TextAnchor::MiddleLeft, true});
  Common::ShrinkToFit(cell->mNameText.Get());
  auto* detail = Style::AddStretched("Detail", rect);
  cell->mDetailActive = detail->GetGameObject();
  const auto left = Engine::TextAnchor::MiddleLeft;
  cell->mLevelText = AddFigure(detail, "Level", 66, 44, left, Style::kAccent);
  AddFigure(detail, "GoodIcon", 112, 10, left, Style::kGood, "G");
  cell->mGoodText = AddFigure(detail, "Good", 123, 26, left, Style::kGood);
  AddFigure(detail, "DefeatIcon", 151, 10, left, Style::kTextSub, "K");
  cell->mDefeatText = AddFigure(detail, "Defeat", 162, 26, left, Style::kTextSub);
  cell->mTimeText =
      AddFigure(detail, "Time", 188, 44, Engine::TextAnchor::MiddleRight, Style::kTextSub);
  auto* mask = Style::AddStretched("Mask", rect);
  Style::AddRounded(mask, Style::kPanelDeep.WithAlpha(0.7f), 12);
  if (auto* image = mask->GetGameObject()->GetComponent<Engine::Image>()) {
    // The mask covers the whole button, so it must not take the taps; otherwise a chosen candidate
    // could not be clicked again to release it.
    image->mRaycastTarget = false;
  }
  auto* check = Style::AddRect("Check", mask, {1, 0.5f}, {1, 0.5f}, {-36, 0}, {60, 26});
  Style::AddRounded(check, Style::kAccent, 6);
  Style::AddText(Style::AddStretched("Text", check),
                 {14, Style::kPanelDeep, Engine::TextAnchor::MiddleCenter, true},
                 "#briefing_selected");
  cell->mMaskActive = mask->GetGameObject();
  // Starts hidden, which IsMasked reads as not chosen.
  mask->GetGameObject()->SetActive(false);
  return cell;
}

Engine::GameObject* BuildCell(Engine::Transform* parent) {
  App::UI::ButtonFull* button =
      Style::AddButtonFull("AllyView", parent, {0, 0}, kCellSize, Style::kButtonSecondary, 16);
  if (App::UI::TextBase* caption = button->Text()) {
    // The cell body brings its own name text, so the button's caption is hidden.
    caption->GetGameObject()->SetActive(false);
  }
  auto* rect = static_cast<RectTransform*>(button->GetTransform());
  // Cell and button share one object, so Create finds the AllyView directly on the instance. Slots
  // and candidates both use this template and differ only in the onClick they are given.
  auto* cell = rect->GetGameObject()->AddComponent<AllyView>();
  cell->mButton = button;
  BuildCellBody(rect, cell);
  return rect->GetGameObject();
}

Engine::GameObject* BuildAdsCell(Engine::Transform* parent) {
  Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
      App::UI::ButtonAds::kAddress, parent, Engine::Vector3::Zero());
  auto* button = go ? go->GetComponent<App::UI::ButtonAds>() : nullptr;
  if (!button) {
    // Returned without an AllyView, so Create yields null and AddAdsButton adds no offer.
    return go;
  }
  auto* rect = static_cast<RectTransform*>(go->GetTransform());
  rect->mSizeDelta = kCellSize;
  button->mSaveKey = "briefing_ads";
  button->mIsFree = false;
  button->mIntervalTimeByRemoteConfig = "ads_time_briefing";
  // Level, detail and mask are left unset for this cell; AllyView tests each of them before use.
  auto* cell = go->AddComponent<AllyView>();
  cell->mButton = button;
  // The offer text is the cell's name, on one line left of the ad badge.
  if (App::UI::TextBase* caption = button->Text()) {
    cell->mNameText = caption;
    auto* caption_rect = static_cast<RectTransform*>(caption->GetTransform());
    caption_rect->mSizeDelta = {-60, -8};
    caption_rect->mAnchoredPosition = {-22, 0};
    if (Engine::Text* text = caption->mText.Get()) {
      text->mResizeTextMaxSize = 18;
    }
  }
  return go;
}

// Builds the widgets and fills in the view's references. The slots, the candidates' label and the
// lists get only provisional positions and heights here, which Layout sets later.
Engine::GameObject* BuildView(Engine::Transform* parent) {
  RectTransform* root = Common::AddScreenRoot("Briefing", parent, Style::kPanelDeep);
  auto* view = root->GetGameObject()->AddComponent<View>();
  Common::AddHeading(root, "#briefing_title");

  // The slots' label and the cost share the row under the back button.
  Style::AddText(Style::AddRect("SelectedLabel", root, {0, 1}, {0, 1}, {130, -kTopRowY}, {210, 30}),
                 {20, Style::kAccent, Engine::TextAnchor::MiddleLeft, true}, "#briefing_selected");
  auto* cost = Style::AddRect("Cost", root, {1, 1}, {1, 1}, {-160, -kTopRowY}, {260, 44});
  Style::AddBox(cost, Style::kPanel, Style::kAccentDim, 10, 2);
  auto* alert = Style::AddStretched("Alert", cost);
  Style::AddBox(alert, Style::kAlert.WithAlpha(0.25f), Style::kAlert, 10, 2);
  view->mCostAlert = alert->GetGameObject();
  alert->GetGameObject()->SetActive(false);
  auto* cost_text_rect = Style::AddStretched("Text", cost);
  view->mCostText =
      Style::AddText(cost_text_rect, {24, Style::kText, Engine::TextAnchor::MiddleCenter, true});
  Common::ShrinkToFit(view->mCostText.Get(), 14);
  auto* counter = cost_text_rect->GetGameObject()->AddComponent<App::UI::TextCountup>();
  // The counter writes to the same text that UpdateCost colours, so number and colour always
  // belong to one label.
  counter->mText = view->mCostText;
  counter->mTime = 0.3f;
  view->mCostCounter = counter;

  // The slots scroll once the ads have added more rows than the area shows.
  Engine::ScrollRect* slots = Style::AddVerticalList(root, {0, 0}, {500, 0});
  view->mSelectedAllysRoot = slots->mContent;
  view->mSlotsViewport = slots->mViewport;

  auto* candidates_label =
      Style::AddRect("CandidatesLabel", root, {0, 1}, {1, 1}, {0, 0}, {-60, 26});
  view->mCandidatesLabel = candidates_label;
  Style::AddText(candidates_label, {20, Style::kAccent, Engine::TextAnchor::MiddleLeft, true},
                 "#briefing_candidates");
  Engine::ScrollRect* scroll = Style::AddVerticalList(root, {0, 0}, {500, 0});
  view->mSelectableAllysRoot = scroll->mContent;
  view->mScrollRect = scroll;
  auto* viewport = scroll->mViewport.Get();

  // Both messages hang on the viewport rather than the content, whose height Layout sets to zero
  // when there are no candidates.
  auto* loading = Style::AddStretched("Loading", viewport);
  Style::AddText(loading, {22, Style::kTextSub}, "#common_loading_data");
  view->mLoadingDataActive = loading->GetGameObject();
  auto* none = Style::AddStretched("NoCandidates", viewport);
  Style::AddText(none, {20, Style::kTextSub}, "#briefing_no_candidates");
  view->mNoCandidates = none->GetGameObject();
  // Hidden until SetupAlly knows the list is empty, so it does not show together with the loading
  // message.
  none->GetGameObject()->SetActive(false);

  view->mStartButton =
      Style::AddButtonFull("Start", root, {0, 0}, {300, 80}, Style::kButtonPrimary, 30);
  auto* start = static_cast<RectTransform*>(view->mStartButton->GetTransform());
  start->mAnchorMin = start->mAnchorMax = {0.5f, 0};
  start->mAnchoredPosition = {0, kStartButtonY};

  // The first hint goes over the slots (empty while it shows), the cost and ad hints over the
  // start button (locked while the cost is over, and a tap only closes the balloon).
  view->mTutorialRoots.emplace_back(Common::AddHintRoot(root, "Tutorial0", {0.5f, 1}, {0, 0}));
  // The order matters, as hints look up their root by index: 0 for the first pick, 1 for the cost,
  // 2 for the ad.
  for (const char* name : {"Tutorial1", "Tutorial2"}) {
    view->mTutorialRoots.emplace_back(
        Common::AddHintRoot(root, name, {0.5f, 0}, {0, kStartButtonY}));
  }
  // The empty entry also keeps the cost arrow at index 1, where UpdateCost looks for it.
  view->mTutorialArrowRoots.emplace_back(nullptr);  // above the first candidate, once listed
  view->mTutorialArrowRoots.emplace_back(Common::ArrowPointAbove(cost));
  return root->GetGameObject();
}

}  // namespace

// Has to run before the screen is opened: AllyView::Create instantiates its cells by the addresses
// registered here.
void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate(View::kAddress, BuildView);
  store.RegisterTemplate(AllyView::kCellAddress, BuildCell);
  store.RegisterTemplate(AllyView::kAdsAddress, BuildAdsCell);
}

}  // namespace Scenes::Briefing
