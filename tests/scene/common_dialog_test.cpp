/*
 * Plays the common dialogs on the app's real scene stack and checks what the opener gets back.
 * Open puts a dialog above the title and waits for it to take control; a button, the mask or the
 * back action then starts the close, the "out" animation runs, and the answer reaches mAnswers
 * once the dialog is gone. Tests therefore wait with WaitIdle and a few more steps before they
 * compare answers. The derived fixtures do the same for the text input dialog, first through its
 * own objects, then through injected keys and pad buttons.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/input/input_events.h"
#include "engine/input/input_system.h"
#include "engine/input/ui_bridge.h"
#include "engine/ui/animator.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "input/player_input_receiver.h"
#include "online/ranking.h"
#include "resources/text_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "ui/animation_event.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/text_widgets.h"

namespace {

using App::Scene::Layer;
using App::Scene::CommonDialog::Scene;
using ButtonType = App::Scene::CommonDialog::Scene::ButtonType;
namespace InputTextDialog = App::Scene::CommonDialog::InputTextDialog;

class CommonDialogTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    mManager = App::Manager::Instance()->Scene();
    mEvents = Engine::EventSystem::GetOrCreate();
    // The expected texts are the English ones. This has to follow the base SetUp, which brings up
    // the app whose manager is used here.
    App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  }

  App::Scene::Base::Scene* Top() const { return mManager->GetCurrentScene(Layer::Scenes); }

  // Opens a message box and waits until it has control.
  Scene* Open(ButtonType type, bool mask = true,
              const std::string& prefab = "Common/CommonDialog") {
    Scene::Open(
        "#scenemanager_quit_confirm", [this](int idx) { mAnswers.push_back(idx); },
        "#scenemanager_quit_title", std::move(type), prefab, mask);
    // EXPECT and not ASSERT: a fatal assertion leaves the function without a value and works only
    // where the return type is void. If something else is on top, the caller gets null.
    EXPECT_TRUE(WaitIdle());
    auto* dialog = dynamic_cast<Scene*>(Top());
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  // Gives null when the dialog has no view or one of another type, so callers that expect a view
  // check it first.
  static App::Scene::CommonDialog::View* ViewOf(App::Scene::CommonDialog::SceneBase* dialog) {
    return dynamic_cast<App::Scene::CommonDialog::View*>(dialog->mViewBase);
  }

  // A press and release at a point of the screen (pixels from bottom-left).
  void Tap(Engine::Vector2 screen) {
    mEvents->ProcessPointer(0, screen, Engine::PointerPhase::Down);
    mEvents->ProcessPointer(0, screen, Engine::PointerPhase::Up);
  }

  // The component must sit on a UI object: the cast result is used without a check, as only a
  // RectTransform has a screen rectangle.
  static Engine::Vector2 CentreOf(Engine::Component* c) {
    return Engine::UiSystem::ScreenRect(*dynamic_cast<Engine::RectTransform*>(c->GetTransform()))
        .Center();
  }

  App::Scene::Manager* mManager = nullptr;
  Engine::EventSystem* mEvents = nullptr;
  // Gets one entry for each call of the answer callback, so comparing the whole vector also
  // catches an answer delivered twice.
  std::vector<int> mAnswers;
};

TEST_F(CommonDialogTest, QuitDialogShowsResolvedTextsAndTwoButtons) {
  // Back on the title makes the scene manager ask the quit question itself, so its own texts and
  // buttons are tested here, not those passed by Open.
  mManager->Back(Top());
  ASSERT_TRUE(WaitIdle());
  auto* dialog = dynamic_cast<Scene*>(Top());
  ASSERT_NE(dialog, nullptr);
  auto* view = ViewOf(dialog);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->mTitleText->Text(), "Quit Game");
  EXPECT_EQ(view->mDescText->Text(), "Quit the game?");
  ASSERT_EQ(view->mButtons.size(), 2u);
  EXPECT_EQ(view->mButtons[0]->Text()->Text(), "OK");
  EXPECT_EQ(view->mButtons[1]->Text()->Text(), "Cancel");
  EXPECT_EQ(view->ShownButtonCount(), 2);
  // Side by side, OK on the left, symmetric about the centre.
  const float x0 = CentreOf(view->mButtons[0].Get()).x;
  const float x1 = CentreOf(view->mButtons[1].Get()).x;
  EXPECT_LT(x0, x1);
  EXPECT_NEAR((x0 + x1) * 0.5f, 270.0f, 1.0f);
}

// The prefab has two button slots but the set has one button. The spare slot is switched off, and
// the remaining button moves to the middle instead of keeping its place on the left.
TEST_F(CommonDialogTest, OneButtonInTwoSlotsHidesTheSecondAndCentresTheFirst) {
  Scene* dialog = Open(ButtonType::OkButton());
  auto* view = ViewOf(dialog);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->mButtons[0]->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(view->mButtons[1]->GetGameObject()->ActiveSelf());
  EXPECT_EQ(view->ShownButtonCount(), 1);
  EXPECT_NEAR(CentreOf(view->mButtons[0].Get()).x, 270.0f, 1.0f);
}

TEST_F(CommonDialogTest, ButtonPressAnswersItsIndexAfterTheDialogClosed) {
  Scene* dialog = Open(ButtonType::YesNoButton());
  // A Ref becomes false when its object is destroyed, so it can be tested after the close, when
  // the plain pointer must no longer be used.
  Engine::Ref<Scene> ref(dialog);
  auto* view = ViewOf(dialog);
  Tap(CentreOf(view->mButtons[1].Get()));
  EXPECT_TRUE(mAnswers.empty());  // the answer comes once the dialog is gone
  ASSERT_TRUE(WaitIdle());
  // The extra frames leave time for the scene to be destroyed and the answer to arrive after the
  // manager is idle.
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{1});
  EXPECT_FALSE(ref);
}

TEST_F(CommonDialogTest, ClosingWaitsForTheOutAnimation) {
  Scene* dialog = Open(ButtonType::OkButton());
  Engine::Ref<Scene> ref(dialog);
  auto* bridge = dialog->mViewBase->mAnimEvent.Get();
  ASSERT_NE(bridge, nullptr);
  dialog->OnClick(0);
  // A few frames into the close the scene must still exist and its animator must be in "out";
  // destroying it at once would cut the animation off.
  Step(3);
  EXPECT_TRUE(ref);
  EXPECT_FALSE(bridge->IsEnd());
  EXPECT_EQ(bridge->mAnimator->CurrentState(), "out");
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_FALSE(ref);
  EXPECT_EQ(mAnswers, std::vector<int>{0});
}

TEST_F(CommonDialogTest, ASecondPressDuringTheCloseIsIgnored) {
  Scene* dialog = Open(ButtonType::OkCancelButton());
  auto* view = ViewOf(dialog);
  // Both buttons are fetched before the first press, since they are destroyed along with the
  // dialog's view.
  Engine::Ref<App::UI::ButtonFull> cancel = view->mButtons[1];
  Engine::Ref<App::UI::ButtonFull> ok = view->mButtons[0];
  ok->Invoke();
  Step(2);  // the close has started: control stopped, "out" playing
  ASSERT_TRUE(cancel);
  cancel->Invoke();
  // False means that no back action was run. Had either late input counted, mAnswers would hold a
  // second entry after the 0.
  EXPECT_FALSE(App::UI::InputLink::InvokeBack());
  ASSERT_TRUE(WaitIdle());
  Step(3);
  EXPECT_EQ(mAnswers, std::vector<int>{0});
}

TEST_F(CommonDialogTest, MaskTapAnswersTheBackIndex) {
  Scene* dialog = Open(ButtonType::OkCancelButton(), true);
  (void)dialog;
  Tap({270, 900});  // above the panel
  ASSERT_TRUE(WaitIdle());
  Step(2);
  // Index 1 is Cancel, the back index of this set: a tap on the mask gives the same answer as the
  // back action.
  EXPECT_EQ(mAnswers, std::vector<int>{1});
}

TEST_F(CommonDialogTest, WithoutTheMaskTappingOutsideDoesNothingButBackStillAnswers) {
  Scene* dialog = Open(ButtonType::YesNoButton(), false);
  Tap({270, 900});
  // Waiting first gives a close started by mistake the time to finish, so that the checks below
  // would notice it.
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Top(), dialog);
  EXPECT_TRUE(mAnswers.empty());
  // A tap on the panel itself does not reach the mask either way.
  Tap({270, 480});
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Top(), dialog);

  // The mask flag governs taps beside the panel only. The back action stays installed and answers
  // with index 1, "No".
  EXPECT_TRUE(App::UI::InputLink::InvokeBack());
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{1});
}

TEST_F(CommonDialogTest, ASetWithoutBackIndexIgnoresBackAndMask) {
  ButtonType type = ButtonType::OkButton();
  // A negative index means that the set has no button standing for "back", so neither the back
  // action nor the mask may close the dialog.
  type.mBackIndex = -1;
  Scene* dialog = Open(type, true);
  App::UI::InputLink::InvokeBack();
  Tap({270, 900});
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Top(), dialog);
  EXPECT_TRUE(mAnswers.empty());
}

TEST_F(CommonDialogTest, TheSelectedIndexIsPreselectedForTheReceiver) {
  ButtonType type = ButtonType::YesNoButton();
  // Index 1 is chosen because it differs from the first button, so a receiver that simply took the
  // first one would fail.
  type.mSelectedIndex = 1;
  Scene* dialog = Open(type);
  auto* view = ViewOf(dialog);
  auto* receiver = App::Manager::Instance()->PlayerInput();
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->SelectedButton(), view->mButtons[1].Get());
  EXPECT_TRUE(view->mButtons[1]->IsFocused());
  EXPECT_FALSE(view->mButtons[0]->IsFocused());
  EXPECT_TRUE(receiver->IsEnableSelect);
  // The receiver's confirm invokes the selected button.
  receiver->SelectedButton()->Invoke();
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{1});
  // The title below has the menu cursor again, on its start button.
  EXPECT_TRUE(receiver->IsEnableSelect);
  EXPECT_NE(receiver->SelectedButton(), view->mButtons[1].Get());
}

TEST_F(CommonDialogTest, TheScreenBelowGetsTheResultAndItsBackHandlerBack) {
  // A dialog installs its back action over the title's and removes it on closing: back on
  // the title then asks whether to quit.
  Open(ButtonType::OkCancelButton());
  // Run while the dialog is on top, this reaches the dialog's action and not the title's, so the
  // result is answer 1 and no quit question.
  App::UI::InputLink::InvokeBack();
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{1});
  EXPECT_EQ(std::string(Top()->TypeName()), "Scenes.Title.Scene");
  ASSERT_TRUE(App::UI::InputLink::HasBackAction());
  App::UI::InputLink::InvokeBack();
  ASSERT_TRUE(WaitIdle());
  auto* quit = dynamic_cast<Scene*>(Top());
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->GetArg()->mTitleText, "#scenemanager_quit_title");
  EXPECT_EQ(mAnswers, std::vector<int>{1}) << "the closed dialog answers no more";
}

TEST_F(CommonDialogTest, TheGoodDialogHidesItsMissingTitle) {
  // The empty title switches the whole title object off instead of leaving a blank line. The
  // description has no leading '#', so it appears as given. The answer callback is empty as well,
  // which Open accepts.
  Scene::Open("Alice\nBob", {}, "", ButtonType::OkButton(), "GoodDialog", true);
  ASSERT_TRUE(WaitIdle());
  auto* view = ViewOf(dynamic_cast<Scene*>(Top()));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->mTitleText->GetGameObject()->ActiveSelf());
  EXPECT_EQ(view->mDescText->Text(), "Alice\nBob");
  EXPECT_EQ(view->ShownButtonCount(), 1);
}

TEST_F(CommonDialogTest, TheGoodDialogCountsThePlayersGoodTotalUp) {
  ::Ranking* ranking = App::Manager::Instance()->Ranking();
  ASSERT_NE(ranking, nullptr);
  // MyData has to be there before it can be changed, so the sign-in must be complete first.
  ASSERT_TRUE(WaitSignedIn());
  ASSERT_NE(ranking->MyData(), nullptr);
  // Set before the dialog is opened, so that the new view finds 12 as the total to count up to.
  ranking->MyData()->good = 12;
  Scene::Open("Alice", {}, "", ButtonType::OkButton(), "GoodDialog", true);
  ASSERT_TRUE(WaitIdle());
  auto* view =
      dynamic_cast<App::Scene::CommonDialog::GoodView*>(ViewOf(dynamic_cast<Scene*>(Top())));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->mGoodNumText);
  EXPECT_EQ(view->mGoodNumText->TargetValue(), 12);
  // TargetValue is 12 from the start, while the shown text climbs towards it. The text can be
  // compared only after the count has had time to finish.
  StepSeconds(2);
  EXPECT_EQ(view->mGoodNumText->Text(), "12");
}

// A prefab that cannot be found leaves the dialog without a view, and so without an "out"
// animation to wait for. The close must still run to its end, otherwise the opener would never get
// its answer.
TEST_F(CommonDialogTest, AMissingViewAddressStillClosesWithTheAnswer) {
  Scene* dialog = Open(ButtonType::OkButton(), true, "Common/NoSuchDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->mViewBase, nullptr);
  dialog->OnClick(0);
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{0});
}

// ---- InputTextDialog -------------------------------------------------------

class InputTextDialogTest : public CommonDialogTest {
 protected:
  InputTextDialog::Scene* OpenInput(const std::string& default_text, int limit) {
    // The callback fills mAnswers and mTexts together, so entries at the same position belong to
    // one answer.
    InputTextDialog::Scene::Open(
        "#input_dialog_title",
        [this](int idx, const std::string& text) {
          mAnswers.push_back(idx);
          mTexts.push_back(text);
        },
        "", ButtonType::OkCancelButton(), default_text, limit);
    EXPECT_TRUE(WaitIdle());
    auto* dialog = dynamic_cast<InputTextDialog::Scene*>(Top());
    EXPECT_NE(dialog, nullptr);
    return dialog;
  }

  std::vector<std::string> mTexts;
};

TEST_F(InputTextDialogTest, DefaultTextIsCutToTheLimit) {
  auto* dialog = OpenInput("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 16);
  ASSERT_NE(dialog->GetView(), nullptr);
  // The limit of 16 cuts the 26 letters after P. The field gets the same limit, so typing cannot
  // make the text longer again.
  EXPECT_EQ(dialog->GetView()->Text(), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(dialog->GetView()->mInputField->mCharacterLimit, 16);
  EXPECT_EQ(dialog->GetView()->mDescText->Text(), "Enter your pilot name");
}

TEST_F(InputTextDialogTest, DeliversTheTextAsEditedCutToTheLimit) {
  auto* dialog = OpenInput("Ace", 5);
  Engine::InputField* field = dialog->GetView()->mInputField.Get();
  field->ActivateInputField();
  field->ProcessText("Pilot");  // only two more fit
  // "Ace" takes three of the five places, so only "Pi" of "Pilot" is accepted. The opener below
  // receives exactly what the field shows.
  EXPECT_EQ(field->GetText(), "AcePi");
  dialog->GetView()->mButtons[0]->Invoke();
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{0});
  EXPECT_EQ(mTexts, std::vector<std::string>{"AcePi"});
}

// Each of these kana takes three bytes in UTF-8, so the four that are kept make twelve bytes.
// Counting bytes would stop inside the second character and leave broken text.
TEST_F(InputTextDialogTest, LimitCountsCharactersNotBytes) {
  auto* dialog = OpenInput("パイロット名前テスト", 4);
  EXPECT_EQ(dialog->GetView()->Text(), "パイロッ");
}

// Unlike Text::Manager::Display, the default text is looked up without a leading '#'. The field
// then holds the resolved text, and that text, not the key, is handed back, even when the answer
// is Cancel.
TEST_F(InputTextDialogTest, AKnownTextKeyAsDefaultTextIsShownInTheCurrentLanguage) {
  auto* dialog = OpenInput("common_cancel", 16);
  EXPECT_EQ(dialog->GetView()->Text(), "Cancel");
  App::UI::InputLink::InvokeBack();
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{1});
  EXPECT_EQ(mTexts, std::vector<std::string>{"Cancel"});
}

// A text that is no known key passes through unchanged, so a player's own name can be offered for
// editing.
TEST_F(InputTextDialogTest, AnUnknownDefaultTextIsKeptAsItIs) {
  auto* dialog = OpenInput("Maverick", 16);
  EXPECT_EQ(dialog->GetView()->Text(), "Maverick");
}

// OpenInput passes no mask flag, so this checks the dialog's own behaviour: a tap beside the panel
// closes it with the index of Cancel.
TEST_F(InputTextDialogTest, TheMaskAlwaysAnswersTheBackIndex) {
  OpenInput("Ace", 16);
  Tap({270, 920});
  ASSERT_TRUE(WaitIdle());
  Step(2);
  EXPECT_EQ(mAnswers, std::vector<int>{1});
}

// The dialog played through the input layer, as a player's keyboard and gamepad reach it.
class InputTextDialogKeysTest : public InputTextDialogTest {
 protected:
  // The reset comes first so that no input state from an earlier test is carried into the new app.
  // Install needs mWorld, which the base SetUp provides, and the step lets the installed system
  // run once before a test injects anything.
  void SetUp() override {
    Engine::InputSystem::Reset();
    InputTextDialogTest::SetUp();
    Engine::InputSystem::Install(*mWorld);
    Step();
  }
  void TearDown() override {
    // The input system was installed into the world, so it is reset before the base class takes
    // the app down.
    Engine::InputSystem::Reset();
    InputTextDialogTest::TearDown();
  }
  // Press and release are put in separate frames, so the key is seen as held for one of them. Each
  // tap costs two steps.
  void TapKey(Engine::Key key) {
    Engine::InputEvents::InjectKey(key, true);
    Step();
    Engine::InputEvents::InjectKey(key, false);
    Step();
  }
  // Waits until the dialog has closed and delivered its answer.
  void AwaitAnswer() {
    // Stops at the first answer and gives up after 600 steps, so a dialog that never answers fails
    // the caller's comparison instead of hanging. A failing ASSERT leaves only this function, not
    // the test that called it.
    for (int i = 0; i < 600 && mAnswers.empty(); ++i) {
      Step();
    }
    ASSERT_TRUE(WaitIdle());
  }
};

TEST_F(InputTextDialogKeysTest, TypedTextReachesTheFieldAndEnterConfirmsIt) {
  OpenInput("Vizecu", 16);
  EXPECT_TRUE(Engine::UiBridge::TextFieldHasFocus()) << "the field has the keyboard on open";
  // Six Backspaces, one for each letter of "Vizecu", empty the field.
  for (int i = 0; i < 6; ++i) {
    TapKey(Engine::Key::Backspace);
  }
  Engine::InputEvents::InjectText("Zoë ");
  Step();
  Engine::InputEvents::InjectText("Kestrel the Swift");  // only 12 more fit
  Step();
  TapKey(Engine::Key::Enter);
  AwaitAnswer();
  EXPECT_EQ(mAnswers, std::vector<int>{0}) << "one Enter answers the selected button";
  // "Zoë " is four characters, which leaves 12 of the 16 for "Kestrel the ", including its last
  // space. The space is delivered too: the text is not trimmed. The ë counts as one character
  // although it has two bytes.
  EXPECT_EQ(mTexts, std::vector<std::string>{"Zoë Kestrel the "});
  EXPECT_FALSE(Engine::UiBridge::TextFieldHasFocus()) << "the keyboard is given back";
}

TEST_F(InputTextDialogKeysTest, TheGamepadStillConfirmsWhileTheFieldHasTheKeyboard) {
  // The number only has to be the same in all events of this pad, which must be announced before
  // its buttons are used.
  constexpr int kPad = 41;
  Engine::InputEvents::InjectPadAdded(kPad, "Test Pad");
  Step();
  OpenInput("Maverick", 16);
  Engine::InputEvents::InjectText("!");
  Step();
  // The text field holds the keyboard at this point, but the pad's button still reaches the
  // selected button, which is OK. The "!" typed before is part of the answer.
  Engine::InputEvents::InjectPadButton(kPad, Engine::GamepadButton::South, true);
  Step();
  Engine::InputEvents::InjectPadButton(kPad, Engine::GamepadButton::South, false);
  Step();
  AwaitAnswer();
  EXPECT_EQ(mAnswers, std::vector<int>{0});
  EXPECT_EQ(mTexts, std::vector<std::string>{"Maverick!"});
}

// ---- SetupBack -------------------------------------------------------------

// A dialog-like screen with a back button instead of buttons.
class BackDialog : public App::Scene::CommonDialog::SceneBase {
 public:
  static constexpr const char* kTypeName = "Test.BackDialog";
  const char* TypeName() const override { return kTypeName; }
  void OnCreate() override {
    // Borrows the message box prefab, so the test needs no assets of its own.
    mViewBase = App::Scene::Base::View::Create<App::Scene::CommonDialog::View>(
        "Common/CommonDialog", GetTransform());
    // The back key closes with this index, while the back button closes without a result; the test
    // below tells the two apart.
    mBackIndex = 0;
  }
  void StartControl() override {
    SceneBase::StartControl();
    SetupBack();
  }
};

// Stands below the dialog and records each result handed down. An empty result is stored as -100,
// which no button index equals. A result that is present must be an int, otherwise any_cast
// throws.
class ResultScene : public App::Scene::Base::Scene {
 public:
  static constexpr const char* kTypeName = "Test.Result";
  const char* TypeName() const override { return kTypeName; }
  void OnReceiveResult(const std::any& result, Scene* from) override {
    (void)from;
    mResults.push_back(result.has_value() ? std::any_cast<int>(result) : -100);
  }
  std::vector<int> mResults;
};

TEST_F(CommonDialogTest, ABackButtonClosesWithoutResultAndTheBackKeyActsAsTheMask) {
  // Change puts this scene in the title's place, and Add then stacks the dialog on top. The
  // pointer below stays usable for both rounds because the scene remains under the dialog.
  mManager->Change<ResultScene>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* below = dynamic_cast<ResultScene*>(Top());
  mManager->Add<BackDialog>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  auto* dialog = dynamic_cast<BackDialog*>(Top());
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->mBackButton);
  EXPECT_TRUE(dialog->mBackButton->GetGameObject()->ActiveSelf());
  dialog->mBackButton->mButton->Invoke();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(below->mResults, std::vector<int>{-100});

  mManager->Add<BackDialog>(Layer::Scenes);
  ASSERT_TRUE(WaitIdle());
  App::UI::InputLink::InvokeBack();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(below->mResults, (std::vector<int>{-100, 0}));
}

}  // namespace
