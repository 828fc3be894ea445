/*
 * Shows an area's best records as a scrolling list with the player's own row below it. The scene
 * gives the view a pointer to its own argument, fetches the records into it on resume and then has
 * the view rebuild the rows, so both sides work on one copy of the data. The view derives ranks
 * and row positions itself, then eases the scroll towards the player's rank. Renaming changes the
 * player's record in the service first and redraws from there. The rest builds the row and screen
 * templates and wires the online services to the message box and a loading indicator.
 */
#include "frontend/ranking/ranking_scene.h"

#include <cmath>
#include <cstdio>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "online/online_services.h"
#include "online/ranking.h"
#include "persistence/user.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::Scene::Ranking {
namespace {

namespace Style = UI::Style;
using Engine::RectTransform;
using Engine::Vector2;

// Distance from one row to the next. It exceeds the row's own height of 52, which leaves a gap of
// 4 between rows.
constexpr float kRowHeight = 56;
constexpr Vector2 kRowSize{452, 52};
// Days from 0001-01-01 to 1970-01-01.
constexpr int64_t kDaysBefore1970 = 719162;

::Ranking* Service() {
  return App::Manager::Instance()->Ranking();
}

// Indexed by rank - 1, so the order has to stay first, second, third.
const Engine::Color kTrophyColors[] = {
    {1.0f, 0.82f, 0.25f, 1}, {0.78f, 0.82f, 0.88f, 1}, {0.80f, 0.52f, 0.30f, 1}};

}  // namespace

// ---- rows ----------------------------------------------------------------------

std::string CellView::DateText(int64_t date) {
  // A date within the first day still counts: 1 to 86399999 ms all give 0001/01/01.
  if (date <= 0) {
    return "";
  }
  // Civil date from a day count (proleptic Gregorian calendar).
  const int64_t z = date / 86400000 - kDaysBefore1970 + 719468;
  // Years are counted from 1 March, which puts the leap day last, in eras of 400 years or 146097
  // days. 1970-01-01 gives z = 719468, era 4 and day 135080 of that era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. Day 135080 gives (135080 - 92 + 3 - 0) / 365 =
  // 369, and the day of that year is then 306.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months run from March = 0, and (153 * mp + 2) / 5 is the number of days before month mp. Day
  // 306 gives mp = 10 and day 1, which the next lines turn into January.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, hence the extra one: 369 + 1600 +
  // 1 = 1970.
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld/%02lld/%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day));
  return text;
}

std::string CellView::ScoreText(int score, bool is_time) {
  if (!is_time) {
    return std::to_string(score);
  }
  // As a time, a score of 0 or less means there is none and shows a dash; as points, 0 is printed
  // like any other number.
  return score <= 0 ? "-" : App::Util::SecToTimeString(static_cast<float>(score));
}

// Each widget may be missing: BuildCell, for one, sets no achievement text or icon. A new layout
// can leave out what it doesn't show.
void CellView::Setup(const Arg& arg) {
  if (mRankText) {
    mRankText->Setup(::Ranking::GetRankString(arg.mRank));
  }
  if (mNameText) {
    mNameText->Setup(arg.mName);
  }
  if (mScoreText) {
    mScoreText->Setup(ScoreText(arg.mScore, arg.mScoreIsTime));
  }
  // The text comes from mData.good, not from mMissionId, so the caller has to fill mData or the
  // column shows a default.
  if (mStageText) {
    mStageText->Setup(arg.MissionText());
  }
  if (mDateText) {
    mDateText->Setup(DateText(arg.mDate));
  }
  if (mAchieveText) {
    mAchieveText->Setup(arg.mAchieve > 0 ? std::to_string(arg.mAchieve) + "%" : "");
  }
  if (mAchieveIconActive) {
    mAchieveIconActive->SetActive(arg.mAchieve > 0);
  }
  // Ranks 1 to 3 become frames 0 to 2. Rank 0, which stands for no rank, and ranks from 4 up give
  // -1 and hide the trophy.
  mTrophyFrame = arg.mRank >= 1 && arg.mRank <= 3 ? arg.mRank - 1 : -1;
  if (mTrophy) {
    mTrophy->GetGameObject()->SetActive(mTrophyFrame >= 0);
    if (mTrophyFrame >= 0) {
      mTrophy->mColor = kTrophyColors[mTrophyFrame];
    }
  }
  // The colour is set here but not put back, so a cell reused for another player would stay
  // yellow. UpdateRanking avoids that by creating new cells for the list.
  if (arg.mIsMyRank) {
    for (auto* text : {mRankText.Get(), mNameText.Get(), mScoreText.Get(), mStageText.Get()}) {
      if (text) {
        text->SetColor(kMyRankColor);
      }
    }
  }
}

// ---- view ----------------------------------------------------------------------

void View::Setup(Arg* arg) {
  // Keeps the pointer, not a copy. The scene owns the argument and must outlive this use; records
  // it stores there later are seen here without another call.
  mArg = arg;
  SetupMask();
  // Hidden until UpdateMyRank has something to show. HasMyRank reads this same active flag to tell
  // whether the ranking has been drawn.
  if (mMyRank) {
    mMyRank->GetGameObject()->SetActive(false);
  }
}

bool View::HasMyRank() const {
  return mMyRank && mMyRank->GetGameObject()->ActiveSelf();
}

std::vector<CellView*> View::Rows() const {
  std::vector<CellView*> rows;
  if (mContents) {
    for (Engine::Transform* child : mContents->Children()) {
      if (auto* cell = child->GetGameObject()->GetComponent<CellView>()) {
        rows.push_back(cell);
      }
    }
  }
  return rows;
}

// Rebuilds the list and the player's row from the argument and the service. It can run again at
// any time after Setup, as it does after a rename; with no service the list is still drawn, taken
// as descending.
void View::UpdateRanking() {
  if (!mArg || !mContents) {
    return;
  }
  App::Util::RemoveChildren(mContents.Get());
  ::Ranking* ranking = Service();
  const RankingData* mine = ranking ? ranking->MyData() : nullptr;
  const bool desc = ranking ? ranking->IsDesc() : true;

  int rank = 0;
  int previous_score = 0;
  int position = 1;
  for (const RankingData& record : mArg->mDatas) {
    // Competition ranks: equal scores share a rank, the next one skips.
    const bool differs = desc ? record.score < previous_score : record.score > previous_score;
    // Scores 900, 900, 700 get ranks 1, 1, 3. The first record needs its own test because
    // previous_score starts at 0: in a descending list 900 < 0 is false and the rank would stay 0.
    // The records must already be sorted in the service's direction.
    if (position == 1 || differs) {
      rank = position;
    }
    previous_score = record.score;

    CellView::Arg row;
    row.mRank = rank;
    row.mName = record.name;
    // The empty check keeps a player without an id from matching records that have none either.
    row.mIsMyRank = mine && !mine->id.empty() && record.id == mine->id;
    // The local name wins over the fetched one, so a rename shows at once although the fetched
    // records still hold the old name.
    if (row.mIsMyRank) {
      row.mName = mine->name;
    }
    row.mScore = record.score;
    row.mMissionId = record.mission_id;
    row.mAchieve = record.achieve;
    row.mDate = record.date;
    row.mScoreIsTime = mScoreIsTime;
    row.mData = record;
    if (auto* go = Engine::AssetStore::Instance().Instantiate(CellView::kAddress, mContents.Get(),
                                                              Engine::Vector3::Zero())) {
      auto* rect = static_cast<RectTransform*>(go->GetTransform());
      // Offsets go down from the top of the content by half a row plus the rows above: -28 for the
      // first, -84 for the second.
      rect->mAnchoredPosition = {0, -(position - 1) * kRowHeight - kRowHeight * 0.5f};
      if (auto* cell = go->GetComponent<CellView>()) {
        cell->Setup(row);
      }
    }
    // Advances even if no row could be created, so the ranks and places of the later rows stay
    // right.
    ++position;
  }
  if (auto* content = dynamic_cast<RectTransform*>(mContents.Get())) {
    // Rows are placed by hand, so the scrollable height has to be set too: 10 records make 560,
    // which is 80 more than the list's 480.
    content->mSizeDelta.y = static_cast<float>(mArg->mDatas.size()) * kRowHeight;
  }

  // Starts from an empty argument so that nothing of an earlier draw remains when there is no
  // record of the player.
  mMyRankArg = CellView::Arg{};
  mMyRankArg.mRank = ranking ? ranking->GetMyRank() : 0;
  mMyRankArg.mScore = ranking ? ranking->MyScore() : 0;
  if (mine) {
    mMyRankArg.mName = mine->name;
    mMyRankArg.mMissionId = mine->mission_id;
    mMyRankArg.mAchieve = mine->achieve;
    mMyRankArg.mData = *mine;
  }
  mMyRankArg.mScoreIsTime = mScoreIsTime;
  UpdateMyRank();

  if (!mArg->mDatas.empty()) {
    // A rank of 0 is treated as 1. Rank 1 aims at 1.0, the top, and rank 6 of 10 at 0.5. A rank
    // far outside the list, such as 25 of 10, gives -1.4, and Update takes a negative target as
    // nothing to do.
    const int my_rank = std::max(mMyRankArg.mRank, 1);
    mScrollAdjust =
        1.0f - static_cast<float>(my_rank - 1) / static_cast<float>(mArg->mDatas.size());
    // Holds the list still for a second of real time, whatever the game's time scale is.
    mScrollWait = Engine::Time::realtimeSinceStartup() + 1.0f;
  }
}

void View::UpdateMyRank() {
  if (mMyRank) {
    mMyRank->GetGameObject()->SetActive(true);
    mMyRank->Setup(mMyRankArg);
  }
}

// Touches the player's row below the list, not the list itself. The next UpdateRanking takes the
// name from the service's record again, so that record has to be changed as well.
void View::SetMyName(const std::string& name) {
  mMyRankArg.mName = name;
  UpdateMyRank();
}

void View::StartControl() {
  if (mEditNameButton) {
    mEditNameButton->Setup([this] {
      // Tested at the click, since StopControl empties the callback.
      if (OnClickEditNameButton) {
        OnClickEditNameButton();
      }
    });
  }
}

void View::StopControl() {
  // The name is reported before the callbacks are cleared, and not at all if the ranking was never
  // drawn. Because they are cleared, the scene has to install them again on each StartControl.
  if (HasMyRank() && OnNameChanged) {
    OnNameChanged(mMyRankArg.mName);
  }
  OnNameChanged = {};
  OnClickEditNameButton = {};
  if (mEditNameButton) {
    mEditNameButton->StopControl();
  }
  ViewBase::StopControl();
}

// Covers 5% of the remaining distance per frame: from 1.0 towards 0.5 it goes to 0.975, then
// 0.95125. It ends within 0.01 of the target or as soon as the player holds the left button, so it
// doesn't fight a drag; -1 marks it as finished.
void View::Update() {
  if (mScrollAdjust < 0 || Engine::Time::realtimeSinceStartup() < mScrollWait || !mScrollRect) {
    return;
  }
  const float position = mScrollRect->VerticalNormalizedPosition();
  const float distance = mScrollAdjust - position;
  if (std::fabs(distance) < 0.01f || Engine::Input::GetMouseButton(Engine::MouseButton::Left)) {
    mScrollAdjust = -1;
    return;
  }
  mScrollRect->SetVerticalNormalizedPosition(position + distance * 0.05f);
}

// ---- scene ---------------------------------------------------------------------

void Scene::Open(int area_id, bool is_refresh) {
  Arg arg;
  arg.mAreaId = area_id;
  arg.mIsRefresh = is_refresh;
  App::Manager::Instance()->Scene()->Add<Scene>(Layer::Scenes, std::move(arg));
}

void Scene::OnCreate() {
  OnCreate(Arg{});
}

void Scene::OnCreate(const Arg& arg) {
  mArg = arg;
  // Settled here once, so that GetTop10 can pass the area on as it is. Without a user it becomes
  // area 0.
  if (mArg.mAreaId < 0) {
    auto* user = App::Manager::Instance()->User();
    mArg.mAreaId = user ? user->AreaId() : 0;
  }
  mView = Base::View::Create<View>(View::kAddress, GetTransform());
  mViewBase = mView.Get();
  mBackIndex = 0;
  if (mView) {
    mView->Setup(&mArg);
  }
}

Engine::Routine Scene::OnResume() {
  if (mIsLoaded) {
    co_return;  // back from the rename dialog: the list stays
  }
  ::Ranking* ranking = Service();
  if (ranking) {
    ranking->ShowLoading(true, true);
  }
  Engine::Task<bool> fetch = GetTop10();
  const bool fetched = co_await std::move(fetch);
  if (ranking) {
    ranking->ShowLoading(false, true);
  }
  // Set whether or not the fetch worked, so a later resume doesn't fetch again. GetTop10 turns
  // ordinary exceptions into false, which lets the indicator be hidden after a failure too.
  mIsLoaded = true;
  if (!fetched) {
    Engine::Log::Error("GetTop10 Error!");
    co_return;
  }
  if (mView) {
    mView->UpdateRanking();
  }
}

Engine::Task<bool> Scene::GetTop10() {
  ::Ranking* ranking = Service();
  if (!ranking) {
    co_return false;
  }
  try {
    if (mArg.mIsRefresh) {
      ranking->SetDirty(true);
    }
    ranking->SetDefaultInstance(::Ranking::ReleaseType::NoChange, mArg.mAreaId);
    Engine::Task<std::vector<RankingData>> get = ranking->Get(-1, false);
    // Stored straight in the argument the view points to. If the fetch throws, the earlier records
    // stay.
    mArg.mDatas = co_await std::move(get);
    APP_TRACE("RankingGet Finished.");
  } catch (const Engine::TaskCanceled&) {
    // Passed on so that a cancelled fetch ends the awaiting OnResume instead of being logged as an
    // error.
    throw;
  } catch (const std::exception& e) {
    APP_TRACE(e.what());
    co_return false;
  }
  co_return true;
}

void Scene::StartControl() {
  SceneBase::StartControl();
  SetupBack();
  if (!mView) {
    return;
  }
  // The name argument is ignored because OpenRename has already written it into the record; what
  // remains is to save.
  mView->OnNameChanged = [](const std::string&) {
    if (::Ranking* ranking = Service()) {
      ranking->SaveData();
    }
  };
  // The callback tests this handle before using it, in case the scene is gone by then.
  Engine::Ref<Scene> self(this);
  mView->OnClickEditNameButton = [self] {
    if (self) {
      self->OpenRename();
    }
  };
  mView->StartControl();
}

void Scene::StopControl() {
  if (mView) {
    mView->StopControl();
  }
  SceneBase::StopControl();
}

void Scene::OpenRename() {
  ::Ranking* ranking = Service();
  RankingData* mine = ranking ? ranking->MyData() : nullptr;
  if (!mine) {
    return;
  }
  Engine::Ref<Scene> self(this);
  CommonDialog::InputTextDialog::Scene::Open(
      "#input_dialog_title",
      [self](int index, const std::string& text) {
        ::Ranking* service = Service();
        RankingData* record = service ? service->MyData() : nullptr;
        if (index != 0 || text.empty() || !record || !self || !self->mView) {
          return;
        }
        // Must come before UpdateRanking, which copies this name into both the list and the
        // player's row. The screen changes at once; SetData is started last and not waited for.
        record->name = text;
        self->mView->SetMyName(text);
        self->mView->UpdateRanking();
        record->SetData(text, -1, -1, -1, -1, false).Forget();
      },
      "", CommonDialog::Scene::ButtonType::OkCancelButton(), mine->name, kNameLimit);
}

// ---- templates -----------------------------------------------------------------

namespace {

UI::TextBase* AddCellText(RectTransform* row, const char* name, float x, float width, int size,
                          Engine::TextAnchor anchor) {
  // x is the column's left edge, while the rect is placed by its centre: x 26 and width 70 give
  // 61.
  auto* rect = Style::AddRect(name, row, {0, 0.5f}, {0, 0.5f}, {x + width * 0.5f, 0}, {width, 44});
  return Style::AddText(rect, {size, Style::kText, anchor});
}

// Serves both for the list and for the player's row under it. The top anchor suits the list, where
// UpdateRanking then sets the position.
Engine::GameObject* BuildCell(Engine::Transform* parent) {
  auto* row = Style::AddRect("RankingCell", parent, {0.5f, 1}, {0.5f, 1}, {}, kRowSize);
  Style::AddBox(row, Style::kPanel.WithAlpha(0.9f), Style::kAccent.WithAlpha(0.35f), 10, 1);
  auto* cell = row->GetGameObject()->AddComponent<CellView>();
  auto* trophy = Style::AddRect("Trophy", row, {0, 0.5f}, {0, 0.5f}, {16, 0}, {14, 14});
  cell->mTrophy = Style::AddRounded(trophy, kTrophyColors[0], 7);
  cell->mRankText = AddCellText(row, "Rank", 26, 70, 22, Engine::TextAnchor::MiddleLeft);
  cell->mNameText = AddCellText(row, "Name", 100, 170, 22, Engine::TextAnchor::MiddleLeft);
  cell->mScoreText = AddCellText(row, "Score", 270, 100, 22, Engine::TextAnchor::MiddleRight);
  cell->mStageText = AddCellText(row, "Good", 376, 30, 16, Engine::TextAnchor::MiddleRight);
  // Shares the score's rectangle; the lower alignment and small type put the date beneath the
  // score.
  cell->mDateText = AddCellText(row, "Date", 270, 100, 13, Engine::TextAnchor::LowerRight);
  return row->GetGameObject();
}

Engine::GameObject* BuildView(Engine::Transform* parent) {
  auto* root = Style::AddStretched("Ranking", parent);
  root->GetGameObject()->AddComponent<Engine::Canvas>();
  root->GetGameObject()->AddComponent<Engine::CanvasScaler>();
  auto* view = root->GetGameObject()->AddComponent<View>();

  // Added before the panel so that it lies behind it and takes the clicks beside it.
  auto* dim = Style::AddStretched("Mask", root);
  dim->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kDim;
  auto* button = dim->GetGameObject()->AddComponent<Engine::Button>();
  button->mTransition = Engine::SelectionTransition::None;
  auto* base = dim->GetGameObject()->AddComponent<UI::ButtonBase>();
  base->mButton = button;
  base->mSeName = "SE/cancel";
  auto* mask = dim->GetGameObject()->AddComponent<UI::Mask>();
  mask->mButton = base;
  view->mMask = mask;

  // Below the back button in the top-left corner.
  auto* panel = Style::AddCentred("Panel", root, {0, -40}, {490, 770});
  Style::AddBox(panel, Style::kPanel, Style::kAccent, 18, 2);
  auto* title = Style::AddRect("Title", panel, {0, 1}, {1, 1}, {0, -40}, {-48, 48});
  Style::AddText(title, {30, Style::kText, Engine::TextAnchor::MiddleCenter, true},
                 "#ranking_title");

  // 80 is left for the title, and 240 is half the list's height of 480.
  Engine::ScrollRect* scroll = Style::AddVerticalList(panel, {0, -80 - 240}, {460, 480});
  view->mContents = scroll->mContent.Get();
  view->mScrollRect = scroll;

  auto* label = Style::AddRect("MyRankLabel", panel, {0.5f, 0}, {0.5f, 0}, {0, 176}, {452, 30});
  Style::AddText(label, {20, Style::kAccent, Engine::TextAnchor::MiddleLeft}, "#ranking_my_rank");
  auto* my_rank = Style::AddRect("MyRank", panel, {0.5f, 0}, {0.5f, 0}, {0, 134}, kRowSize);
  if (auto* cell = Engine::AssetStore::Instance().Instantiate(CellView::kAddress, my_rank,
                                                              Engine::Vector3::Zero())) {
    // BuildCell anchors a row to its parent's top; centred here, the zero offset lays it exactly
    // over a holder of the same size.
    static_cast<RectTransform*>(cell->GetTransform())->mAnchorMin = {0.5f, 0.5f};
    static_cast<RectTransform*>(cell->GetTransform())->mAnchorMax = {0.5f, 0.5f};
    view->mMyRank = cell->GetComponent<CellView>();
  }

  view->mEditNameButton =
      Style::AddButtonFull("EditName", panel, {0, 58}, {220, 60}, Style::kButtonSecondary, 24);
  auto* edit = static_cast<RectTransform*>(view->mEditNameButton->GetTransform());
  // Moved to the panel's lower edge, so the 58 above counts upwards from there, like the offsets
  // of the player's row.
  edit->mAnchorMin = edit->mAnchorMax = {0.5f, 0};
  // Sets the caption alone; the action follows in View::StartControl.
  view->mEditNameButton->Setup({}, "#ranking_edit_name");
  return root->GetGameObject();
}

}  // namespace

namespace {

// The ranking's loading indicator: a caption box over every screen.
struct LoadingIndicator {
  Engine::Ref<Engine::GameObject> root;
  Engine::Ref<UI::TextBase> caption;
};

LoadingIndicator BuildLoadingIndicator(Engine::Transform* parent) {
  auto* go = Engine::GameObject::Create<RectTransform>("RankingLoading", parent);
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 20000;  // over every screen, under the fade
  go->AddComponent<Engine::CanvasScaler>();
  auto* root = static_cast<RectTransform*>(go->GetTransform());
  auto* box = Style::AddRect("Box", root, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -120}, {380, 64});
  Style::AddBox(box, Style::kPanel, Style::kAccent, 14, 2);
  LoadingIndicator indicator;
  indicator.caption = Style::AddText(Style::AddStretched("Caption", box), {24});
  indicator.root = go;
  go->SetActive(false);
  return indicator;
}

}  // namespace

void InstallOnlineServices(Engine::Transform* parent) {
  Online::Services services;
  services.openDialog = [](const std::string& desc, const std::string& title,
                           std::function<void(int)> on_click) {
    CommonDialog::Scene::Open(desc, std::move(on_click), title,
                              CommonDialog::Scene::ButtonType::OkButton(),
                              CommonDialog::Scene::kDefaultPrefab, true);
  };
  // Shared, so that copies of the callback work on one indicator and don't each build their own.
  auto indicator = std::make_shared<LoadingIndicator>();
  Engine::Ref<Engine::Transform> at(parent);
  services.showLoading = [indicator, at](bool on, const std::string& caption) {
    // Built at the first call, and again if the old one has been destroyed while the parent still
    // exists. With neither, the call does nothing.
    if (!indicator->root && at) {
      *indicator = BuildLoadingIndicator(at.Get());
    }
    if (!indicator->root) {
      return;
    }
    Base::Scene::SetCanvasResolution(indicator->root->GetTransform());
    indicator->root->SetActive(on);
    if (auto* text = indicator->caption.Get()) {
      text->Setup(caption);
    }
  };
  Online::InstallServices(std::move(services));
}

void RegisterTemplates() {
  App::Scene::Manager::RegisterSceneType<Scene>();
  auto& store = Engine::AssetStore::Instance();
  // BuildView creates a cell through the store for the player's row, so this template has to be
  // registered before a view is built.
  store.RegisterTemplate(CellView::kAddress, BuildCell);
  store.RegisterTemplate(View::kAddress, BuildView);
}

}  // namespace App::Scene::Ranking
