// The settings pages over a running sortie: the pause, every page's way
// back with the game time restored, the language page, the gamepad mapping
// and the mission's end from the pause.
#include "frontend/settings/setting_scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/ui/slider.h"
#include "frontend/achieve/achieve_scene.h"
#include "frontend/settings/setting_display.h"
#include "frontend/settings/setting_gamepad.h"
#include "frontend/settings/setting_sound.h"
#include "input/player_input_receiver.h"
#include "mission/game_manager.h"
#include "mission/game_scene.h"
#include "mission/game_view.h"
#include "mission/stats.h"
#include "persistence/display_settings.h"
#include "persistence/save_manager.h"
#include "persistence/user.h"
#include "resources/sound.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "support/app_fixture.h"
#include "ui/button.h"
#include "ui/input_link.h"
#include "ui/press_icon.h"
#include "ui/text_widgets.h"
#include "ui/toggle_switch.h"

namespace {

using App::Scene::Layer;
using App::Scene::Setting::BtnType;
using App::Scene::Setting::Type;

class SettingSortieTest : public Testing::AppFixture {
 protected:
  // English is set before the sortie starts, because tests compare captions such as "VSync: Off"
  // word for word.
  void SetUp() override {
    AppFixture::SetUp();
    App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
    StartSortie();
  }
  // Input state is shared between tests. A test that stops inside Hold() would leave its action
  // pressed for the next one without this reset.
  void TearDown() override {
    App::UI::InputLink::Reset();
    Game::Manager::Destroy();
    AppFixture::TearDown();
  }
  // Also called by tests that have destroyed the first mission and want a second. It returns only
  // once the mission is in play, so the clock is running when a test pauses it.
  void StartSortie() {
    ASSERT_NE(Game::Manager::PrepareSortie(1, 1), nullptr);
    Scenes()->Change<Game::Scene>(Layer::Scenes);
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(StepUntil([] { return Game::Manager::Instance()->IsInGame(); }, 600));
  }
  App::Scene::Manager* Scenes() { return App::Manager::Instance()->Scene(); }
  App::Scene::Base::Scene* Top() { return Scenes()->GetCurrentScene(Layer::Scenes); }
  std::string TopName() { return Top() ? Top()->TypeName() : ""; }
  float Scale() { return App::Manager::Instance()->TimeScale()->Value(); }
  float TimeLeft() { return Game::Manager::Instance()->Stats().Time(); }
  // The pause action (P, the pad's Start), as the input receiver calls it.
  void PressPause() {
    auto* input = App::Manager::Instance()->PlayerInput();
    // Calling an empty std::function throws, so a receiver without a pause handler ends the helper
    // here. The same action opens the game page and closes it.
    ASSERT_TRUE(input->onPause);
    input->onPause();
    ASSERT_TRUE(WaitIdle());
  }
  // Null when the top screen is not of this class. Several pages share the class and are told
  // apart by its Page() value.
  App::Scene::Setting::Scene* Page() { return dynamic_cast<App::Scene::Setting::Scene*>(Top()); }
  // Holds the input action for `frames` frames, then releases it.
  void Hold(const std::string& action, int frames = 3) {
    // The press is held across frames so that polling code sees it. The two frames after the
    // release let the next Hold() count as a new press.
    App::UI::InputLink::SetPress(action, true);
    Step(frames);
    App::UI::InputLink::SetPress(action, false);
    Step(2);
  }
};

TEST_F(SettingSortieTest, PauseFromEveryPageStopsTheGameTimeAndClosingRestoresIt) {
  struct Case {
    const char* name;
    BtnType button;   // opened from the game page; `ranking` opens nothing
    const char* top;  // the screen it opens
  };
  const Case cases[] = {
      {"game page only", BtnType::ranking, App::Scene::Setting::Scene::kTypeName},
      {"sound", BtnType::sound, App::Scene::Setting::Sound::Scene::kTypeName},
      {"control", BtnType::control, App::Scene::Setting::Scene::kTypeName},
      {"gamepad", BtnType::gamepad, App::Scene::Setting::Gamepad::Scene::kTypeName},
      {"language", BtnType::language, App::Scene::Setting::Scene::kTypeName},
      {"display", BtnType::display, App::Scene::Setting::Scene::kTypeName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int depth = Scenes()->LayerNode(Layer::Scenes)->ChildCount();
    PressPause();
    ASSERT_NE(Page(), nullptr);
    EXPECT_EQ(Page()->Page(), Type::Game);
    const float paused_at = TimeLeft();
    Page()->OnClickButton(c.button);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(TopName(), c.top);
    // Number of screens above the sortie: the game page alone for ranking, the game page and the
    // chosen one for the rest. If the sortie is the only scene, that makes 2 or 3 on the layer.
    const int opened = c.button == BtnType::ranking ? 1 : 2;
    EXPECT_EQ(Scenes()->LayerNode(Layer::Scenes)->ChildCount(), depth + opened);
    Step(120);
    // Exact equality is meant: over 120 frames of pause not even a small step may be taken off the
    // time.
    EXPECT_FLOAT_EQ(TimeLeft(), paused_at);
    EXPECT_FLOAT_EQ(Scale(), 0.0f);

    // Back out page by page: the back key, then the pause action on the game page.
    if (opened == 2) {
      ASSERT_TRUE(App::UI::InputLink::InvokeBack());
      ASSERT_TRUE(WaitIdle());
      ASSERT_NE(Page(), nullptr);
      EXPECT_EQ(Page()->Page(), Type::Game);
      // Closing an inner page must leave the time stopped; it runs again only when the last page
      // closes.
      EXPECT_FLOAT_EQ(Scale(), 0.0f);
    }
    PressPause();
    EXPECT_EQ(TopName(), Game::Scene::kTypeName);
    EXPECT_FLOAT_EQ(Scale(), 1.0f);
    // A scale of 1 alone does not prove that the mission goes on, so the remaining time has to
    // fall as well.
    Step(60);
    EXPECT_LT(TimeLeft(), paused_at);
  }
}

TEST_F(SettingSortieTest, EnglishClosesOnlyTheLanguagePage) {
  // The fixture starts in English, so the language is changed first. Otherwise the check for Us
  // would pass even if the button did nothing.
  App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Jp);
  PressPause();
  Page()->OnClickButton(BtnType::language);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Page()->Page(), Type::Language);
  Page()->OnClickButton(BtnType::english);
  ASSERT_TRUE(WaitIdle());
  ASSERT_NE(Page(), nullptr);
  EXPECT_EQ(Page()->Page(), Type::Game);
  EXPECT_EQ(App::Manager::Instance()->Text()->Language(), App::Text::Manager::Lang::Us);
  // The default of true makes a missing entry fail, so the language must really have been stored
  // as false.
  EXPECT_FALSE(App::Manager::Instance()->Save()->GetBool(App::Text::Manager::SaveKey, true));
  EXPECT_FLOAT_EQ(Scale(), 0.0f);
}

TEST_F(SettingSortieTest, ExitEndsTheMissionAtTheTitleWithTheGameTimeRunning) {
  PressPause();
  Page()->OnClickButton(BtnType::exit);
  ASSERT_TRUE(WaitIdle());
  ASSERT_TRUE(StepUntil([this] { return TopName() == App::Scene::ScreenName::kTitle; }, 600));
  EXPECT_EQ(Game::Manager::Instance(), nullptr);
  EXPECT_EQ(Scenes()->LayerNode(Layer::Scenes)->ChildCount(), 1);
  // The pause had set the scale to 0. It has to be back at 1 on leaving, or the title would stand
  // still.
  EXPECT_FLOAT_EQ(Scale(), 1.0f);
}

TEST_F(SettingSortieTest, SoundSlidersSetAndKeepTheChannelVolumes) {
  PressPause();
  Page()->OnClickButton(BtnType::sound);
  ASSERT_TRUE(WaitIdle());
  auto* sound_page = dynamic_cast<App::Scene::Setting::Sound::Scene*>(Top());
  ASSERT_NE(sound_page, nullptr);
  auto* view = sound_page->GetView();
  ASSERT_EQ(view->mDatas.size(), 3u);
  // One index serves the slider, the save key and the channel type, so these lists must stay in
  // the order of the sound types.
  const char* keys[] = {"BGM", "SE", "ENV"};
  const float values[] = {0.2f, 0.9f, 0.0f};
  auto* sound = App::Manager::Instance()->Sound();
  for (int i = 0; i < 3; ++i) {
    view->mDatas[i].mVolumeSlider->Slider()->SetValue(values[i]);
    // The fallback of -1 lies outside the slider values, so a stored volume of 0 is not mistaken
    // for a missing one.
    EXPECT_FLOAT_EQ(App::Manager::Instance()->Save()->GetFloat(keys[i], -1), values[i]) << i;
    auto* channel = sound->Get(static_cast<App::Sound::Manager::Type>(i));
    // The channel does not take the slider value as it is but passes it through AdjustVolume.
    // Using the same function here keeps its curve out of the test.
    EXPECT_FLOAT_EQ(channel->Volume(), channel->AdjustVolume(values[i])) << i;
  }
}

TEST_F(SettingSortieTest, GamepadMappingTakesFourDifferentButtonsAndTheNextSortieUsesIt) {
  PressPause();
  Page()->OnClickButton(BtnType::gamepad);
  ASSERT_TRUE(WaitIdle());
  auto* pad = dynamic_cast<App::Scene::Setting::Gamepad::Scene*>(Top());
  ASSERT_NE(pad, nullptr);
  auto* view = pad->GetView();

  Hold("RollR", 5);  // held over several frames: taken once
  // The step counts the buttons accepted so far; it stays at 1 for a long hold and for a repeated
  // button.
  EXPECT_EQ(view->Step(), 1);
  Hold("RollR");  // already taken: ignored
  EXPECT_EQ(view->Step(), 1);
  // A partly entered mapping does not count as set up; only the fourth button completes it and
  // closes the page.
  EXPECT_FALSE(App::Scene::Setting::Gamepad::IsSetup());
  Hold("Reverse");
  Hold("RollL");
  Hold("Pitch");
  ASSERT_TRUE(WaitIdle());
  EXPECT_NE(TopName(), App::Scene::Setting::Gamepad::Scene::kTypeName);

  auto* save = App::Manager::Instance()->Save();
  // Entry k belongs to the button asked for at step k and holds the index of the action pressed:
  // RollR is 1, Reverse 3, RollL 0 and Pitch 2, in the order they were held above.
  const int expected[] = {1, 3, 0, 2};
  EXPECT_TRUE(App::Scene::Setting::Gamepad::IsSetup());
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(save->GetInt("Gamepad" + std::to_string(k), -1), expected[k]) << k;
  }

  // The next sortie's roll-left button answers the action now mapped to it.
  Game::Manager::Destroy();
  StartSortie();
  Game::View* hud = Game::Manager::Instance()->GameView.Get();
  const char* actions[] = {"RollR", "Reverse", "RollL", "Pitch"};
  for (int k = 0; k < 4; ++k) {
    // The new view has to show the mapping button by button: button 0, whose own action is RollL,
    // now listens to RollR.
    EXPECT_EQ(hud->PressIcon(static_cast<Game::View::ButtonType>(k))->mPressAction, actions[k]);
  }
  int rolled_left = 0;
  // The button's own handler is replaced by a counter, so the check is about the input reaching
  // it. Three held frames must give a single click.
  hud->onClick[0] = [&] { ++rolled_left; };
  Hold("RollR");
  EXPECT_EQ(rolled_left, 1);
}

TEST_F(SettingSortieTest, UnsetOrDamagedMappingKeepsEveryManoeuvreOnItsOwnAction) {
  auto* save = App::Manager::Instance()->Save();
  // The value is in the save, but no mapping has been completed, so button 0 still answers with
  // its own index.
  save->Set("Gamepad0", 3);  // stored without a finished mapping
  EXPECT_EQ(App::Scene::Setting::Gamepad::GetConvertedButtonIndex(0), 0);
  // Storing an entry makes the mapping count as set, which is why button 0 now returns the 3 saved
  // earlier. The 7 itself is refused and button 1 falls back to 1; button 2 has no entry and falls
  // back to 2.
  App::Scene::Setting::Gamepad::SetConvertedButtonIndex(1, 7);  // out of range
  EXPECT_EQ(App::Scene::Setting::Gamepad::GetConvertedButtonIndex(1), 1);
  EXPECT_EQ(App::Scene::Setting::Gamepad::GetConvertedButtonIndex(0), 3);
  EXPECT_EQ(App::Scene::Setting::Gamepad::GetConvertedButtonIndex(2), 2);
}

TEST_F(SettingSortieTest, FirstPlayOpensTheControlPageOverTheStoppedMission) {
  // The play count must be in place before the mission starts, so the sortie from SetUp is thrown
  // away and a new one begun.
  App::Manager::Instance()->User()->SetPlayCount(1);
  Game::Manager::Destroy();
  StartSortie();
  ASSERT_TRUE(StepUntil([this] { return Page() != nullptr; }, 400));
  EXPECT_EQ(Page()->Page(), Type::Control);
  ASSERT_TRUE(WaitIdle());
  const float paused_at = TimeLeft();
  Step(60);
  EXPECT_FLOAT_EQ(TimeLeft(), paused_at);
  // No game page lies beneath the control page here, so one step back returns to the flight and
  // starts the time again.
  ASSERT_TRUE(App::UI::InputLink::InvokeBack());
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(TopName(), Game::Scene::kTypeName);
  EXPECT_FLOAT_EQ(Scale(), 1.0f);
  Step(30);
  EXPECT_LT(TimeLeft(), paused_at);
}

TEST_F(SettingSortieTest, DisplayChoicesStepThroughTheOfferedValuesAndStoreThem) {
  PressPause();
  Page()->OnClickButton(BtnType::display);
  ASSERT_TRUE(WaitIdle());
  ASSERT_EQ(Page()->Page(), Type::Display);
  auto& choices = Page()->GetView()->mDisplayChoices;
  ASSERT_EQ(choices.size(), 3u);
  auto* save = App::Manager::Instance()->Save();
  // Inside this test the name hides the fixture's Step(), so frames cannot be stepped by that
  // short name here.
  struct Step {
    int choice;
    const char* key;
    int value;  // stored after the press (a bool as 0/1)
    const char* caption;
  };
  // The presses build on each other: choice 0 reaches 8 with the first press and wraps round to 1,
  // shown as Off, with the second.
  const Step steps[] = {
      {0, App::DisplaySettings::kSamplesKey, 8, "Anti-aliasing: 8x"},
      {0, App::DisplaySettings::kSamplesKey, 1, "Anti-aliasing: Off"},
      {1, App::DisplaySettings::kVsyncKey, 0, "VSync: Off"},
      {2, App::DisplaySettings::kFrameCapKey, 30, "Frame Cap: 30 fps"},
  };
  for (const Step& step : steps) {
    choices[step.choice]->mButton->Invoke();
    // Vsync is saved as a bool and the others as ints, so each needs its own getter. The
    // fallbacks, true and -1, differ from the expected values, so a press that stores nothing
    // fails.
    const int stored =
        step.choice == 1 ? save->GetBool(step.key, true) : save->GetInt(step.key, -1);
    EXPECT_EQ(stored, step.value) << step.caption;
    EXPECT_EQ(choices[step.choice]->mButton->Text()->Text(), step.caption);
  }
}

}  // namespace

namespace {

// The top page over the title, as the title's settings button opens it.
class SettingTopTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    App::Manager::Instance()->Text()->SetLang(App::Text::Manager::Lang::Us);
    // The argument travels as std::any, which gives a value back only as the exact type put in, so
    // a full Setting::Arg is built here instead of passing the bare page type.
    ASSERT_TRUE(Scenes()->AddByName(App::Scene::ScreenName::kSetting, Layer::Scenes,
                                    std::any(App::Scene::Setting::Arg{Type::Top})));
    ASSERT_TRUE(WaitIdle());
    ASSERT_NE(Page(), nullptr);
  }
  App::Scene::Manager* Scenes() { return App::Manager::Instance()->Scene(); }
  App::Scene::Base::Scene* Top() { return Scenes()->GetCurrentScene(Layer::Scenes); }
  App::Scene::Setting::Scene* Page() { return dynamic_cast<App::Scene::Setting::Scene*>(Top()); }
  // Null while a page is on top, so it also serves to wait for a dialog to appear.
  App::Scene::CommonDialog::Scene* Dialog() {
    return dynamic_cast<App::Scene::CommonDialog::Scene*>(Top());
  }
};

TEST_F(SettingTopTest, RemovalAsksFirstAndOnlyYesRemovesThenSaysSo) {
  auto* user = App::Manager::Instance()->User();
  user->SetPlayCount(3);
  // Button 1 declines and button 0 confirms. The refusal comes first, and the settings page must
  // be on top again afterwards for the second round to press its button.
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    Page()->OnClickButton(BtnType::ranking_remove);
    ASSERT_TRUE(WaitIdle());
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->GetArg()->mDescText, "#ranking_remove_confirm");
    Dialog()->OnClick(answer);
    ASSERT_TRUE(WaitIdle());
  }
  // The confirmation closes before the removal reports back, so the second dialog is waited for
  // and told from the first by its text.
  ASSERT_TRUE(StepUntil([this] { return Dialog() != nullptr; }, 600));
  EXPECT_EQ(Dialog()->GetArg()->mDescText, "#ranking_removed");
  // The count set to 3 above shows that the user's data was cleared along with the ranking.
  EXPECT_EQ(user->PlayCount(), 0);
}

TEST_F(SettingTopTest, AchievementsOpenFromTheTopPageWithItsBadge) {
  auto* button = Page()->GetView()->mButtons[5].Get();
  // Buttons and their types are parallel lists. This check ties index 5 to the achievements
  // button, so a changed order fails here and not at the badge.
  ASSERT_EQ(Page()->GetView()->mBtnTypes[5], BtnType::achieve);
  auto* badge = button->GetGameObject()->GetComponent<App::Scene::Achieve::AchieveButton>();
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->mBadgeActive->ActiveSelf());
  Page()->OnClickButton(BtnType::achieve);
  ASSERT_TRUE(WaitIdle());
  // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
  EXPECT_STREQ(Top()->TypeName(), App::Scene::Achieve::Scene::kTypeName);
}

}  // namespace
