/*
 * Builds the debug console from two templates and runs it. Scene keeps the one open view in a
 * static reference, while View holds the filtered names, the selection and the scroll position.
 * Typing, submitting and moving the selection lead to Refresh, which filters the registered
 * commands by the first word in the field and rewrites a fixed set of rows from mFirstShown on.
 * The view's enabled state drives the console's busy flag, so opening and closing need no separate
 * call for it.
 */
#include "frontend/command/command_scene.h"

#include <algorithm>

#include "core/manager.h"
#include "debug/command.h"
#include "debug/debug_ui.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "resources/loader.h"
#include "scene/scene_manager.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"

namespace App::Scene::Command {

namespace {

namespace Style = UI::Style;
using Engine::GameObject;
using Engine::Key;
using Engine::RectTransform;
using Engine::Transform;
using Engine::Vector2;

constexpr Engine::Color kSelectedTint{0.5f, 0.5f, 0.5f, 1};
// The same grey with alpha 0: an unselected row has a background that cannot be seen.
constexpr Engine::Color kRowTint{0.5f, 0.5f, 0.5f, 0};
constexpr Engine::Color kError{1.0f, 0.45f, 0.4f, 1};
constexpr float kItemHeight = 46;
constexpr float kListTop = 132;             // below the panel's top edge
constexpr int kFieldCharacterLimit = 1000;  // longer than any line the parser takes
constexpr int kCaretAtEnd = 99;

// Uses the engine's plain text, with rich text off so that tags in a typed line or a message show
// as written. The label takes no raycasts, so a press on it reaches the row or field behind.
Engine::Text* AddLabel(RectTransform* rect, int size, Engine::Color color,
                       Engine::TextAnchor alignment) {
  auto* text = rect->GetGameObject()->AddComponent<Engine::Text>();
  text->mFontSize = size;
  text->mColor = color;
  text->mAlignment = alignment;
  text->mRichText = false;
  text->mRaycastTarget = false;
  text->mHorizontalOverflow = Engine::HorizontalWrapMode::Wrap;
  return text;
}

Engine::InputField* AddField(RectTransform* panel) {
  auto* rect = Style::AddRect("InputField", panel, {0, 1}, {1, 1}, {0, -84}, {-32, 50});
  Engine::Image* box = Style::AddBox(rect, Style::kPanelDeep, Style::kAccent, 10, 2);
  auto* text_rect = Style::AddStretched("Text", rect);
  text_rect->mSizeDelta = {-24, -8};
  Engine::Text* text = AddLabel(text_rect, 24, Style::kText, Engine::TextAnchor::MiddleLeft);
  // Overrides the label's wrapping, so a long line stays on the one row the field has.
  text->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;
  auto* field = rect->GetGameObject()->AddComponent<Engine::InputField>();
  field->mTargetGraphic = box;
  field->mTextComponent = text;
  field->mCaretColor = Style::kAccent;
  field->mLineType = Engine::InputLineType::SingleLine;
  field->mCharacterLimit = kFieldCharacterLimit;
  // Escape is also the console's closing key; with this off the field does not put its earlier
  // text back on it.
  field->mRestoreOriginalTextOnEscape = false;
  return field;
}

GameObject* BuildItem(Transform* parent) {
  auto* rect = Style::AddRect("CommandItem", parent, {0, 1}, {1, 1}, {}, {-32, kItemHeight - 4});
  GameObject* go = rect->GetGameObject();
  auto* item = go->AddComponent<Item>();
  item->mBack = Style::AddRounded(rect, kRowTint, 8);
  auto* button = go->AddComponent<Engine::Button>();
  // Refresh tints the row's background itself, so the button runs no transition of its own.
  button->mTransition = Engine::SelectionTransition::None;
  item->mButton = button;
  auto* label = Style::AddRect("Label", rect, {0, 0.45f}, {1, 1}, {0, 0}, {-20, 0});
  item->mLabel = AddLabel(label, 20, Style::kText, Engine::TextAnchor::MiddleLeft);
  item->mLabel->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;
  auto* help = Style::AddRect("Help", rect, {0, 0}, {1, 0.45f}, {0, 0}, {-20, 0});
  item->mHelp = AddLabel(help, 14, Style::kTextSub, Engine::TextAnchor::MiddleLeft);
  item->mHelp->mHorizontalOverflow = Engine::HorizontalWrapMode::Overflow;
  return go;
}

// A dim backdrop that keeps pointers from the screen below, and a panel
// over the upper part of the screen with the field, the list and the
// result line.
GameObject* BuildView(Transform* parent) {
  auto* root = Style::AddStretched("Command", parent);
  GameObject* go = root->GetGameObject();
  // Inactive while it is built: OnEnable, which marks the console busy, then waits until the tree
  // is complete and SetActive(true) is reached.
  go->SetActive(false);
  auto* canvas = go->AddComponent<Engine::Canvas>();
  canvas->mRenderMode = Engine::CanvasRenderMode::ScreenSpaceOverlay;
  canvas->mSortingOrder = 20000;  // over every screen, under the fade
  go->AddComponent<Engine::CanvasScaler>();
  Base::Scene::SetCanvasResolution(root);
  auto* view = go->AddComponent<View>();

  auto* dim = Style::AddStretched("Dim", root);
  dim->GetGameObject()->AddComponent<Engine::Image>()->mColor = Style::kDim;

  // With 12 rows this is 132 + 552 + 64 = 748. The panel is placed by its centre, so -12 - 374 =
  // -386 leaves a gap of 12 above it.
  const float panel_height = kListTop + View::kVisibleItems * kItemHeight + 64;
  auto* panel = Style::AddRect("Panel", root, {0, 1}, {1, 1}, {0, -12 - panel_height * 0.5f},
                               {-24, panel_height});
  Style::AddBox(panel, Style::kPanel.WithAlpha(0.96f), Style::kAccentDim, 14, 2);

  auto* title = Style::AddRect("Title", panel, {0, 1}, {1, 1}, {0, -30}, {-32, 36});
  Style::AddText(title, {24, Style::kAccent, Engine::TextAnchor::MiddleLeft, true})->mKey =
      "debug_command_title";
  auto* count = Style::AddRect("Count", panel, {0, 1}, {1, 1}, {0, -30}, {-32, 36});
  view->mCount = AddLabel(count, 16, Style::kTextSub, Engine::TextAnchor::MiddleRight);

  view->mInputField = AddField(panel);

  auto* list = Style::AddRect("List", panel, {0, 1}, {1, 1}, {}, {0, 0});
  for (int i = 0; i < View::kVisibleItems; ++i) {
    GameObject* item_go = Loader::Manager::InstantiateNow(Scene::kItemPrefab, list, {});
    // A row that cannot be made leaves its place empty, and mItems is then shorter than
    // kVisibleItems; the loops over the rows go by mItems.size().
    if (!item_go) {
      continue;
    }
    // Rows are placed by their centres too: row 0 at -132 is 42 tall and starts at 111, just under
    // the field's lower edge at 109, and row 11 lies at -638.
    static_cast<RectTransform*>(item_go->GetTransform())->mAnchoredPosition = {
        0, -kListTop - i * kItemHeight};
    view->mItems.emplace_back(item_go->GetComponent<Item>());
  }

  auto* message = Style::AddRect("Message", panel, {0, 0}, {1, 0}, {0, 44}, {-32, 44});
  view->mMessage = AddLabel(message, 18, Style::kGood, Engine::TextAnchor::MiddleLeft);
  auto* hint = Style::AddRect("Hint", panel, {0, 0}, {1, 0}, {0, 14}, {-32, 22});
  Style::AddText(hint, {14, Style::kTextSub, Engine::TextAnchor::MiddleLeft})->mKey =
      "debug_command_hint";

  go->SetActive(true);
  return go;
}

// With no current screen on the layer, the layer's own node serves as the parent, so the console
// can open before a screen does.
Engine::Transform* ConsoleParent(Manager& scenes) {
  if (Base::Scene* current = scenes.GetCurrentScene(Layer::Scenes)) {
    return current->GetTransform();
  }
  return scenes.LayerNode(Layer::Scenes);
}

}  // namespace

Engine::Ref<View> Scene::mView;

View* Scene::Create() {
  if (mView) {
    return mView.Get();
  }
  App::Manager* hub = App::Manager::Instance();
  if (!hub || !hub->Scene()) {
    return nullptr;
  }
  View* view = Base::View::Create<View>(kPrefab, ConsoleParent(*hub->Scene()));
  if (view) {
    view->Setup();
  }
  // Assigned even when creation gave null: the console then counts as closed and the next Toggle
  // tries again.
  mView = Engine::Ref<View>(view);
  return view;
}

void Scene::Close() {
  if (View* view = mView.Get()) {
    // Cleared before the object goes, since Destroy takes effect later. Until then Current() no
    // longer answers with this view, so its Update does nothing and a Toggle in the same frame
    // opens a new one.
    mView = {};
    // Input comes back at once, not at the end of the frame.
    view->GetGameObject()->SetActive(false);
    Engine::Destroy(view->GetGameObject());
  }
}

void Scene::Toggle() {
  if (mView) {
    Close();
  } else {
    Create();
  }
}

View* Scene::Current() {
  return mView.Get();
}

// BuildView asks the loader for kItemPrefab in turn, so both templates must be registered before
// the console is first opened.
void Scene::RegisterTemplates() {
  auto& store = Engine::AssetStore::Instance();
  store.RegisterTemplate(kPrefab, BuildView);
  store.RegisterTemplate(kItemPrefab, BuildItem);
}

void View::Setup() {
  mOpenedFrame = static_cast<int>(Engine::Time::frameCount());
  for (size_t i = 0; i < mItems.size(); ++i) {
    if (Item* item = mItems[i].Get(); item && item->mButton) {
      // The handler keeps the row number, not a name, because scrolling changes what a row shows.
      // With mFirstShown at 5, a click on row 2 takes mListed[7].
      item->mButton->onClick = [this, i] {
        const size_t index = mFirstShown + i;
        if (index < mListed.size()) {
          mInputField->SetText(mListed[index]);
          mInputField->ActivateInputField();
        }
      };
    }
  }
  if (mInputField) {
    mInputField->onValueChanged = [this](const std::string&) {
      // A new filter makes a new list, in which the old selection and scroll position mean
      // nothing.
      mSelected = -1;
      mFirstShown = 0;
      Refresh();
    };
    mInputField->onSubmit = [this](const std::string& line) { Submit(line); };
    mInputField->ActivateInputField();
  }
  Refresh();
}

void View::Submit(const std::string& line) {
  const std::string message = App::Command::RunLine(line);
  if (mInputField) {
    // Emptied without a notification, as the selection, the scroll position and the list are reset
    // below in any case.
    mInputField->SetTextWithoutNotify("");
    mInputField->ActivateInputField();
  }
  mSelected = -1;
  mFirstShown = 0;
  // An empty message leaves the previous result on display.
  if (!message.empty()) {
    // A message starting with '[' counts as a success: it is shown in the good colour and also
    // added to the debug screen if there is one. Other messages get the error colour and stay in
    // the console.
    const bool ok = message.front() == '[';
    ShowMessage(message, ok);
    if (DebugUI::DebugScreen* screen = App::DebugUI::Screen(); screen && ok) {
      screen->Add(message, 5);
    }
  }
  Refresh();
}

const std::string& View::Message() const {
  // Gives the returned reference something lasting to point at when there is no label.
  static const std::string kNone;
  return mMessage ? mMessage->mText : kNone;
}

// Setting the flag here and clearing it in OnDisable lets Close release the input simply by
// deactivating the object.
void View::OnEnable() {
  App::Command::SetBusy(true);
}

void View::OnDisable() {
  App::Command::SetBusy(false);
}

void View::Update() {
  // A closed view can still be updated before its destruction; it must not act on keys any more.
  if (Scene::Current() != this) {
    return;
  }
  // The key that opened the console is released in the frame it opened.
  const bool opened_now = mOpenedFrame == static_cast<int>(Engine::Time::frameCount());
  // Without the frame test, the release of F1 that opened the console would be read here as a
  // request to close it.
  if (!opened_now && (Engine::Input::GetKeyUp(Key::Escape) || Engine::Input::GetKeyUp(Key::F1) ||
                      Engine::Input::GetKeyUp(Key::Backquote))) {
    Scene::Close();
    return;
  }
  if (Engine::Input::GetKeyUp(Key::DownArrow)) {
    MoveSelection(1);
  } else if (Engine::Input::GetKeyUp(Key::UpArrow)) {
    MoveSelection(-1);
  } else if (Engine::Input::GetKeyUp(Key::RightArrow)) {
    Complete();
  }
  // The console owns the keyboard: the field keeps the focus.
  if (mInputField && !mInputField->IsFocused()) {
    mInputField->ActivateInputField();
  }
}

// The order matters: the list is filtered first, the selection is fitted to the list, the scroll
// position to the selection, and the rows are written last.
void View::Refresh() {
  const std::string filter = mInputField ? mInputField->GetText() : "";
  // The list filters on the name being typed, not on its arguments.
  const std::string name = filter.substr(0, filter.find_first_of(" \t"));
  mListed.clear();
  for (const App::Command::Cmd* cmd : App::Command::List(name)) {
    mListed.push_back(cmd->mCmd);
  }
  // A shorter list pulls the selection back to its last entry: 10 becomes 3 when four names
  // remain. An empty list leaves none selected.
  if (mSelected >= static_cast<int>(mListed.size())) {
    mSelected = mListed.empty() ? -1 : static_cast<int>(mListed.size()) - 1;
  }
  if (mSelected >= 0) {
    // Scrolls just far enough to show the selection. With 12 rows, selecting 15 moves mFirstShown
    // from 0 to 4, and selecting 3 then moves it back to 3.
    mFirstShown = std::clamp(mFirstShown, mSelected - kVisibleItems + 1, mSelected);
  }
  // Keeps the rows filled at the end of the list: 20 names allow 0 to 8, and 12 or fewer allow 0
  // alone.
  mFirstShown =
      std::clamp(mFirstShown, 0, std::max(0, static_cast<int>(mListed.size()) - kVisibleItems));

  auto* debug = App::Manager::Instance() ? App::Manager::Instance()->DebugUI() : nullptr;
  for (size_t row = 0; row < mItems.size(); ++row) {
    Item* item = mItems[row].Get();
    if (!item) {
      continue;
    }
    const size_t index = mFirstShown + row;
    // Rows beyond the list are hidden, and so are all rows without a debug manager, which holds
    // the commands' details.
    const bool shown = index < mListed.size() && debug;
    item->GetGameObject()->SetActive(shown);
    if (!shown) {
      continue;
    }
    // at() throws on an unknown key, so a command's mCmd must be its key in CommandDics.
    const App::Command::Cmd& cmd = debug->CommandDics.at(mListed[index]);
    item->mLabel->mText = cmd.mCmd + " (" + App::Command::GetString(cmd.mCmd) + ")";
    item->mHelp->mText = UI::TextBase::Resolve(cmd.mHelpText);
    item->mBack->mColor = static_cast<int>(index) == mSelected ? kSelectedTint : kRowTint;
  }
  if (mCount) {
    mCount->mText = std::to_string(mListed.size()) + " / " +
                    std::to_string(debug ? debug->CommandDics.size() : 0);
  }
}

void View::MoveSelection(int step) {
  const int count = static_cast<int>(mListed.size());
  if (count == 0) {
    return;
  }
  // From no selection, down starts at the first name and up at the last.
  if (mSelected < 0) {
    mSelected = step > 0 ? 0 : count - 1;
  } else {
    // Adding count keeps the left side of % from going negative: with 5 names, 0 - 1 + 5 gives 4,
    // and 4 + 1 + 5 wraps to 0.
    mSelected = (mSelected + step + count) % count;
  }
  Refresh();
}

void View::Complete() {
  if (mSelected < 0 || mSelected >= static_cast<int>(mListed.size()) || !mInputField) {
    return;
  }
  // A copy, because Refresh clears and refills mListed.
  const std::string name = mListed[mSelected];
  mInputField->SetTextWithoutNotify(name);
  mInputField->SetCaretPosition(kCaretAtEnd);
  // The first refresh narrows the list to the written name, which can change its index; the second
  // tints and scrolls to the index found. Should the name be missing, the index equals the list's
  // size and the second refresh pulls it back into range.
  Refresh();
  const auto at = std::find(mListed.begin(), mListed.end(), name);
  mSelected = static_cast<int>(at - mListed.begin());
  Refresh();
}

void View::ShowMessage(const std::string& text, bool ok) {
  if (mMessage) {
    mMessage->mText = text;
    mMessage->mColor = ok ? UI::Style::kGood : kError;
  }
}

}  // namespace App::Scene::Command
