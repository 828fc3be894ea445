/*
 * Builds and runs the achievements screen: a scrolling list of rows with progress and a reward
 * button, the button that opens it, and the toast shown when an achievement completes. The
 * builders near the end assemble the objects in code, so RegisterTemplates has to run before they
 * are instantiated by address. The opening button travels with the scene's argument, so its badge
 * can be refreshed on leaving. Counts and claims belong to AchieveData; collecting a reward
 * disables that row's button, while the order of the list changes only when UpdateAchieve rebuilds
 * it.
 */
#include "frontend/achieve/achieve_scene.h"

#include <algorithm>

#include "core/manager.h"
#include "core/util.h"
#include "debug/command.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/text.h"
#include "online/achieve_data.h"
#include "online/ranking.h"
#include "persistence/user.h"
#include "resources/loader.h"
#include "resources/text_manager.h"
#include "scene/dialog_template.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/text_widgets.h"
#include "ui/tutorial_text.h"
#include "ui/ui_style.h"

namespace App::Scene::Achieve {

namespace Style = UI::Style;
using Engine::GameObject;
using Engine::RectTransform;
using Engine::Transform;
using Engine::Vector2;

namespace {

// The distance from one row to the next, not a row's height: against the 88 of kRowSize it leaves
// a gap of 8.
constexpr float kRowHeight = 96;
constexpr Vector2 kRowSize{440, 88};
// Colours of the medal's inner disc: white once the goal is reached, black before.
constexpr Engine::Color kMedalCleared{1, 1, 1, 1};
constexpr Engine::Color kMedalOpen{0, 0, 0, 1};

}  // namespace

// ---- CellView --------------------------------------------------------------

int CellView::SortValue(int count, int goal) {
  // Higher values go nearer the top. A count exactly at the goal has a reward to collect and gets
  // 1000 + 100 = 1100, 3 of 4 gets 75, and a count past the goal gets -1, below even an untouched
  // achievement. The goal is a divisor, so it must be above 0.
  const int waiting = count == goal ? 1000 : 0;
  const int progress =
      count > goal ? -1 : static_cast<int>(static_cast<double>(count) / goal * 100);
  return waiting + progress;
}

// Each widget is optional and skipped when missing. The argument is kept because OnClickReward
// needs the key and reward later.
void CellView::Setup(const Arg& arg) {
  mArg = arg;
  if (mMedal) {
    mMedal->mColor = arg.mIsClear ? kMedalCleared : kMedalOpen;
  }
  if (mDescText) {
    mDescText->Setup(arg.mDesc);
  }
  if (mProgressText) {
    // Counts can pass the goal, so the text is capped: 11 of 10 reads 10/10.
    mProgressText->Setup(std::to_string(std::min(arg.mCount, arg.mGoal)) + "/" +
                         std::to_string(arg.mGoal));
  }
  if (mGauge) {
    mGauge->mFillAmount =
        std::clamp(static_cast<float>(arg.mCount) / static_cast<float>(arg.mGoal), 0.0f, 1.0f);
  }
  if (UI::ButtonFull* button = mRewardButton.Get()) {
    // The handler tests this reference when pressed, since UpdateAchieve may have removed the row
    // by then.
    Engine::Ref<CellView> self(this);
    button->Setup(
        [self] {
          if (self) {
            self->OnClickReward();
          }
        },
        std::to_string(arg.mReward));
    // Exactly equal, not at least: past the goal the button stays off, although the medal, which
    // is set by >=, stays lit.
    button->SetInteractable(arg.mCount == arg.mGoal);
  }
}

void CellView::OnClickReward() {
  // The button is switched off before the reward is granted, so a repeated call stops at the
  // IsInteractable test and pays nothing.
  if (UI::ButtonFull* button = mRewardButton.Get()) {
    if (!button->IsInteractable()) {
      return;
    }
    button->SetInteractable(false);
  }
  AchieveData::Got(mArg.mKey);
  // The payout goes through a hook that RegisterTemplates installs; with no hook set, Got is still
  // called but nothing is paid here.
  if (AchieveData::OnEarnReward) {
    AchieveData::OnEarnReward(mArg.mReward);
  }
}

// ---- Scene -----------------------------------------------------------------

void Scene::Open(AchieveButton* button) {
  App::Manager::Instance()->Scene()->Add<Scene>(Layer::Scenes,
                                                Arg{Engine::Ref<AchieveButton>(button)});
}

// Without an argument there is no opening button, and StopControl has no badge to refresh.
void Scene::OnCreate() {
  OnCreate(Arg{});
}

void Scene::OnCreate(const Arg& arg) {
  mArg = arg;
  mBackIndex = 0;
  mView = Base::View::Create<View>(kPrefab, GetTransform());
  mViewBase = mView.Get();
  if (mView) {
    mView->SetupMask();
    UpdateAchieve();
  }
}

// Rebuilds the whole list: old rows go, one row per achievement is created, then they are sorted
// and placed. mView must be set, which OnCreate checks before calling.
void Scene::UpdateAchieve() {
  auto* view = static_cast<View*>(mView.Get());
  Transform* contents = view->mContents.Get();
  if (!contents) {
    return;
  }
  Util::RemoveChildren(contents);
  struct Row {
    CellView* cell;
    int value;
  };
  std::vector<Row> rows;
  const int n = AchieveData::Count();
  for (int id = 0; id < n; ++id) {
    const AchieveData::Data* data = AchieveData::Get(id);
    GameObject* go = Loader::Manager::InstantiateNow(CellView::kAddress, contents, {});
    auto* cell = go ? go->GetComponent<CellView>() : nullptr;
    // A row that could not be created is left out. No gap remains, because positions come from the
    // sorted rows and not from the ids.
    if (!cell) {
      continue;
    }
    CellView::Arg cell_arg;
    cell_arg.mKey = data->key;
    cell_arg.mDesc = "#achieve_" + data->key;
    cell_arg.mCount = AchieveData::Counter(id);
    cell_arg.mGoal = data->count;
    cell_arg.mIsClear = cell_arg.mCount >= cell_arg.mGoal;
    cell_arg.mReward = data->reward;
    cell->Setup(cell_arg);
    rows.push_back({cell, CellView::SortValue(cell_arg.mCount, cell_arg.mGoal)});
  }
  // Stable, so rows of equal value stay in id order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.value > b.value; });
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* rect = static_cast<RectTransform*>(rows[i].cell->GetTransform());
    // Sibling order is kept in step with the sorted order, so Cells() returns the rows from top to
    // bottom.
    rect->SetSiblingIndex(static_cast<int>(i));
    // Offsets run down from the top edge, starting half a pitch in: -48, -144, -240.
    rect->mAnchoredPosition = {0, -static_cast<float>(i) * kRowHeight - kRowHeight * 0.5f};
  }
  if (auto* content = dynamic_cast<RectTransform*>(contents)) {
    // The content grows with the rows that were really created: ten rows make 960.
    content->mSizeDelta.y = static_cast<float>(rows.size()) * kRowHeight;
  }
  if (view->mProgressText) {
    int cleared = 0;
    // GetProgress returns the percentage and fills `cleared` through its reference.
    const int percent = AchieveData::GetProgress(cleared);
    view->mProgressText->Setup(
        "#achieve_progress", {std::to_string(cleared), std::to_string(n), std::to_string(percent)});
  }
}

// Empty when the view or its contents are missing; children without a CellView are passed over.
std::vector<CellView*> Scene::Cells() const {
  std::vector<CellView*> cells;
  auto* view = static_cast<View*>(mView.Get());
  if (view && view->mContents) {
    for (Transform* child : view->mContents->Children()) {
      if (auto* cell = child->GetGameObject()->GetComponent<CellView>()) {
        cells.push_back(cell);
      }
    }
  }
  return cells;
}

void Scene::StartControl() {
  SceneBase::StartControl();
  SetupBack();
}

void Scene::StopControl() {
  // Rewards may have been collected on this screen, so the waiting mark on the opening button is
  // brought up to date.
  if (AchieveButton* button = mArg.mButton.Get()) {
    button->UpdateBadge();
  }
  SceneBase::StopControl();
}

// ---- AchieveButton ---------------------------------------------------------

void AchieveButton::Start() {
  // The button arms itself on start and does not wait for a scene to hand it control.
  StartControl();
}

void AchieveButton::StartControl() {
  if (mButton) {
    Engine::Ref<AchieveButton> self(this);
    mButton->Setup([self] {
      if (self) {
        Scene::Open(self.Get());
      }
    });
  }
  // Done even when no button is attached, since the badge is a separate object.
  UpdateBadge();
}

void AchieveButton::StopControl() {
  if (mButton) {
    mButton->StopControl();
  }
}

void AchieveButton::UpdateBadge() {
  if (mBadgeActive) {
    mBadgeActive->SetActive(AchieveData::IsRewardWaiting());
  }
}

// ---- Toast -----------------------------------------------------------------

Toast* Toast::Create(const std::string& key) {
  // Null means that toasts are switched off by the debug command or that the object could not be
  // created, so callers must allow for it.
  if (Command::GetBool(kCmdNoToast)) {
    return nullptr;
  }
  GameObject* go = Loader::Manager::InstantiateNow(kAddress, nullptr, {});
  auto* toast = go ? go->GetComponent<Toast>() : nullptr;
  if (!toast || !toast->mTutorialText) {
    return toast;
  }
  toast->mKey = key;
  UI::TutorialText::Arg arg;
  arg.text = "#achieve_" + key;
  // The toast cannot be skipped: it stays for mTime, and the release handler below then destroys
  // it.
  arg.release_type = UI::TutorialText::ReleaseType::Time;
  arg.release_time = toast->mTime;
  arg.is_skipable = false;
  // Tested again on release, because something else may have destroyed the object before the time
  // is up.
  Engine::Ref<GameObject> object(go);
  arg.on_release = [object] {
    if (object) {
      Engine::Destroy(object.Get());
    }
  };
  // The token ties the running text to the object's lifetime, and nobody waits for it to finish.
  toast->mTutorialText->Setup(std::move(arg)).WithToken(go->DestroyToken()).Forget();
  return toast;
}

// ---- Templates -------------------------------------------------------------

namespace {

GameObject* BuildAchieveView(Transform* parent) {
  using namespace CommonDialog::Template;
  RectTransform* root = AddRoot("Achieve", parent);
  // The scene reaches the list and the progress line only through the fields of this component, so
  // each has to be assigned here.
  auto* view = root->GetGameObject()->AddComponent<View>();
  view->mMask = AddMask(root);
  // Below the back button in the top-left corner.
  RectTransform* panel = AddPanel(root, {490, 790});
  panel->mAnchoredPosition = {0, -50};
  AddTitle(panel, 40)->Setup("#achieve_title");
  auto* progress = Style::AddRect("Progress", panel, {0, 1}, {1, 1}, {0, -96}, {-48, 34});
  view->mProgressText =
      Style::AddText(progress, {22, Style::kAccent, Engine::TextAnchor::MiddleCenter, true});
  // The vertical offset is 124 plus half of the list's height of 640.
  Engine::ScrollRect* scroll = Style::AddVerticalList(panel, {0, -124 - 320}, {460, 640});
  view->mContents = scroll->mContent.Get();
  view->mScrollRect = scroll;
  AddAnimations(root, panel, view);
  root->GetGameObject()->SetActive(true);
  return root->GetGameObject();
}

GameObject* BuildCell(Transform* parent) {
  auto* row = Style::AddRect("AchieveCell", parent, {0.5f, 1}, {0.5f, 1}, {0, 0}, kRowSize);
  GameObject* go = row->GetGameObject();
  // The row stays inactive while it is put together and is switched on once its fields are set.
  go->SetActive(false);
  Style::AddBox(row, Style::kPanelDeep, Style::kAccentDim, 12, 2);
  auto* cell = go->AddComponent<CellView>();

  auto* medal = Style::AddRect("Medal", row, {0, 0.5f}, {0, 0.5f}, {40, 0}, {52, 52});
  Style::AddRounded(medal, Style::kGood, 26);
  auto* inner = Style::AddCentred("Inner", medal, {0, 0}, {40, 40});
  cell->mMedal = Style::AddRounded(inner, kMedalOpen, 20);

  // The anchors stretch across the row, so the width is relative to it: 440 - 216 = 224.
  auto* desc = Style::AddRect("Desc", row, {0, 1}, {1, 1}, {-16, -26}, {-216, 36});
  cell->mDescText = Style::AddText(desc, {19, Style::kText, Engine::TextAnchor::MiddleLeft, true});
  // Long descriptions shrink from size 19 down to 12 to fit the box.
  cell->mDescText->mText->mResizeTextForBestFit = true;
  cell->mDescText->mText->mResizeTextMinSize = 12;
  cell->mDescText->mText->mResizeTextMaxSize = 19;

  auto* bar = Style::AddRect("Gauge", row, {0, 0}, {1, 0}, {-44, 24}, {-284, 12});
  Style::AddRounded(bar, Style::kGaugeBack, 6);
  auto* fill = Style::AddStretched("Fill", bar);
  Engine::Image* gauge = Style::AddRounded(fill, Style::kGaugeFill, 6);
  // Filled horizontally, so the mFillAmount that CellView::Setup writes shows as the length of the
  // bar.
  gauge->mType = Engine::ImageType::Filled;
  gauge->mFillMethod = Engine::FillMethod::Horizontal;
  cell->mGauge = gauge;
  auto* progress = Style::AddRect("Progress", row, {1, 0}, {1, 0}, {-150, 24}, {90, 24});
  cell->mProgressText =
      Style::AddText(progress, {17, Style::kTextSub, Engine::TextAnchor::MiddleRight});

  UI::ButtonFull* reward =
      Style::AddButtonFull("Reward", row, {0, 0}, {84, 56}, Style::kButtonPrimary, 24);
  // The button is moved to the row's right edge afterwards, since its anchors are not among the
  // arguments above.
  auto* rect = static_cast<RectTransform*>(reward->GetTransform());
  rect->mAnchorMin = rect->mAnchorMax = {1, 0.5f};
  rect->mAnchoredPosition = {-52, 0};
  reward->mSeName = "SE/decide";
  // A reward in progress or collected cannot be taken: it fades.
  reward->mDisabledFade = reward->GetGameObject()->AddComponent<Engine::CanvasGroup>();
  cell->mRewardButton = reward;
  go->SetActive(true);
  return go;
}

GameObject* BuildToast(Transform* parent) {
  auto* root = Style::AddStretched("AchieveToast", parent);
  GameObject* go = root->GetGameObject();
  go->SetActive(false);
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 20000;  // over every screen, under the fade
  // The design canvas fits whole, so that on a wide screen the toast stays its size at the top.
  go->AddComponent<Engine::CanvasScaler>()->mScreenMatchMode =
      Engine::CanvasScreenMatchMode::Expand;
  Base::Scene::SetCanvasResolution(root);
  auto* slot = Style::AddRect("Slot", root, {0.5f, 1}, {0.5f, 1}, {0, -170}, {480, 110});
  // A gold tab over the balloon names what the message is.
  auto* head = Style::AddRect("Head", slot, {0.5f, 1}, {0.5f, 1}, {0, 12}, {260, 36});
  Style::AddRounded(head, Style::kGood, 12);
  Style::AddText(Style::AddStretched("Caption", head),
                 {20, Style::kPanelDeep, Engine::TextAnchor::MiddleCenter, true}, "#achieve_title");
  // The balloon comes from its own template. If it cannot be created the field stays null, which
  // Toast::Create checks before using it.
  GameObject* text = Loader::Manager::InstantiateNow(UI::TutorialText::kPrefab, slot, {});
  auto* toast = go->AddComponent<Toast>();
  toast->mTutorialText = text ? text->GetComponent<UI::TutorialText>() : nullptr;
  // The tab was added before the balloon, and later siblings draw on top, so it is moved to the
  // end to stay visible.
  head->SetAsLastSibling();
  go->SetActive(true);
  return go;
}

}  // namespace

void RegisterTemplates() {
  Manager::RegisterSceneType<Scene>();
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate(Scene::kPrefab, BuildAchieveView);
  store.RegisterTemplate(CellView::kAddress, BuildCell);
  store.RegisterTemplate(Toast::kAddress, BuildToast);
  // Passed as a function, so the count is read when it is asked for and not fixed at registration.
  App::User::SetAchievementCount([] { return AchieveData::Count(); });
  // These hooks let AchieveData announce a completion or a payout without calling the toast or the
  // ranking itself. The returned toast can be ignored, as it removes itself when its time is up.
  AchieveData::OnCompleted = [](const std::string& key) { Toast::Create(key); };
  AchieveData::OnEarnReward = [](int reward) { ::Ranking::OnEarnAchieveReward(reward); };
}

}  // namespace App::Scene::Achieve
