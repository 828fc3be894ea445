/*
 * Shows the missions and their levels, and carries the player's choice on to the player select
 * screen. BuildView makes the widget tree, View::Setup fills it from the user's current area, and
 * StartControl connects the clicks. A click climbs from LevelView through MissionView and View to
 * Scene::OnSelect, with the level number added first and the mission number after it. View::Setup
 * has to run before StartControl, because the starting cursor is found from the interactable flags
 * that Setup leaves on the level buttons.
 */
#include "frontend/mission_select/mission_select_scene.h"

#include <cstdio>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "frontend/common/front_widgets.h"
#include "frontend/player_select/player_select_scene.h"
#include "frontend/ranking/ranking_scene.h"
#include "mission/game_manager.h"
#include "mission/subtitle_text.h"
#include "online/analytics.h"
#include "online/ranking.h"
#include "online/remote_config.h"
#include "persistence/user.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace Scenes::MissionSelect {

namespace Style = App::UI::Style;
using Engine::RectTransform;
using Engine::Vector2;

// ---- level ----------------------------------------------------------------------

std::string LevelView::LevelText(int level) {
  char text[32];
  std::snprintf(text, sizeof text, "LEVEL %02d", level);
  return text;
}

std::string LevelView::ScoreText(int score) {
  char text[32];
  // Eight digits is the minimum width, not a limit: 12345 becomes "00012345", while a nine-digit
  // score is printed in full and still fits the buffer.
  std::snprintf(text, sizeof text, "%08d", score);
  return text;
}

void LevelView::Setup(int level, int score, bool selectable, bool cleared) {
  if (mLevelText) {
    mLevelText->Setup(LevelText(level));
  }
  if (mScoreText) {
    mScoreText->Setup(ScoreText(score));
    // A closed level's cover says so where the score would stand.
    mScoreText->GetGameObject()->SetActive(selectable);
  }
  if (mClearedActive) {
    mClearedActive->SetActive(cleared);
  }
  if (mMaskActive) {
    mMaskActive->SetActive(!selectable);
  }
  if (mButton) {
    // Forward receives the address of the onClick member, not its present value, so the handler
    // can be installed here before MissionView::StartControl assigns onClick.
    mButton->Setup(Common::Forward(this, &LevelView::onClick));
    // HighestOpenLevel reads this flag back from the button, so it also decides where the menu
    // cursor and the hint arrow go.
    mButton->SetInteractable(selectable);
  }
}

// Only the target of the click is emptied. The button keeps the handler from Setup, so a later
// StartControl can connect the level again without refilling it.
void LevelView::StopControl() {
  onClick = {};
}

// ---- mission --------------------------------------------------------------------

void MissionView::StartControl() {
  if (mRankingButton) {
    // The handler captures a copy of the area id instead of this, so it does not depend on the
    // view when it runs.
    const int area = mAreaId;
    mRankingButton->Setup([area] { App::Scene::Ranking::Scene::Open(area, false); },
                          "#ranking_title");
  }
  for (size_t j = 0; j < mLevelViews.size(); ++j) {
    if (LevelView* level = mLevelViews[j].Get()) {
      // Entries count from 0 and level numbers from 1, so entry 0 reports level 1 and entry 9
      // reports level 10.
      const int number = static_cast<int>(j) + 1;
      level->onClick = Common::Forward(this, &MissionView::onClick, number);
    }
  }
}

// The ranking button gets its handler in StartControl rather than in a Setup of the mission, so it
// is stopped here and connected anew by the next StartControl.
void MissionView::StopControl() {
  onClick = {};
  if (mRankingButton) {
    mRankingButton->StopControl();
  }
  for (const auto& level : mLevelViews) {
    if (level) {
      level->StopControl();
    }
  }
}

// ---- view -----------------------------------------------------------------------

void View::Setup() {
  auto* user = App::Manager::Instance()->User();
  if (!user) {
    return;
  }
  App::SaveData::Area& area = user->Area();
  // A panel with no matching stage in the save data is skipped and keeps the look it was built
  // with.
  for (size_t m = 0; m < mMissionViews.size(); ++m) {
    MissionView* mission = mMissionViews[m].Get();
    if (!mission || m >= area.stage.size()) {
      continue;
    }
    // The index m is used on two separate collections, the user's areas for the total and the
    // current area's stages for the rows below, so each needs its own bound check. Missions built
    // without levels have no total text and skip this.
    if (mission->mTotalScore && m < user->Data().areas.size()) {
      mission->mTotalScore->Setup(
          "#briefing_total_score",
          {std::to_string(user->GetArea(static_cast<int>(m)).GetTotalScore())});
    }
    const auto& stage = area.stage[m];
    // The shorter of the two lists sets the end, so surplus level widgets stay untouched and
    // surplus saved levels are ignored.
    for (size_t j = 0; j < mission->mLevelViews.size() && j < stage.levels.size(); ++j) {
      if (LevelView* level = mission->mLevelViews[j].Get()) {
        level->Setup(static_cast<int>(j) + 1, stage.levels[j].score, stage.levels[j].is_enable,
                     stage.levels[j].is_clear);
      }
    }
    if (mission->mMaskActive) {
      mission->mMaskActive->SetActive(!stage.is_enable);
    }
  }
  // This has to follow the loop above, since the search relies on the interactable flags that
  // LevelView::Setup has just written. With no open level the arrow root keeps its former value.
  LevelView* highest = HighestOpenLevel();
  mTutorialArrowRoot =
      highest ? Common::ArrowPointAbove(highest->GetTransform()) : mTutorialArrowRoot.Get();
  Common::TalkOperator("select_mission", mTutorialRoot.Get(), mTutorialArrowRoot.Get());
}

// Searches backwards through missions and then through their levels, so the first hit is the last
// open one: with levels 1 to 3 of mission 1 open, it returns level 3. Missions without level
// entries add nothing to the search, and the mission's own mask is not consulted.
LevelView* View::HighestOpenLevel() const {
  for (auto it = mMissionViews.rbegin(); it != mMissionViews.rend(); ++it) {
    if (!*it) {
      continue;
    }
    for (auto level = (*it)->mLevelViews.rbegin(); level != (*it)->mLevelViews.rend(); ++level) {
      if (*level && (*level)->mButton && (*level)->mButton->IsInteractable()) {
        return level->Get();
      }
    }
  }
  return nullptr;
}

void View::StartControl() {
  for (size_t m = 0; m < mMissionViews.size(); ++m) {
    if (MissionView* mission = mMissionViews[m].Get()) {
      mission->StartControl();
      const int number = static_cast<int>(m) + 1;
      // The mission number is bound here and the level is left as the call's argument, so a click
      // on level 3 of the first mission arrives as onClick(1, 3).
      mission->onClick = Common::Forward<int>(this, &View::onClick, number);
    }
  }
}

void View::StopControl() {
  onClick = {};
  for (const auto& mission : mMissionViews) {
    if (mission) {
      mission->StopControl();
    }
  }
}

// ---- scene ----------------------------------------------------------------------

void Scene::OnCreate() {
  CreateView();
  // The button is parented to the view when there is one, and otherwise to the scene's own
  // transform, so the player can go back even if the view was not created.
  mBackButton = App::UI::BackButton::Create(mView ? mView->GetTransform() : GetTransform());
}

// The view is filled here rather than in OnCreate, so each resume shows the scores and open levels
// as they are saved at that moment.
Engine::Routine Scene::OnResume() {
  if (mView) {
    mView->Setup();
  }
  Analytics::SetEvent("game_missionselect_start");
  co_return;
}

void Scene::StartControl() {
  App::UI::InputLink::SetEnableSelect(true);
  if (auto* scale = App::Manager::Instance()->TimeScale()) {
    scale->Clear();
  }
  if (mView) {
    mView->StartControl();
    mView->onClick = Common::Forward(this, &Scene::OnSelect);
    // The menu cursor starts on the highest open level.
    if (LevelView* highest = mView->HighestOpenLevel()) {
      App::UI::InputLink::SetSelectedButton(highest->mButton.Get());
    }
  }
  Common::StartBackButton(mBackButton.Get(), this);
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

// Both numbers count from 1. Control stops before anything else, which empties the click targets
// so that a second tap cannot start another scene change.
void Scene::OnSelect(int mission, int level) {
  StopControl();
  // The briefing's candidates load while the player chooses a ship.
  if (::Ranking* ranking = App::Manager::Instance()->Ranking()) {
    ranking->Get(App::DebugUI::RemoteConfig::GetInt("AllyRankingMax"), false).Forget();
  }
  // The event name carries the level but not the mission: level 3 of any mission sends
  // "game_missionselect_end_3".
  Analytics::SetEvent("game_missionselect_end_" + std::to_string(level));
  if (Game::Manager* manager = Game::Manager::Instance()) {
    manager->Stats().SetStageId(mission);
    manager->Stats().StageLevel = level;
  }
  App::Manager::Instance()->Scene()->Change<PlayerSelect::Scene>(App::Scene::Layer::Scenes);
}

// ---- template -------------------------------------------------------------------

namespace {

constexpr int kMissionCount = 4;
constexpr Vector2 kLevelSize{232, 80};

LevelView* BuildLevel(RectTransform* parent, Vector2 position) {
  App::UI::ButtonFull* button =
      Style::AddButtonFull("Level", parent, position, kLevelSize, Style::kButtonSecondary, 22);
  auto* rect = static_cast<RectTransform*>(button->GetTransform());
  auto* level = rect->GetGameObject()->AddComponent<LevelView>();
  level->mButton = button;
  // The button's built-in caption is switched off because the level has separate texts for its
  // number and score.
  if (App::UI::TextBase* caption = button->Text()) {
    caption->GetGameObject()->SetActive(false);
  }
  level->mLevelText =
      Style::AddText(Style::AddRect("LevelText", rect, {0, 1}, {1, 1}, {0, -22}, {-20, 30}),
                     {22, Style::kText, Engine::TextAnchor::MiddleLeft, true});
  level->mScoreText =
      Style::AddText(Style::AddRect("Score", rect, {0, 0}, {1, 0}, {0, 22}, {-20, 28}),
                     {20, Style::kTextSub, Engine::TextAnchor::MiddleRight});
  auto* cleared = Style::AddRect("Cleared", rect, {1, 1}, {1, 1}, {-40, -20}, {64, 24});
  Style::AddRounded(cleared, Style::kGood, 6);
  Style::AddText(Style::AddStretched("Text", cleared),
                 {14, Style::kPanelDeep, Engine::TextAnchor::MiddleCenter, true}, "CLEAR");
  level->mClearedActive = cleared->GetGameObject();
  // The locked text below uses the same rectangle as the score. They do not overlap on screen
  // because LevelView::Setup shows the score only when it hides this mask.
  auto* mask = Style::AddStretched("Mask", rect);
  Style::AddRounded(mask, Style::kPanelDeep.WithAlpha(0.6f), 14);
  Style::AddText(Style::AddRect("Text", mask, {0, 0}, {1, 0}, {0, 22}, {-20, 28}),
                 {18, Style::kAccentDim, Engine::TextAnchor::MiddleRight}, "#missionselect_locked");
  level->mMaskActive = mask->GetGameObject();
  return level;
}

// The top edge is turned into a centre position for the panel: top -92 with height 570 gives y =
// -377. Without with_levels the total, the ranking button and the level list stay empty, which is
// why the code above tests for them.
MissionView* BuildMission(RectTransform* root, int m, float top, float height, bool with_levels) {
  auto* panel = Style::AddRect("Mission" + std::to_string(m + 1), root, {0.5f, 1}, {0.5f, 1},
                               {0, top - height * 0.5f}, {500, height});
  Style::AddBox(panel, Style::kPanel.WithAlpha(0.92f), Style::kAccent.WithAlpha(0.5f), 16, 2);
  auto* mission = panel->GetGameObject()->AddComponent<MissionView>();
  mission->mAreaId = m;
  char name[32];
  std::snprintf(name, sizeof name, "MISSION %02d", m + 1);
  Style::AddText(Style::AddRect("Name", panel, {0, 1}, {0, 1}, {130, -32}, {230, 40}),
                 {26, Style::kAccent, Engine::TextAnchor::MiddleLeft, true}, name);
  if (with_levels) {
    mission->mTotalScore =
        Style::AddText(Style::AddRect("Total", panel, {0, 1}, {0, 1}, {130, -66}, {230, 28}),
                       {18, Style::kTextSub, Engine::TextAnchor::MiddleLeft});
    mission->mRankingButton =
        Style::AddButtonFull("Ranking", panel, {0, 0}, {170, 56}, Style::kButtonSecondary, 20);
    auto* ranking = static_cast<RectTransform*>(mission->mRankingButton->GetTransform());
    ranking->mAnchorMin = ranking->mAnchorMax = {1, 1};
    ranking->mAnchoredPosition = {-100, -50};
    for (int j = 0; j < 10; ++j) {
      // Levels fill two columns row by row, odd numbers on the left. With height 570 the first row
      // is at y = 153 and the fifth at -199; the steps leave 10 units between columns and 8
      // between rows.
      const float x = j % 2 == 0 ? -121.0f : 121.0f;
      const float y = height * 0.5f - 132 - (j / 2) * 88.0f;
      mission->mLevelViews.emplace_back(BuildLevel(panel, {x, y}));
    }
  }
  auto* mask = Style::AddStretched("Mask", panel);
  Style::AddRounded(mask, Style::kPanelDeep.WithAlpha(0.8f), 16);
  Style::AddText(Style::AddRect("Text", mask, {0, 0}, {1, 1}, {-20, 0}, {-40, 0}),
                 {24, Style::kAccentDim, Engine::TextAnchor::MiddleRight}, "#missionselect_locked");
  mission->mMaskActive = mask->GetGameObject();
  return mission;
}

Engine::GameObject* BuildView(Engine::Transform* parent) {
  RectTransform* root = Common::AddScreenRoot("MissionSelect", parent, Style::kPanelDeep);
  auto* view = root->GetGameObject()->AddComponent<View>();
  Common::AddHeading(root, "#missionselect_title");
  view->mMissionViews.emplace_back(BuildMission(root, 0, -92, 570, true));
  for (int m = 1; m < kMissionCount; ++m) {
    // The first panel ends at -92 - 570 = -662. The short ones start at -676, -764 and -852, and
    // their height of 76 leaves 12 units between them.
    view->mMissionViews.emplace_back(BuildMission(root, m, -676 - (m - 1) * 88.0f, 76, false));
  }
  // The hint goes over the closed missions, its arrow above the highest open level.
  view->mTutorialRoot = Common::AddHintRoot(root, "Tutorial", {0.5f, 1}, {0, -764});
  return root->GetGameObject();
}

}  // namespace

void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  // The address ties the view class to its builder, so this has to run before the view is first
  // instantiated.
  Engine::AssetStore::Instance().RegisterTemplate(View::kAddress, BuildView);
}

}  // namespace Scenes::MissionSelect
