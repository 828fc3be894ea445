/*
 * Tests buttons, the back button, the mask, toggles, volume sliders, image widgets, movable icons
 * and press icons on a canvas. ButtonTest supplies the shared builders, and the fixtures derived
 * from it add what their own widgets need. Widgets put together by hand start as an inactive
 * object, get their fields filled in and are then activated. The tests drive them with simulated
 * pointer input, input actions or direct calls, and check handler calls, saved keys, sprites and
 * positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/manager.h"
#include "engine/core/asset_store.h"
#include "engine/core/world.h"
#include "engine/render/texture.h"
#include "engine/ui/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "input/player_input_receiver.h"
#include "persistence/save_manager.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/image_base.h"
#include "ui/input_link.h"
#include "ui/press_icon.h"
#include "ui/text_widgets.h"
#include "ui/toggle_switch.h"
#include "ui/ui_style.h"
#include "widget_fixture.h"

namespace {

using App::UI::InputLink::SetPress;

class ButtonTest : public Testing::WidgetFixture {
 protected:
  // The widgets save through this same manager, so a test can plant a value before it builds a
  // widget and read the result afterwards.
  App::Save::Manager& Save() { return *App::Manager::Instance()->Save(); }

  // A button with a highlight, like the templates make.
  App::UI::ButtonFull* MakeButton(const std::string& name, Engine::Vector2 pos) {
    auto* button = App::UI::Style::AddButtonFull(name, mCanvas, pos, {160, 60},
                                                 App::UI::Style::kButtonPrimary);
    return button;
  }

  // An image widget with two sprites, "off" and "on".
  App::UI::ImageBase* MakeImage(Engine::Transform* parent) {
    // The sprites are added in a fixed order, "off" at index 0 and "on" at index 1, which the
    // toggle and image tests rely on.
    auto* go = MakeInactive("Icon", {40, 40}, parent);
    auto* image = go->AddComponent<Engine::Image>();
    auto* widget = go->AddComponent<App::UI::ImageBase>();
    widget->mImage = image;
    for (const char* name : {"off", "on"}) {
      widget->mSprites.push_back(
          Engine::Sprite::FromTexture(name, Engine::Texture::Solid(2, 2, 0xffffffff)));
    }
    go->SetActive(true);
    return widget;
  }
};

TEST_F(ButtonTest, AClickRunsTheHandlerUntilStopControl) {
  auto* button = MakeButton("B", {0, 0});
  int clicks = 0;
  button->Setup([&clicks] { clicks++; }, "#common_ok");
  Tap(CentreOf(button));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(button->HasHandler());
  button->StopControl();
  // After StopControl neither a tap nor a direct Invoke reaches the handler, so the count stays at
  // 1.
  Tap(CentreOf(button));
  button->Invoke();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(button->HasHandler());
}

TEST_F(ButtonTest, SetupReplacesTheHandlerAndSetsTheCaptionByKey) {
  // The language is fixed first, because the caption expected below is the English text of its
  // key.
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
  auto* button = MakeButton("B", {0, 0});
  std::vector<int> calls;
  button->Setup([&calls] { calls.push_back(1); }, "#common_yes");
  button->Setup([&calls] { calls.push_back(2); }, "#common_no");
  button->Invoke();
  EXPECT_EQ(calls, std::vector<int>{2});
  EXPECT_EQ(button->Text()->Text(), "No");
}

TEST_F(ButtonTest, ABlockedButtonIsNotInteractableAndIgnoresTaps) {
  auto* button = MakeButton("B", {0, 0});
  int clicks = 0;
  button->Setup([&clicks] { clicks++; });
  // The handler has been set, so the missing click can only come from the interactable flag.
  button->SetInteractable(false);
  EXPECT_FALSE(button->IsInteractable());
  Tap(CentreOf(button));
  EXPECT_EQ(clicks, 0);
}

TEST_F(ButtonTest, SelectableNeedsAnActiveObjectAHandlerAndAHighlight) {
  auto* button = MakeButton("B", {0, 0});
  EXPECT_FALSE(button->IsSelectable());  // no handler yet
  button->Setup([] {});
  EXPECT_TRUE(button->IsSelectable());
  // One condition is broken at a time: the handler is still set here, and the object is active
  // again before the highlight is taken away.
  button->GetGameObject()->SetActive(false);
  EXPECT_FALSE(button->IsSelectable());
  button->GetGameObject()->SetActive(true);
  button->mFocusActive.Reset();
  EXPECT_FALSE(button->IsSelectable());
}

TEST_F(ButtonTest, ASelectedButtonTakesTheCursorAndTheFocusMovesWithIt) {
  auto* a = MakeButton("A", {-100, 0});
  auto* b = MakeButton("B", {100, 0});
  // Marked before Setup, because a is expected to hold the cursor without a call to
  // SetSelectedButton.
  a->mIsSelected = true;
  a->Setup([] {});
  b->Setup([] {});
  auto* receiver = App::Manager::Instance()->PlayerInput();
  EXPECT_EQ(receiver->SelectedButton(), a);
  EXPECT_TRUE(a->IsFocused());
  EXPECT_FALSE(b->IsFocused());
  App::UI::InputLink::SetSelectedButton(b);
  EXPECT_FALSE(a->IsFocused());
  EXPECT_TRUE(b->IsFocused());
  // A button that cannot be pressed does not take the cursor.
  a->SetInteractable(false);
  App::UI::InputLink::SetSelectedButton(a);
  EXPECT_EQ(receiver->SelectedButton(), b);
}

TEST_F(ButtonTest, FocusPlaysTheHighlightsEntryUnlessBlinkIsOff) {
  auto* button = MakeButton("B", {0, 0});
  button->Setup([] {});
  // The animator sits on the highlight object and not on the button itself.
  auto* animator = button->mFocusActive->GetComponent<Engine::Animator>();
  ASSERT_NE(animator, nullptr);
  button->SetFocus(true);
  EXPECT_EQ(animator->CurrentState(), "entry");
  button->SetFocus(false);
  // Stopped by hand, so that IsPlaying at the end could only be true if the second SetFocus had
  // started the animation.
  animator->Stop();
  button->mIsBlink = false;
  button->SetFocus(true);
  EXPECT_TRUE(button->IsFocused());
  EXPECT_FALSE(animator->IsPlaying());
}

// ---- BackButton ------------------------------------------------------------

TEST_F(ButtonTest, BackButtonIsReusedUnderTheSameRoot) {
  auto* root = MakeInactive("View", {540, 960});
  root->SetActive(true);
  auto* first = App::UI::BackButton::Create(root->GetTransform());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(App::UI::BackButton::Create(root->GetTransform()), first);
  EXPECT_EQ(App::UI::BackButton::Create(nullptr), nullptr);
}

TEST_F(ButtonTest, BackButtonAnswersTheBackKeyWhileItHasControl) {
  auto* root = MakeInactive("View", {540, 960});
  root->SetActive(true);
  auto* back = App::UI::BackButton::Create(root->GetTransform());
  int backs = 0;
  back->StartControl([&backs] { backs++; });
  EXPECT_TRUE(back->GetGameObject()->ActiveSelf());
  // InvokeBack returns whether a back action took the call. The key and the tap on the inner
  // button run the same handler, hence the count of 2.
  EXPECT_TRUE(App::UI::InputLink::InvokeBack());
  Tap(CentreOf(back->mButton.Get()));
  EXPECT_EQ(backs, 2);

  // Hidden: the inner button is gone but the back key still works.
  back->Hide(true);
  EXPECT_FALSE(back->mButton->GetGameObject()->ActiveSelf());
  App::UI::InputLink::InvokeBack();
  EXPECT_EQ(backs, 3);

  back->StopControl();
  EXPECT_FALSE(back->GetGameObject()->ActiveSelf());
  EXPECT_FALSE(App::UI::InputLink::InvokeBack());
  // Invoked directly, since a tap could not reach the inactive object; the count of 3 shows that
  // StopControl also cut the inner button off from the handler.
  back->mButton->Invoke();
  EXPECT_EQ(backs, 3);
}

TEST_F(ButtonTest, AStoppedBackButtonLeavesAnotherScreensBackActionAlone) {
  auto* root = MakeInactive("View", {540, 960});
  root->SetActive(true);
  auto* back = App::UI::BackButton::Create(root->GetTransform());
  back->StartControl([] {});
  int other = 0;
  // The first argument identifies the owner of the action. The fixture takes the back action over
  // from the back button, whose StopControl must then leave it in place.
  App::UI::InputLink::SetBackAction(this, [&other] { other++; });
  back->StopControl();
  EXPECT_TRUE(App::UI::InputLink::InvokeBack());
  EXPECT_EQ(other, 1);
  // The action refers to a local variable, so it has to be removed before the test returns.
  App::UI::InputLink::ClearBackAction(this);
}

TEST_F(ButtonTest, TheBackActionOfAnInactiveBackButtonDoesNothing) {
  auto* root = MakeInactive("View", {540, 960});
  root->SetActive(true);
  auto* back = App::UI::BackButton::Create(root->GetTransform());
  int backs = 0;
  back->StartControl([&backs] { backs++; });
  // The parent is switched off without a StopControl, so the inactive state alone has to keep the
  // handler from running.
  root->SetActive(false);
  App::UI::InputLink::InvokeBack();
  EXPECT_EQ(backs, 0);
}

// ---- Mask ------------------------------------------------------------------

TEST_F(ButtonTest, MaskCatchesTapsEverywhereOnceSetUp) {
  auto* go = MakeInactive("Mask", {0, 0});
  // The full stretch takes the place of the zero size, so the mask covers the canvas and the taps
  // near two opposite corners, (10, 10) and (530, 950), both land on it.
  static_cast<Engine::RectTransform*>(go->GetTransform())->SetFullStretch();
  go->AddComponent<Engine::Image>();
  auto* ui_button = go->AddComponent<Engine::Button>();
  auto* base = go->AddComponent<App::UI::ButtonBase>();
  base->mButton = ui_button;
  auto* mask = go->AddComponent<App::UI::Mask>();
  mask->mButton = base;
  go->SetActive(true);
  int taps = 0;
  // This tap comes before Setup and must not count, which is why three taps give a total of 2.
  Tap({10, 10});
  mask->Setup([&taps] { taps++; });
  Tap({10, 10});
  Tap({530, 950});
  EXPECT_EQ(taps, 2);
  mask->StopControl();
  Tap({270, 480});
  EXPECT_EQ(taps, 2);
}

// ---- Toggle switch and volume slider ---------------------------------------

class ToggleTest : public ButtonTest {
 protected:
  // A toggle loads or saves its state on activation, which the tests check without stepping a
  // frame, so the key and the default have to be set before SetActive.
  App::UI::ToggleSwitch* MakeToggle(const std::string& key, bool default_value) {
    auto* go = MakeInactive("Toggle", {120, 60});
    go->AddComponent<Engine::Image>();
    auto* ui_button = go->AddComponent<Engine::Button>();
    auto* base = go->AddComponent<App::UI::ButtonBase>();
    base->mButton = ui_button;
    auto* toggle = go->AddComponent<App::UI::ToggleSwitch>();
    toggle->mButton = base;
    toggle->mIcon = MakeImage(go->GetTransform());
    toggle->mSaveKey = key;
    toggle->mDefaultValue = default_value;
    go->SetActive(true);
    return toggle;
  }
};

TEST_F(ToggleTest, ANewToggleSavesItsDefaultAndShowsIt) {
  auto* toggle = MakeToggle("TestToggle", true);
  EXPECT_TRUE(Save().HasKey("TestToggle"));
  EXPECT_TRUE(Save().GetBool("TestToggle", false));
  // The sprite index follows the state: true shows mSprites[1], "on", and false shows mSprites[0],
  // "off".
  EXPECT_EQ(toggle->mIcon->mImage->mSprite, toggle->mIcon->mSprites[1]);
}

TEST_F(ToggleTest, EachClickInvertsTheSavedStateAndTheIcon) {
  Save().Set("TestToggle", true);
  auto* toggle = MakeToggle("TestToggle", false);  // the saved value wins
  EXPECT_TRUE(toggle->IsOn());
  Tap(CentreOf(toggle));
  // The fallback given to GetBool is the opposite of the expected value, so a missing key fails
  // the check instead of passing by chance.
  EXPECT_FALSE(Save().GetBool("TestToggle", true));
  EXPECT_EQ(toggle->mIcon->mImage->mSprite, toggle->mIcon->mSprites[0]);
  Tap(CentreOf(toggle));
  EXPECT_TRUE(Save().GetBool("TestToggle", false));
  EXPECT_EQ(toggle->mIcon->mImage->mSprite, toggle->mIcon->mSprites[1]);
}

TEST_F(ToggleTest, AStoppedToggleIgnoresClicks) {
  auto* toggle = MakeToggle("TestToggle", false);
  toggle->StopControl();
  Tap(CentreOf(toggle));
  // The default false was saved when the toggle was built, and the tap after StopControl has not
  // inverted it.
  EXPECT_FALSE(Save().GetBool("TestToggle", true));
}

class VolumeSliderTest : public ButtonTest {
 protected:
  // The tests read the value right after this returns, so the slider takes its saved or default
  // value on activation and mSaveKey has to be set before that.
  App::UI::VolumeSlider* MakeSlider(const std::string& key) {
    auto* go = MakeInactive("Volume", {300, 40});
    go->AddComponent<Engine::Image>();
    auto* slider = go->AddComponent<Engine::Slider>();
    auto* widget = go->AddComponent<App::UI::VolumeSlider>();
    widget->mSlider = slider;
    widget->mSaveKey = key;
    go->SetActive(true);
    return widget;
  }
};

TEST_F(VolumeSliderTest, StartsAtTheSavedValueOrTheDefault) {
  // Nothing is saved under this key, so 0.5 is the widget's default. The second slider uses a key
  // of its own, so the first cannot influence it.
  EXPECT_FLOAT_EQ(MakeSlider("TestVolumeA")->Slider()->Value(), 0.5f);
  Save().Set("TestVolumeB", 0.8f);
  EXPECT_FLOAT_EQ(MakeSlider("TestVolumeB")->Slider()->Value(), 0.8f);
}

TEST_F(VolumeSliderTest, EveryChangeIsSavedAndReported) {
  auto* widget = MakeSlider("TestVolume");
  std::vector<float> reported;
  // Setup reports its start value as well, so the list begins with 0.25 before SetValue adds 0.75.
  // Both numbers are exact in binary, which lets the vectors be compared for equality.
  widget->Setup("", 0.25f, [&reported](float v) { reported.push_back(v); });
  widget->Slider()->SetValue(0.75f);
  EXPECT_EQ(reported, (std::vector<float>{0.25f, 0.75f}));
  EXPECT_FLOAT_EQ(Save().GetFloat("TestVolume", 0), 0.75f);
}

TEST_F(VolumeSliderTest, ANegativeValueKeepsTheSlider) {
  Save().Set("TestVolume", 0.3f);
  auto* widget = MakeSlider("TestVolume");
  // A value of -1 leaves the slider at the 0.3 it took from the save, and the empty callback means
  // that nobody is told.
  widget->Setup("", -1, {});
  EXPECT_FLOAT_EQ(widget->Slider()->Value(), 0.3f);
}

// ---- Image widget ----------------------------------------------------------

TEST_F(ButtonTest, ImageWidgetSwitchesSpritesByNameAndIndexWithinTheArray) {
  auto* image = MakeImage(mCanvas);
  image->Setup("on");
  EXPECT_EQ(image->mImage->mSprite, image->mSprites[1]);
  image->Setup(0);
  EXPECT_EQ(image->mImage->mSprite, image->mSprites[0]);
  image->Setup(5);  // out of range: unchanged
  image->Setup(-1);
  image->Setup("none");  // no such name: unchanged
  EXPECT_EQ(image->mImage->mSprite, image->mSprites[0]);
  image->mSprites.clear();
  image->Setup(Engine::Sprite::FromTexture("x", Engine::Texture::Solid(1, 1, 0)));
  EXPECT_EQ(image->mImage->mSprite->name, "off");  // no sprite array: not switched
}

TEST_F(ButtonTest, ImageWidgetLoadsItsTextureInALaterFrame) {
  // The factory makes the texture in code, so the address needs no asset on disk. It has to be
  // registered before the widget asks for the address.
  Engine::AssetStore::Instance().RegisterFactory<Engine::Texture>(
      "Test/Texture", [] { return Engine::Texture::Solid(4, 4, 0xff0000ff); });
  auto* go = MakeInactive("Raw", {40, 40});
  auto* raw = go->AddComponent<Engine::RawImage>();
  auto* widget = go->AddComponent<App::UI::ImageBase>();
  widget->mRawImage = raw;
  widget->mRawImageAddr = "Test/Texture";
  go->SetActive(true);
  Step();
  EXPECT_FALSE(raw->Enabled());  // hidden until loaded
  // The load is still pending after one frame and has to be finished by the third.
  Step(2);
  EXPECT_TRUE(raw->Enabled());
  ASSERT_NE(raw->mTexture, nullptr);
  EXPECT_EQ(raw->mTexture->width, 4);
}

// ---- Movable icons ---------------------------------------------------------

class MovableTest : public ButtonTest {
 protected:
  // The limits expected in these tests follow from this size: measured from the centre, the screen
  // runs from -270 to 270 across and from -480 to 480 up.
  void SetUp() override {
    ButtonTest::SetUp();
    App::Scene::SceneUtil::SetWidth(540);
    App::Scene::SceneUtil::SetHeight(960);
  }

  // The object's name becomes part of the save keys, so renaming "Roll" would break the tests that
  // write those keys by hand. The same holds for "Loop" in MakePressIcon.
  App::UI::ButtonIconMovable* MakeIcon(bool save) {
    auto* go = MakeInactive("Roll", {80, 80});
    go->AddComponent<Engine::Image>();
    auto* ui_button = go->AddComponent<Engine::Button>();
    auto* icon = go->AddComponent<App::UI::ButtonIconMovable>();
    icon->mButton = ui_button;
    icon->SaveEnable = save;
    go->SetActive(true);
    return icon;
  }

  App::UI::PressIconMovable* MakePressIcon(bool save) {
    auto* go = MakeInactive("Loop", {80, 80});
    go->AddComponent<Engine::Image>();
    auto* icon = go->AddComponent<App::UI::PressIconMovable>();
    icon->SaveEnable = save;
    go->SetActive(true);
    return icon;
  }

  // Grabs the widget at its centre, so an icon that is not clamped ends with its centre at the
  // target. The short move of 30 on both axes comes before the jump, so that the drag consists of
  // more than one move.
  void Drag(Engine::Component* c, Engine::Vector2 to) {
    const Engine::Vector2 from = CentreOf(c);
    Pointer(from, Engine::PointerPhase::Down);
    Pointer({from.x + 30, from.y + 30}, Engine::PointerPhase::Move);
    Pointer(to, Engine::PointerPhase::Move);
    Pointer(to, Engine::PointerPhase::Up);
  }
};

TEST_F(MovableTest, ADraggedIconStopsAtTheEdgeAndSavesTheClampedPosition) {
  auto* icon = MakeIcon(true);
  Drag(icon, {2000, -500});  // far beyond the bottom-right corner
  // The limit is half the screen less 64: x stops at 270 - 64 = 206 and y at -480 + 64 = -416. The
  // saved values must be these and not the pointer's position.
  EXPECT_FLOAT_EQ(icon->LocalPosition().x, 270 - 64);
  EXPECT_FLOAT_EQ(icon->LocalPosition().y, -480 + 64);
  EXPECT_FLOAT_EQ(Save().GetFloat(icon->SaveKeyX(), 0), 270 - 64);
  EXPECT_FLOAT_EQ(Save().GetFloat(icon->SaveKeyY(), 0), -480 + 64);
  // The key joins the class name with its namespaces, the object's name and the axis:
  // "App.UI.ButtonIconMovable", "Roll" and "x".
  EXPECT_EQ(icon->SaveKeyX(), "App.UI.ButtonIconMovableRollx");
}

TEST_F(MovableTest, ADragInsideTheAreaFollowsThePointer) {
  auto* icon = MakeIcon(false);
  // The expected position is the target less the centre: 370 - 270 = 100 and 580 - 480 = 100.
  Drag(icon, {370, 580});  // screen = canvas (scale 1), centre at (270, 480)
  EXPECT_NEAR(icon->LocalPosition().x, 100, 0.5f);
  EXPECT_NEAR(icon->LocalPosition().y, 100, 0.5f);
  EXPECT_FALSE(Save().HasKey(icon->SaveKeyX()));
}

TEST_F(MovableTest, AMovableIconStartsAtItsSavedPosition) {
  // Written before the icon exists, because the icon has to pick the position up by the end of its
  // first frame.
  Save().Set("App.UI.ButtonIconMovableRollx", -120.0f);
  Save().Set("App.UI.ButtonIconMovableRolly", 200.0f);
  auto* icon = MakeIcon(true);
  Step();
  EXPECT_FLOAT_EQ(icon->LocalPosition().x, -120);
  EXPECT_FLOAT_EQ(icon->LocalPosition().y, 200);
}

TEST_F(MovableTest, AFixedIconIgnoresDragsAndItsSavedPosition) {
  Save().Set("App.UI.ButtonIconMovableRollx", -120.0f);
  Save().Set("App.UI.ButtonIconMovableRolly", 200.0f);
  // Built here and not with MakeIcon, because MoveEnable has to be off before the activation.
  // SaveEnable is on and a position is saved, so MoveEnable alone keeps the icon at 0.
  auto* go = MakeInactive("Roll", {80, 80});
  go->AddComponent<Engine::Image>();
  auto* icon = go->AddComponent<App::UI::ButtonIconMovable>();
  icon->SaveEnable = true;
  icon->MoveEnable = false;
  go->SetActive(true);
  Step();
  Drag(icon, {400, 400});
  EXPECT_FLOAT_EQ(icon->LocalPosition().x, 0);
  EXPECT_FLOAT_EQ(icon->LocalPosition().y, 0);
}

TEST_F(MovableTest, APressIconIsKeptInsideItsRectangle) {
  auto* icon = MakePressIcon(true);
  // Measured from the centre the pointer ends at (0 - 270, 960 - 480) = (-270, 480), but the icon
  // stops at (-128, 256), well inside the screen.
  Drag(icon, {0, 960});  // top-left corner of the screen
  EXPECT_FLOAT_EQ(icon->LocalPosition().x, -128);
  EXPECT_FLOAT_EQ(icon->LocalPosition().y, 256);
  EXPECT_FLOAT_EQ(Save().GetFloat("App.UI.PressIconMovableLoopx", 0), -128);
  EXPECT_FLOAT_EQ(Save().GetFloat("App.UI.PressIconMovableLoopy", 0), 256);
}

TEST_F(MovableTest, APressIconRestoresItsSavedPositionClamped) {
  Save().Set("App.UI.PressIconMovableLoopx", 50.0f);
  Save().Set("App.UI.PressIconMovableLoopy", -900.0f);
  auto* icon = MakePressIcon(true);
  Step();
  // Each axis is clamped by itself: x = 50 is within the limits and stays, while y = -900 is
  // raised to -256.
  EXPECT_FLOAT_EQ(icon->LocalPosition().x, 50);
  EXPECT_FLOAT_EQ(icon->LocalPosition().y, -256);
}

// ---- Press icon ------------------------------------------------------------

class PressIconTest : public ButtonTest {
 protected:
  void SetUp() override {
    ButtonTest::SetUp();
    auto* go = MakeInactive("Reverse", {100, 100});
    go->AddComponent<Engine::Image>();
    auto* bg = MakeImage(go->GetTransform());
    mIcon = go->AddComponent<App::UI::PressIcon>();
    mIcon->mBgImage = bg;
    mIcon->mPressAction = "TestReverse";
    go->SetActive(true);
    mIcon->Setup([this](bool on) { mReports.push_back(on); });
    Step();
  }
  void TearDown() override {
    // Some tests end with the action still pressed, so it is released here, while the world still
    // exists.
    SetPress("TestReverse", false);
    ButtonTest::TearDown();
  }

  App::UI::PressIcon* mIcon = nullptr;
  std::vector<bool> mReports;
};

TEST_F(PressIconTest, TouchPressesAndReleasesAndShrinksTheBackground) {
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Down);
  EXPECT_TRUE(mIcon->IsPress());
  // Thirty frames are half a second, enough for the scale to settle near 0.8. The press state
  // itself has already changed without a step.
  Step(30);
  EXPECT_NEAR(mIcon->BgImage()->GetTransform()->LocalScale().x, 0.8f, 0.01f);
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Up);
  EXPECT_FALSE(mIcon->IsPress());
  Step(30);
  EXPECT_NEAR(mIcon->BgImage()->GetTransform()->LocalScale().x, 1.0f, 0.01f);
  EXPECT_EQ(mReports, (std::vector<bool>{true, false}));
}

TEST_F(PressIconTest, TheActionIsReportedOncePerPressAndOncePerRelease) {
  SetPress("TestReverse", true);
  // The action stays down for five frames but adds one entry, because a change is reported and not
  // the state of each frame.
  Step(5);
  SetPress("TestReverse", false);
  Step(5);
  SetPress("TestReverse", true);
  Step();
  EXPECT_EQ(mReports, (std::vector<bool>{true, false, true}));
  EXPECT_TRUE(mIcon->IsPress());
}

TEST_F(PressIconTest, ATouchHoldIgnoresTheActionUntilReleased) {
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Down);
  SetPress("TestReverse", true);
  // While the finger holds the icon, neither the press nor the release of the action adds a
  // report; the pointer's Up does.
  Step(3);
  SetPress("TestReverse", false);
  Step(3);
  EXPECT_EQ(mReports, std::vector<bool>{true});
  EXPECT_TRUE(mIcon->IsPress());
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Up);
  Step(3);
  EXPECT_EQ(mReports, (std::vector<bool>{true, false}));
}

TEST_F(PressIconTest, AnActionHeldThroughATouchIsNotReportedAgain) {
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Down);
  SetPress("TestReverse", true);
  Step(2);
  // The action is still down when the finger lifts. Since it went down during the touch, the
  // frames that follow must not report it as a new press.
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Up);
  Step(3);
  EXPECT_EQ(mReports, (std::vector<bool>{true, false}));
}

TEST_F(PressIconTest, ANonInteractableIconIgnoresTouchAndAction) {
  mIcon->interactable = false;
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Down);
  SetPress("TestReverse", true);
  Step(2);
  EXPECT_FALSE(mIcon->IsPress());
  EXPECT_TRUE(mReports.empty());
}

TEST_F(PressIconTest, HoverDetectionPressesWhenAFingerSlidesOn) {
  mIcon->mDetectHover = true;
  // The finger goes down outside the icon, so the press has to come from the Move onto it. Sliding
  // off releases the icon before the finger is lifted, and the later Up adds no second release.
  Pointer({20, 20}, Engine::PointerPhase::Down, 3);
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Move, 3);
  EXPECT_TRUE(mIcon->IsPress());
  Pointer({20, 20}, Engine::PointerPhase::Move, 3);
  EXPECT_FALSE(mIcon->IsPress());
  Pointer({20, 20}, Engine::PointerPhase::Up, 3);
  EXPECT_EQ(mReports, (std::vector<bool>{true, false}));
}

TEST_F(PressIconTest, StopControlRemovesTheHandler) {
  mIcon->StopControl();
  Pointer(CentreOf(mIcon), Engine::PointerPhase::Down);
  // Only the handler is gone: the icon still takes the touch and counts as pressed.
  EXPECT_TRUE(mIcon->IsPress());
  EXPECT_TRUE(mReports.empty());
}

}  // namespace
