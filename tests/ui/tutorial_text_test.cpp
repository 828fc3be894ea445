/*
 * Checks how a tutorial balloon shows, queues, drops and releases its messages, and how balloons
 * are pooled. A message travels as an Arg through Setup, which may refuse it, delay it or make it
 * wait for the one before; the tests then watch IsBusy, the active state of mRoot and the text.
 * Being busy and being visible are separate states, since a replaced message is hidden but still
 * holds the balloon. Repeat limits outlive a widget, so the fixture clears them before each test.
 */
#include "ui/tutorial_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/manager.h"
#include "core/time_scale.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"
#include "persistence/save_manager.h"
#include "ui/text_widgets.h"
#include "ui/ui_style.h"
#include "widget_fixture.h"

namespace {

using App::UI::TutorialText;
using App::UI::TutorialToggle;

// A balloon built like the in-game one: the component on the slot, the
// shown part and its label below it.
class TutorialTextTest : public Testing::WidgetFixture {
 protected:
  // The repeat records are static and would carry over from an earlier test. The balloon is hidden
  // before its slot is activated, so the widget starts with nothing on screen.
  void SetUp() override {
    WidgetFixture::SetUp();
    TutorialText::ClearRepeats();
    Engine::GameObject* slot = MakeInactive("Tutorial", {480, 160});
    auto* balloon = App::UI::Style::AddStretched("Balloon", slot->GetTransform());
    App::UI::TextBase* text = App::UI::Style::AddText(balloon, {22});
    mWidget = slot->AddComponent<TutorialText>();
    mWidget->mRoot = balloon->GetGameObject();
    mWidget->mText = text;
    balloon->GetGameObject()->SetActive(false);
    slot->SetActive(true);
  }

  // A release_time of 0 means no timeout: the message then needs Release or another condition to
  // end it.
  static TutorialText::Arg Message(const std::string& text, float release_time = 1.0f) {
    TutorialText::Arg arg;
    arg.text = text;
    arg.release_time = release_time;
    return arg;
  }

  // Setup runs as a detached task, and the step gives it a frame to act. Taking arg by value lets
  // a test send the same one repeatedly.
  void Send(TutorialText::Arg arg) {
    mWidget->Setup(std::move(arg)).Forget();
    Step();
  }

  // All three checks are needed: a message hidden by a newer one is still busy, and its text says
  // nothing about being visible.
  bool Shows(const std::string& text) const {
    return mWidget->IsBusy() && mWidget->mRoot->ActiveSelf() && mWidget->mText->Text() == text;
  }

  static float TutorialScale() { return App::Manager::Instance()->TimeScale()->Value(); }

  TutorialText* mWidget = nullptr;
};

TEST_F(TutorialTextTest, TimedMessageRunsOnRealTimeAndRestoresTheTimeScale) {
  TutorialText::Arg arg = Message("Hello", 1.0f);
  arg.time_scale = 0.25f;
  int released = 0;
  arg.on_release = [&released] { ++released; };
  Send(arg);

  ASSERT_TRUE(Shows("Hello"));
  EXPECT_FLOAT_EQ(TutorialScale(), 0.25f);

  // Real time: the slowed game clock does not stretch the message.
  StepSeconds(0.8);
  EXPECT_TRUE(Shows("Hello"));
  // 1.3 s of real time have now passed. Counted on the clock slowed to 0.25, the 1 s message would
  // last 4 s and still be showing.
  StepSeconds(0.5);
  EXPECT_FALSE(mWidget->IsBusy());
  EXPECT_FALSE(mWidget->mRoot->ActiveSelf());
  EXPECT_FLOAT_EQ(TutorialScale(), 1.0f);
  EXPECT_EQ(released, 1);
}

TEST_F(TutorialTextTest, NoTimeoutStaysUntilItsOwnerReleasesIt) {
  Send(Message("Stay", 0.0f));
  StepSeconds(5.0);
  EXPECT_TRUE(Shows("Stay"));

  // Release is a task too, so it gets 0.3 s to finish.
  mWidget->Release().Forget();
  StepSeconds(0.3);
  EXPECT_FALSE(mWidget->IsBusy());
}

TEST_F(TutorialTextTest, TutorialSwitchSuppressesOnlySkippableMessages) {
  struct Case {
    bool switch_on;
    bool skipable;
    bool shown;
  };
  // A message is dropped in one combination only: the switch is off and the message is skippable.
  const std::vector<Case> cases = {
      {true, true, true}, {true, false, true}, {false, true, false}, {false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "switch " << c.switch_on << " skipable " << c.skipable);
    TutorialToggle::SetIsOn(c.switch_on);
    EXPECT_EQ(TutorialToggle::IsOn(), c.switch_on);
    TutorialText::Arg arg = Message("Hint", 0.5f);
    arg.is_skipable = c.skipable;
    Send(arg);
    EXPECT_EQ(mWidget->IsBusy(), c.shown);
    // The 0.5 s message has to be over before the next row, or that row's message would queue
    // behind it and the check would read the wrong one.
    StepSeconds(1.0);
    ASSERT_FALSE(mWidget->IsBusy());
  }
}

TEST_F(TutorialTextTest, SwitchDefaultsToOnAndIsSaved) {
  EXPECT_TRUE(TutorialToggle::IsOn());
  TutorialToggle::SetIsOn(false);
  // The fallback passed here is true, so false can only come from the stored value.
  EXPECT_FALSE(App::Manager::Instance()->Save()->GetBool(TutorialToggle::kSaveKey, true));
}

TEST_F(TutorialTextTest, SecondMessageHidesTheFirstAndShowsAfterItsRelease) {
  Send(Message("First", 1.0f));
  ASSERT_TRUE(Shows("First"));

  Send(Message("Second", 1.0f));
  // The first is hidden at once but keeps the balloon until its release.
  EXPECT_FALSE(mWidget->mRoot->ActiveSelf());
  EXPECT_EQ(mWidget->CurrentArg().text, "First");

  // Second starts its own 1 s only when First lets go, about 1 s after both were sent. It
  // therefore still shows at 1.3 s and is over after another 1.3 s.
  StepSeconds(1.3);
  EXPECT_TRUE(Shows("Second"));
  StepSeconds(1.3);
  EXPECT_FALSE(mWidget->IsBusy());
}

TEST_F(TutorialTextTest, AHiddenMessageTakesItsArrowWithIt) {
  Engine::Transform* slot = mWidget->GetTransform();
  mWidget->mArrowRoot = MakeInactive("Arrow", {40, 40}, slot)->GetTransform();
  const Engine::GameObject* arrow = mWidget->mArrowRoot->GetGameObject();
  TutorialText::Arg first = Message("First", 1.0f);
  // Only First names an arrow target. Second has none, so the arrow has to stay hidden once Second
  // shows.
  first.arrow_t = MakeInactive("Target", {10, 10}, slot)->GetTransform();
  Send(first);
  ASSERT_TRUE(Shows("First"));
  EXPECT_TRUE(arrow->ActiveSelf());

  // The first waits out its time hidden; its arrow points at nothing and goes too.
  Send(Message("Second", 1.0f));
  EXPECT_FALSE(arrow->ActiveSelf());
  StepSeconds(0.5);
  EXPECT_EQ(mWidget->CurrentArg().text, "First");
  EXPECT_FALSE(arrow->ActiveSelf());
  StepSeconds(0.8);
  EXPECT_TRUE(Shows("Second"));
  EXPECT_FALSE(arrow->ActiveSelf());
}

TEST_F(TutorialTextTest, MessagesSentTogetherShowOneAfterTheOther) {
  // Both calls are made before any step, so the order of showing can come only from the order of
  // the calls.
  mWidget->Setup(Message("A", 0.5f)).Forget();
  mWidget->Setup(Message("B", 0.5f)).Forget();
  Step();
  // A holds the balloon (hidden by B's arrival); B waits for A's release.
  ASSERT_TRUE(mWidget->IsBusy());
  EXPECT_EQ(mWidget->CurrentArg().text, "A");
  StepSeconds(0.8);
  EXPECT_TRUE(Shows("B"));
  StepSeconds(0.8);
  EXPECT_FALSE(mWidget->IsBusy());
}

TEST_F(TutorialTextTest, DelayWaitsInRealTime) {
  TutorialText::Arg arg = Message("Later", 1.0f);
  arg.delay = 0.5f;
  Send(arg);
  // A delayed message does not make the widget busy until its delay is over.
  EXPECT_FALSE(mWidget->IsBusy());
  StepSeconds(0.6);
  EXPECT_TRUE(Shows("Later"));
}

TEST_F(TutorialTextTest, RepeatIntervalCountsGameTime) {
  TutorialText::Arg arg = Message("lockon", 0.2f);
  arg.repeat_interval = 10.0f;
  Send(arg);
  ASSERT_TRUE(mWidget->IsBusy());
  // Lets the 0.2 s message end, so a busy widget after the next Send could only mean that the
  // repeat was accepted.
  StepSeconds(0.5);

  Send(arg);
  EXPECT_FALSE(mWidget->IsBusy()) << "inside the interval";

  StepSeconds(10.0);
  Send(arg);
  EXPECT_TRUE(mWidget->IsBusy()) << "after the interval";
}

TEST_F(TutorialTextTest, RepeatCountLimitsShowingsPerText) {
  TutorialText::Arg arg = Message("once_twice", 0.2f);
  // The count belongs to the text: the third sending is refused, while a different text with the
  // same limit still shows.
  arg.repeat_count = 2;
  std::vector<bool> shown;
  for (int i = 0; i < 3; ++i) {
    Send(arg);
    shown.push_back(mWidget->IsBusy());
    StepSeconds(0.5);
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false}));

  // Another text has its own count.
  TutorialText::Arg other = Message("other", 0.2f);
  other.repeat_count = 2;
  Send(other);
  EXPECT_TRUE(mWidget->IsBusy());
}

TEST_F(TutorialTextTest, OutOfGameMessageIsDroppedAndReleased) {
  TutorialText::Arg arg = Message("InGameOnly", 1.0f);
  // The message never appears, yet on_release must run, so a caller relying on it is not left
  // waiting.
  arg.is_in_game = [] { return false; };
  bool released = false;
  arg.on_release = [&released] { released = true; };
  Send(arg);
  EXPECT_FALSE(mWidget->IsBusy());
  EXPECT_FALSE(mWidget->mRoot->ActiveSelf());
  EXPECT_TRUE(released);
}

TEST_F(TutorialTextTest, DistanceReleaseEndsWhenTheObjectsPartOrOneGoes) {
  auto* a = Engine::GameObject::Create("A");
  auto* b = Engine::GameObject::Create("B");
  // No timeout, so only the distance rule can end this message. Both objects start at the same
  // place, well within the limit of 50.
  TutorialText::Arg arg = Message("Apart", 0.0f);
  arg.release_type = TutorialText::ReleaseType::Distance;
  arg.distance_root_a = a->GetTransform();
  arg.distance_root_b = b->GetTransform();
  arg.distance = 50;
  Send(arg);
  StepSeconds(1.0);
  ASSERT_TRUE(mWidget->IsBusy());

  // 60 apart exceeds the limit of 50. The object is moved back before the second Send so that only
  // destroying a can end that showing.
  b->GetTransform()->SetPosition({0, 0, 60});
  StepSeconds(0.5);
  EXPECT_FALSE(mWidget->IsBusy());

  b->GetTransform()->SetPosition({0, 0, 0});
  Send(arg);
  ASSERT_TRUE(mWidget->IsBusy());
  Engine::Destroy(a);
  StepSeconds(0.5);
  EXPECT_FALSE(mWidget->IsBusy());
}

TEST_F(TutorialTextTest, MoveAndActionHintsPlaceTheirArrow) {
  Engine::Transform* slot = mWidget->GetTransform();
  mWidget->mArrowRoot = MakeInactive("Arrow", {40, 40}, slot)->GetTransform();
  mWidget->mActionButtonRoot = MakeInactive("Buttons", {10, 10}, slot)->GetTransform();
  // MakeInactive builds UI objects, so the plain Transform can be cast to the RectTransform that
  // holds the anchored position.
  static_cast<Engine::RectTransform*>(mWidget->mActionButtonRoot.Get())->mAnchoredPosition = {300,
                                                                                              -200};
  auto* target =
      static_cast<Engine::RectTransform*>(MakeInactive("Target", {10, 10}, slot)->GetTransform());
  target->mAnchoredPosition = {-100, 50};

  struct Case {
    TutorialText::ReleaseType type;
    Engine::Vector3 want;  // local position in the slot
    float turn;            // degrees about the view axis
  };
  // Action points at the button root and ignores arrow_t, which is set in each row: y is -200 + 64
  // = -136. The move hints use the target: 114 above it for MoveUp, -14 below it for MoveDown.
  const Case cases[] = {
      {TutorialText::ReleaseType::Action, {300, -200 + 64, 0}, 180},
      {TutorialText::ReleaseType::MoveUp, {-100, 50 + 64, 0}, 0},
      {TutorialText::ReleaseType::MoveDown, {-100, 50 - 64, 0}, 180},
  };
  for (const Case& c : cases) {
    TutorialText::Arg arg = Message("Move", 1.0f);
    arg.release_type = c.type;
    arg.arrow_t = target;
    Send(arg);
    const int type = static_cast<int>(c.type);
    ASSERT_TRUE(mWidget->IsBusy()) << type;
    const Engine::Transform* arrow = mWidget->mArrowRoot.Get();
    EXPECT_TRUE(arrow->GetGameObject()->ActiveSelf()) << type;
    EXPECT_NEAR(arrow->LocalPosition().x, c.want.x, 1e-3f) << type;
    EXPECT_NEAR(arrow->LocalPosition().y, c.want.y, 1e-3f) << type;
    // Turning the up vector shows the direction directly: y is 1 unturned and -1 after 180
    // degrees. Two quaternions with opposite signs can mean the same rotation, so comparing them
    // would be less clear.
    const float up_y = (arrow->LocalRotation() * Engine::Vector3::Up()).y;
    EXPECT_NEAR(up_y, c.turn == 0 ? 1.0f : -1.0f, 1e-4f) << type;
    StepSeconds(2.0);
    EXPECT_FALSE(mWidget->IsBusy()) << type << " ends by its release time";
    EXPECT_FALSE(arrow->GetGameObject()->ActiveSelf()) << type;
  }
}

}  // namespace

// Balloons made from the template come from a pool: a released one is handed out again.
TEST_F(TutorialTextTest, CreatedBalloonReturnsToItsPoolOnRelease) {
  TutorialText::Arg arg = Message("Pooled", 0.5f);
  arg.ui_root = mWidget->GetTransform()->Parent();
  // Create also starts the message, so no Setup call follows. The next Create must return this
  // same object with the new text.
  TutorialText* first = TutorialText::Create(arg);
  ASSERT_NE(first, nullptr);
  Step();
  EXPECT_TRUE(first->IsBusy());
  EXPECT_EQ(first->mText->Text(), "Pooled");
  EXPECT_TRUE(first->mRoot->ActiveSelf());

  StepSeconds(1.0);
  EXPECT_FALSE(first->IsBusy());
  EXPECT_FALSE(first->GetGameObject()->ActiveSelf());  // back in the pool

  arg.text = "Again";
  TutorialText* second = TutorialText::Create(arg);
  EXPECT_EQ(second, first);
  Step();
  EXPECT_EQ(second->mText->Text(), "Again");
}

TEST_F(TutorialTextTest, CreateWithAnUnknownTemplateGivesNothing) {
  TutorialText::Arg arg = Message("Lost");
  arg.prefab = "InGame/NoSuchBalloon";
  // An unknown template gives null, so callers have to check the result.
  EXPECT_EQ(TutorialText::Create(arg), nullptr);
}
