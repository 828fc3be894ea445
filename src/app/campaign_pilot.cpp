/*
 * Each update sends at most one injected tap or key press to the screen on top, so the menus are
 * driven by the same input events as a player's. Update first releases the press of the frame
 * before, then waits out scene changes and a settle count, and only then lets Act pick a handler
 * by the screen's type name. On the sortie screen it adds an autopilot and a summary, which
 * AfterFrame samples until the sortie is over. The JSON line waits for the next mission select or
 * player select screen, and the run quits there after the last sortie. Start installs a clock for
 * the button locks that continues from the save.
 */
#include "app/campaign_pilot.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "ads/button_ads.h"
#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/game_object.h"
#include "engine/core/json_record.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input_events.h"
#include "engine/math/random.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/ui_system.h"
#include "frontend/briefing/briefing_scene.h"
#include "frontend/debriefing/debriefing_scene.h"
#include "frontend/mission_select/mission_select_scene.h"
#include "frontend/player_select/player_select_scene.h"
#include "frontend/title/title_scene.h"
#include "mission/autopilot.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "mission/sortie_summary.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ui/button.h"

namespace App {

namespace {

// Null while the hub, its scene manager or a scene on the Scenes layer is missing, as during
// start-up, so callers have to check.
Scene::Base::Scene* TopScene() {
  auto* scenes = Manager::Instance() ? Manager::Instance()->Scene() : nullptr;
  return scenes ? scenes->GetCurrentScene(Scene::Layer::Scenes) : nullptr;
}

// Null both when there is no scene and when the scene is of another type, so a handler needs just
// one check.
template <class T>
T* TopAs() {
  return dynamic_cast<T*>(TopScene());
}

// Gives an empty rectangle for null or for a transform that is not a RectTransform. Tap refuses
// such a button, while ActOnBriefing takes an empty list area as no limit.
Engine::Rect ScreenRectOf(const Engine::Transform* t) {
  const auto* rect = dynamic_cast<const Engine::RectTransform*>(t);
  return rect ? Engine::UiSystem::ScreenRect(*rect) : Engine::Rect{};
}

}  // namespace

CampaignPilot::CampaignPilot(int sorties, uint32_t seed)
    : mSorties(std::max(sorties, 1)), mSeed(seed) {}

// The installed clock calls into this pilot, so it is taken out together with it.
CampaignPilot::~CampaignPilot() {
  UI::ButtonAds::SetClock({});
}

void CampaignPilot::Start() {
  auto* save = Manager::Instance() ? Manager::Instance()->Save() : nullptr;
  // A missing save or a negative stored value starts the clock at 0.
  mClockBase = std::max(save ? save->GetInt(kClockKey, 0) : 0, 0);
  // The lambda can be called after the pilot is gone; the reference then tests false and the wall
  // clock answers instead.
  Engine::Ref<CampaignPilot> self(this);
  UI::ButtonAds::SetClock(
      [self] { return self ? self->Clock() : Util::GetTotalSecondsFrom2024(); });
}

// Whole seconds, rounded down, and unaffected by the time scale: a base of 100 and 12.9 unscaled
// seconds give 112.
int32_t CampaignPilot::Clock() const {
  return mClockBase + static_cast<int32_t>(Engine::Time::unscaledTime());
}

// Sampling stops once EndSortie sets mSortieOver, but the summary object stays alive because
// PrintLine still reads it.
void CampaignPilot::AfterFrame() {
  if (mSummary && !mSortieOver) {
    mSummary->AfterFrame();
    if (mSummary->IsOver()) {
      EndSortie();
    }
  }
}

// Restarts the countdown in Update, so the clock is stored every 60 updates and once more with
// each printed line.
void CampaignPilot::SaveClock() {
  mClockSaveWait = 60;
  if (auto* save = Manager::Instance()->Save()) {
    save->Set(kClockKey, static_cast<int>(Clock()));
  }
}

void CampaignPilot::Update() {
  // The countdown starts at 0, so the first update already stores the clock.
  if (--mClockSaveWait <= 0) {
    SaveClock();
  }
  // A tap and a back press each last one frame.
  if (mPointerDown) {
    Engine::InputEvents::InjectMouseButton(Engine::MouseButton::Left, false, mPointer);
    mPointerDown = false;
    // Nothing else happens in a release frame: a new press can come on the next update at the
    // earliest, and the settle count stands still.
    return;
  }
  if (mBackDown) {
    Engine::InputEvents::InjectKey(Engine::Key::Escape, false);
    mBackDown = false;
    return;
  }
  auto* scenes = Manager::Instance()->Scene();
  Scene::Base::Scene* top = TopScene();
  if (!top) {
    return;
  }
  const std::string screen = top->TypeName();
  // A screen counts as visited once the change to it has finished.
  if (screen != mLastScreen && !scenes->IsBusy()) {
    mLastScreen = screen;
    mScreens.push_back(screen);
    mSettle = kSettleFrames;
    mDebriefingWait = kDebriefingFrames;
  }
  if (screen == ::Game::Scene::kTypeName) {
    ActOnSortie();  // the flight starts at once, whatever the fades do
  }
  // The settle count is tested last, so it runs down only while no change or back press is
  // pending. Set to 12, it lets Act through on the twelfth such update.
  if (scenes->IsBusy() || scenes->IsBackPending() || --mSettle > 0) {
    return;
  }
  Act(screen);
}

void CampaignPilot::Act(const std::string& screen) {
  // Printing here rather than at the sortie's end lets the line include the debriefing's final
  // score and the screens passed on the way.
  if (mSortieOver && (screen == Scenes::MissionSelect::Scene::kTypeName ||
                      screen == Scenes::PlayerSelect::Scene::kTypeName)) {
    PrintLine();
    // PrintLine has already counted this sortie: with two asked for, the second line makes mFlown
    // 2 and the run quits.
    if (mFlown >= mSorties) {
      Engine::Application::Quit();
      return;
    }
  }
  if (screen == Scenes::Title::Scene::kTypeName) {
    ActOnTitle();
  } else if (screen == Scenes::MissionSelect::Scene::kTypeName) {
    ActOnMissionSelect();
  } else if (screen == Scenes::PlayerSelect::Scene::kTypeName) {
    ActOnPlayerSelect();
  } else if (screen == Scenes::Briefing::Scene::kTypeName) {
    ActOnBriefing();
  } else if (screen == Scene::ScreenName::kDebriefing) {
    ActOnDebriefing();
  } else if (screen == Scene::ScreenName::kRanking) {
    PressBack();  // the list is read; back goes on to the player select
  } else if (screen == ::Game::Scene::kTypeName || screen == Scene::ScreenName::kResult) {
    // The sortie and its fly-by play by themselves.
  } else {
    // A screen with no handler of its own is treated as a dialog, and left with the back key if it
    // has no usable button.
    ActOnDialog();
  }
}

void CampaignPilot::ActOnTitle() {
  auto* title = TopAs<Scenes::Title::Scene>();
  if (title && title->mView) {
    Tap(title->mView->mStartButton.Get());
  }
}

void CampaignPilot::ActOnMissionSelect() {
  auto* scene = TopAs<Scenes::MissionSelect::Scene>();
  Scenes::MissionSelect::View* view = scene ? scene->GetView() : nullptr;
  if (!view || view->mMissionViews.empty() || !view->mMissionViews[0]) {
    return;
  }
  const auto& levels = view->mMissionViews[0]->mLevelViews;
  // Goes from the last level to the first and stops at the first tap accepted. If only the first
  // three of ten buttons are interactable, seven are refused and the third is tapped.
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    if (*it && Tap((*it)->mButton.Get())) {
      return;
    }
  }
}

void CampaignPilot::ActOnPlayerSelect() {
  auto* scene = TopAs<Scenes::PlayerSelect::Scene>();
  Scenes::PlayerSelect::View* view = scene ? scene->GetView() : nullptr;
  auto* user = Manager::Instance()->User();
  if (!view || !user) {
    return;
  }
  const int selected = user->Area().selected_player_index;
  if (selected < 0 || selected >= static_cast<int>(view->mPlayerViews.size())) {
    return;
  }
  Scenes::PlayerSelect::PlayerView* ship = view->mPlayerViews[selected].Get();
  if (!ship) {
    return;
  }
  if (view->IsLvupMode()) {
    // The lowest status first; the first of equals.
    Scenes::PlayerSelect::StatusView* pick = nullptr;
    for (const auto& status : ship->mStatusViews) {
      // The strict comparison keeps the earlier one of equals: levels 3, 2, 2 pick the second
      // status.
      if (status && !status->IsMaxLevel() && (!pick || status->Level() < pick->Level())) {
        pick = status.Get();
      }
    }
    if (pick) {
      Tap(pick->mButton.Get());
    }
    // Returns even if nothing was tapped, so the start button is left alone while level-up mode is
    // on.
    return;
  }
  UI::ButtonAds* lvup = ship->mLvupButton.Get();
  // If the tap is refused, control goes on to the start button. With both buttons locked nothing
  // is pressed, and the next update tries again.
  if (lvup && !ship->IsMaxLevel() && lvup->IsFreeNow() && Tap(lvup)) {
    return;
  }
  UI::ButtonAds* start = ship->mStartButton.Get();
  if (start && start->IsFreeNow()) {
    Tap(start);
  }
}

void CampaignPilot::ActOnBriefing() {
  auto* scene = TopAs<Scenes::Briefing::Scene>();
  Scenes::Briefing::View* view = scene ? scene->GetView() : nullptr;
  if (!view || !view->IsLoaded()) {
    return;
  }
  const bool has_empty_slot =
      std::any_of(view->mSelectedAllyViews.begin(), view->mSelectedAllyViews.end(),
                  [](const auto& slot) { return slot && slot->IsEmpty(); });
  // An ally costs its level: with a limit of 10 and a sum of 7, a level 4 cell is passed over and
  // a level 3 cell still fits.
  const int room = view->CostLimit() - view->CostSum();
  const Engine::Rect visible =
      ScreenRectOf(view->mScrollRect ? view->mScrollRect->GetTransform() : nullptr);
  // Fills one slot per call. The tap restarts the settle count, so the next call reads the slots
  // and the cost sum after the screen has reacted.
  if (has_empty_slot) {
    for (const auto& cell : view->mSelectableAllyViews) {
      if (!cell || cell->IsMasked() || cell->ArgValue().mLevel > room) {
        continue;
      }
      const Engine::Rect at = ScreenRectOf(cell->GetTransform());
      const Engine::Vector2 centre{at.x + at.width * 0.5f, at.y + at.height * 0.5f};
      // The centre is what counts, because that is the point Tap presses.
      if (visible.width > 0 && !visible.Contains(centre)) {
        continue;  // below the visible part of the list
      }
      if (Tap(cell->mButton.Get())) {
        return;
      }
    }
  }
  // The sortie starts in step with the physics clock, whatever the menus took.
  if (Engine::Time::time() - Engine::Time::fixedTime() > kPhysicsPhaseSlack) {
    return;
  }
  if (Tap(view->mStartButton.Get())) {
    // Each sortie draws from a stream of its own, so the time spent in the menus (which waits
    // on the database's worker) does not change what the sortie draws.
    mSortieSeed = mSeed + static_cast<uint32_t>(mFlown) * 7919u;
    // Seeded only once the start tap was accepted. With seed 100 the third sortie (mFlown 2) gets
    // 100 + 2 * 7919 = 15938; a sum past 32 bits wraps around.
    Engine::Random::InitState(mSortieSeed);
  }
}

void CampaignPilot::ActOnSortie() {
  // Called on every update of the sortie. The summary outlives the autopilot until its line is
  // printed, so a finished sortie still on screen does not get a second pilot.
  if (mAutopilot || mSummary) {
    return;
  }
  mAutopilot = Engine::GameObject::Create("Autopilot")->AddComponent<::Game::Autopilot>();
  mSummary = Engine::GameObject::Create("SortieSummary")->AddComponent<::Game::SortieSummary>();
  // This is the campaign's seed; the sortie's own seed is added by PrintLine as sortie_seed.
  mSummary->SetSeed(mSeed);
  mSummary->SetQuitWhenOver(false);
  mSortieOver = false;
}

void CampaignPilot::EndSortie() {
  mSortieOver = true;
  if (mAutopilot) {
    Engine::Destroy(mAutopilot->GetGameObject());
    mAutopilot = nullptr;
  }
  if (::Game::Manager* manager = ::Game::Manager::Instance()) {
    // Stands as the final score unless ActOnDebriefing replaces it.
    mFinalScore = manager->Stats().Score();
  }
}

void CampaignPilot::ActOnDebriefing() {
  // Counts calls, not frames since the screen opened: the settle frames come first. Once it has
  // run out, a refused tap is tried again on the next update.
  if (--mDebriefingWait > 0) {
    return;
  }
  if (::Game::Manager* manager = ::Game::Manager::Instance()) {
    mFinalScore = manager->Stats().Score();  // with the bonuses
  }
  auto* scene = dynamic_cast<Scenes::DeBriefing::Scene*>(TopScene());
  if (scene && scene->GetView()) {
    Tap(scene->GetView()->mNextButton.Get());
  }
}

void CampaignPilot::ActOnDialog() {
  auto* dialog = dynamic_cast<Scene::CommonDialog::SceneBase*>(TopScene());
  auto* view = dialog ? dynamic_cast<Scene::CommonDialog::View*>(dialog->mViewBase) : nullptr;
  // The first button: OK, Yes (start without allies), the name as it stands.
  if (view && !view->mButtons.empty() && Tap(view->mButtons.front().Get())) {
    return;
  }
  PressBack();
}

void CampaignPilot::PrintLine() {
  Engine::Json line = Engine::Json::parse(mSummary ? mSummary->Summary() : "{}", nullptr, false);
  // A summary that does not parse to an object is replaced by an empty one, so the fields below
  // can still be set.
  if (!line.is_object()) {
    line = Engine::Json::object();
  }
  line["sortie"] = mFlown + 1;
  line["sortie_seed"] = mSortieSeed;
  line["final_score"] = mFinalScore;
  if (auto* user = Manager::Instance()->User()) {
    line["ship_levels"] = user->Area().CurrentPlayer().status_levels;
    line["play_count"] = user->PlayCount();
  }
  line["campaign_seconds"] = Clock() - mClockBase;
  line["screens"] = mScreens;
  mScreens.clear();
  // The next line's list begins with the screen this one ended on.
  mScreens.push_back(mLastScreen);
  mLines.push_back(line.dump());
  std::fprintf(stdout, "%s\n", mLines.back().c_str());
  // Flushed at once so that a program reading a pipe gets each line as its sortie ends.
  std::fflush(stdout);
  ++mFlown;
  mSortieOver = false;
  SaveClock();  // a run that quits after this line carries on from here
  if (mSummary) {
    Engine::Destroy(mSummary->GetGameObject());
    // Clearing the reference is what allows ActOnSortie to set up the next sortie.
    mSummary = nullptr;
  }
}

bool CampaignPilot::Tap(UI::ButtonBase* button) {
  if (!button || !button->GetGameObject()->ActiveInHierarchy() || !button->IsInteractable()) {
    return false;
  }
  const Engine::Rect at = ScreenRectOf(button->GetTransform());
  if (at.width <= 0 || at.height <= 0) {
    return false;
  }
  // A button at x 100 with width 80 is pressed at x 140. Update releases at this same stored
  // point.
  mPointer = {at.x + at.width * 0.5f, at.y + at.height * 0.5f};
  Engine::InputEvents::InjectMouseMove(mPointer);
  Engine::InputEvents::InjectMouseButton(Engine::MouseButton::Left, true, mPointer);
  mPointerDown = true;
  mSettle = kSettleFrames;
  return true;
}

// Only the key-down is sent here; Update sends the key-up on its next call.
void CampaignPilot::PressBack() {
  Engine::InputEvents::InjectKey(Engine::Key::Escape, true);
  mBackDown = true;
  mSettle = kSettleFrames;
}

}  // namespace App
