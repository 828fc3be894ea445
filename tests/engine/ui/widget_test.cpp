/*
 * Tests the interactive widgets: a text input field driven by pointer, key and text events, and an
 * animator driven by triggers and stepped time. Input goes through the event system, which passes
 * text and keys to the field that a press has focused. Both fixtures connect the widgets'
 * callbacks to vectors, so tests can check how often and in what order something was reported as
 * well as the resulting state. The last test checks the easing curves on their own.
 */
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/ui/animator.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "ui_fixture.h"

namespace {

using Engine::InputField;
using Engine::PointerPhase;
using Engine::UiKey;
using Engine::Vector2;

class InputFieldTest : public Testing::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    mEvents = Engine::EventSystem::GetOrCreate();
    // The hook is static and captures this fixture, so TearDown has to clear it before the object
    // goes away.
    Engine::EventSystem::SetTextInputHook([this](bool active, Engine::Rect rect) {
      mHook.push_back({active, rect});
    });
    auto* box = MakeGraphic<Engine::Image>("field", Root(), {0, 0}, {200, 40});
    mField = box->GetGameObject()->AddComponent<InputField>();
    mText = MakeGraphic<Engine::Text>("text", Rt(box), {0, 0}, {0, 0});
    // The label was created with zero size; stretching makes it fill the 200 by 40 box.
    Rt(mText)->SetFullStretch();
    mText->mFontSize = 20;
    mPlaceholder = MakeGraphic<Engine::Text>("placeholder", Rt(box), {0, 0}, {0, 0});
    mPlaceholder->mText = "name";
    mField->mTextComponent = mText;
    mField->mPlaceholder = mPlaceholder;
    mField->onValueChanged = [this](const std::string& s) { mValues.push_back(s); };
    mField->onEndEdit = [this](const std::string& s) { mEnded.push_back(s); };
    mField->onSubmit = [this](const std::string& s) { mSubmitted.push_back(s); };
    // Runs a frame once the field, its labels and its callbacks are all connected, so tests start
    // from a settled field.
    Step();
  }

  void TearDown() override {
    Engine::EventSystem::SetTextInputHook({});
    UiFixture::TearDown();
  }

  // Pointer positions are in pixels. The field covers 400 by 80 of them, so {100, 40} is inside
  // it.
  void Focus() {
    mEvents->ProcessPointer(0, {100, 40}, PointerPhase::Down);
    mEvents->ProcessPointer(0, {100, 40}, PointerPhase::Up);
  }

  // One call of the text input hook: whether input starts or stops, and the field's rect in
  // pixels.
  struct HookCall {
    bool active;
    Engine::Rect rect;
  };

  Engine::EventSystem* mEvents = nullptr;
  InputField* mField = nullptr;
  Engine::Text* mText = nullptr;
  Engine::Text* mPlaceholder = nullptr;
  std::vector<HookCall> mHook;
  std::vector<std::string> mValues, mEnded, mSubmitted;
};

TEST_F(InputFieldTest, PressFocusesAndStartsTextInput) {
  EXPECT_FALSE(mEvents->HasTextFocus());
  // Without a focused field the text is refused, and the return value tells the caller so.
  EXPECT_FALSE(mEvents->ProcessText("ignored"));
  Focus();
  EXPECT_TRUE(mField->IsFocused());
  EXPECT_TRUE(mEvents->HasTextFocus());
  ASSERT_EQ(mHook.size(), 1u);
  EXPECT_TRUE(mHook[0].active);
  // The 200 by 40 unit box at scale 2.
  EXPECT_EQ(mHook[0].rect, Engine::Rect(0, 0, 400, 80));
  EXPECT_TRUE(mEvents->ProcessText("hi"));
  EXPECT_EQ(mField->GetText(), "hi");
  EXPECT_EQ(mText->mText, "hi");
}

TEST_F(InputFieldTest, CharacterLimitCountsCodePoints) {
  mField->mCharacterLimit = 3;
  Focus();
  mEvents->ProcessText("あいうえお");
  // Five characters are typed and the first three are kept; the excess is cut off instead of the
  // whole input being rejected.
  EXPECT_EQ(mField->GetText(), "あいう");
  EXPECT_EQ(mField->CaretPosition(), 3);
  mEvents->ProcessText("x");
  EXPECT_EQ(mField->GetText(), "あいう");
  mEvents->ProcessKey(UiKey::Backspace);
  EXPECT_EQ(mField->GetText(), "あい");
  mEvents->ProcessText("😀z");  // a four-byte character counts once
  EXPECT_EQ(mField->GetText(), "あい😀");
  mField->SetText("abcdef");
  // Text set from code is cut to the limit as well.
  EXPECT_EQ(mField->GetText(), "abc");
}

TEST_F(InputFieldTest, EditingKeysMoveTheCaretAndDelete) {
  Focus();
  mEvents->ProcessText("日本語");
  mEvents->ProcessKey(UiKey::Left);
  mEvents->ProcessKey(UiKey::Left);
  // The caret was at 3 and two Lefts put it at 1, so x goes after the first character and the
  // caret moves to 2. The Delete that follows removes the character behind that position, 本.
  mEvents->ProcessText("x");
  EXPECT_EQ(mField->GetText(), "日x本語");
  mEvents->ProcessKey(UiKey::Delete);
  EXPECT_EQ(mField->GetText(), "日x語");
  mEvents->ProcessKey(UiKey::Home);
  mEvents->ProcessKey(UiKey::Backspace);  // nothing before the caret
  mEvents->ProcessKey(UiKey::Delete);
  EXPECT_EQ(mField->GetText(), "x語");
  mEvents->ProcessKey(UiKey::End);
  mEvents->ProcessKey(UiKey::Right);
  // Right at the end of the text leaves the caret where it is.
  EXPECT_EQ(mField->CaretPosition(), 2);
  // There are four entries although six edits were attempted with the keys and text above counted
  // together with the caret moves: only real changes are reported, and the Backspace at the start
  // is not among them.
  EXPECT_EQ(mValues, (std::vector<std::string>{"日本語", "日x本語", "日x語", "x語"}));
}

TEST_F(InputFieldTest, EnterSubmitsAndEndsEditing) {
  Focus();
  mEvents->ProcessText("pilot");
  EXPECT_TRUE(mEvents->ProcessKey(UiKey::Enter));
  EXPECT_FALSE(mField->IsFocused());
  EXPECT_FALSE(mEvents->HasTextFocus());
  EXPECT_EQ(mSubmitted, (std::vector<std::string>{"pilot"}));
  EXPECT_EQ(mEnded, (std::vector<std::string>{"pilot"}));
  // One hook call came from gaining focus and the second from losing it.
  ASSERT_EQ(mHook.size(), 2u);
  EXPECT_FALSE(mHook[1].active);
}

TEST_F(InputFieldTest, EscapeRestoresTheTextFromBeforeFocus) {
  mField->SetText("old");
  Focus();
  mEvents->ProcessText("er");
  EXPECT_EQ(mField->GetText(), "older");
  mEvents->ProcessKey(UiKey::Escape);
  EXPECT_EQ(mField->GetText(), "old");
  EXPECT_FALSE(mField->IsFocused());
  // The old text is restored before the end of editing is reported, so the callback receives "old"
  // and not "older".
  EXPECT_EQ(mEnded, (std::vector<std::string>{"old"}));
}

TEST_F(InputFieldTest, PressingElsewhereEndsEditing) {
  Focus();
  mEvents->ProcessText("a");
  // This is outside the field's 400 by 80 pixels. The press alone ends editing, with no release
  // needed.
  mEvents->ProcessPointer(0, {900, 900}, PointerPhase::Down);
  EXPECT_FALSE(mField->IsFocused());
  EXPECT_EQ(mEnded, (std::vector<std::string>{"a"}));
}

// One filter case: the text typed in a single call and what the field should keep of it.
struct ContentCase {
  Engine::InputContentType type;
  const char* typed;
  const char* kept;
};

void PrintTo(const ContentCase& c, std::ostream* os) {
  *os << c.typed;
}

// InputFieldTest already brings in the GoogleTest base class, so only the parameter interface is
// added. TestWithParam would bring in that base a second time.
class InputContentTest : public InputFieldTest,
                         public ::testing::WithParamInterface<ContentCase> {};

TEST_P(InputContentTest, ContentTypeFiltersTypedText) {
  mField->mContentType = GetParam().type;
  Focus();
  mEvents->ProcessText(GetParam().typed);
  EXPECT_EQ(mField->GetText(), GetParam().kept);
}

// Characters are judged by position as well as kind: the second minus and the second dot are
// dropped because one came before. The alphanumeric type also rejects the Japanese letter, and the
// standard type drops newline and tab.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputContentTest,
    ::testing::Values(ContentCase{Engine::InputContentType::IntegerNumber, "-12a3-4", "-1234"},
                      ContentCase{Engine::InputContentType::DecimalNumber, "1.2.3", "1.23"},
                      ContentCase{Engine::InputContentType::Alphanumeric, "ab c!1あ", "abc1"},
                      ContentCase{Engine::InputContentType::Standard, "a\nb\tc", "abc"}));

TEST_F(InputFieldTest, PasswordShowsMaskAndPlaceholderShowsWhenEmpty) {
  EXPECT_TRUE(mPlaceholder->Enabled());
  mField->mContentType = Engine::InputContentType::Password;
  Focus();
  mEvents->ProcessText("秘密");
  // One star for each character, not each byte: the two characters take six bytes. Only the label
  // is masked, and GetText still returns the real text.
  EXPECT_EQ(mText->mText, "**");
  EXPECT_EQ(mField->GetText(), "秘密");
  EXPECT_FALSE(mPlaceholder->Enabled());
}

TEST_F(InputFieldTest, FocusedFieldDrawsACaretAfterTheText) {
  mField->mCaretBlinkRate = 0;
  // Nothing else in the scene is magenta, so a vertex of this colour can only come from the caret.
  mField->mCaretColor = {1, 0, 1, 1};
  Focus();
  mEvents->ProcessText("ab");
  Step();
  bool caret = false;
  auto lists = Draw();
  for (const auto& v : lists[0].vertices) {
    caret = caret || (v.r == 255 && v.g == 0 && v.b == 255);
  }
  EXPECT_TRUE(caret);
  mEvents->ProcessKey(UiKey::Enter);
  // A frame is stepped after Enter before drawing again, and then no caret vertex may be left.
  Step();
  lists = Draw();
  for (const auto& v : lists[0].vertices) {
    EXPECT_FALSE(v.r == 255 && v.g == 0 && v.b == 255);
  }
}

class AnimatorTest : public Testing::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    mPanel = MakeGraphic<Engine::Image>("panel", Root(), {0, 0}, {100, 100});
    mAnimator = mPanel->GetGameObject()->AddComponent<Engine::Animator>();
    mAnimator->onStateEnd = [this](const std::string& s) { mEnded.push_back(s); };
    mAnimator->onEvent = [this](int id) { mEvents.push_back(id); };
    // The state lasts 0.5 s: scale shrinks over all of it, alpha fades in the second half, and
    // event 7 fires at 0.3 s. The tweens have a null target, and the tests see them act on the
    // animator's own panel.
    auto& out = mAnimator->AddState("out", 0.5f);
    out.tweens.push_back(
        Engine::Tween::LocalScale(nullptr, {1, 1, 1}, {0, 0, 1}, 0, 0.5f, Engine::Ease::Linear));
    out.tweens.push_back(Engine::Tween::GraphicAlpha(nullptr, 1, 0, 0.25f, 0.25f));
    out.events.push_back({0.3f, 7});
    Step();
  }

  Engine::Image* mPanel = nullptr;
  Engine::Animator* mAnimator = nullptr;
  std::vector<std::string> mEnded;
  std::vector<int> mEvents;
};

TEST_F(AnimatorTest, TriggerRunsTheStateAndReportsItsEndOnce) {
  ASSERT_TRUE(mAnimator->SetTrigger("out"));
  EXPECT_TRUE(mAnimator->IsPlaying());
  StepSeconds(0.25);
  // Half of the 0.5 s has passed, so the linear scale is halfway from 1 to 0.
  EXPECT_NEAR(mPanel->GetTransform()->LocalScale().x, 0.5f, 0.02f);
  EXPECT_NEAR(mPanel->mColor.a, 1.0f, 0.08f);  // the fade starts at 0.25 s
  EXPECT_TRUE(mEnded.empty());
  EXPECT_TRUE(mEvents.empty());

  // The total is now 0.4 s, past the event but before the end. The next step takes it to 0.6 s,
  // past the end, where the final values must be exact.
  StepSeconds(0.15);
  EXPECT_EQ(mEvents, std::vector<int>{7});
  StepSeconds(0.2);
  EXPECT_EQ(mEnded, std::vector<std::string>{"out"});
  EXPECT_TRUE(mAnimator->HasFinished("out"));
  EXPECT_FLOAT_EQ(mPanel->GetTransform()->LocalScale().x, 0.0f);
  EXPECT_FLOAT_EQ(mPanel->mColor.a, 0.0f);

  // Another second must add neither a second end nor a second event.
  StepSeconds(1);
  EXPECT_EQ(mEnded.size(), 1u);
  EXPECT_EQ(mEvents.size(), 1u);
}

TEST_F(AnimatorTest, UnknownTriggerWarnsAndChangesNothing) {
  EXPECT_FALSE(mAnimator->SetTrigger("missing"));
  EXPECT_TRUE(LogContains("no state for trigger missing"));
  EXPECT_FALSE(mAnimator->IsPlaying());
}

TEST_F(AnimatorTest, MappedTriggerAndChainedStates) {
  auto& open = mAnimator->AddState("open", 0.2f);
  open.tweens.push_back(Engine::Tween::LocalScale(nullptr, {0, 0, 1}, {1, 1, 1}, 0, 0.2f));
  // The next state is named before it exists; idle is added afterwards, ahead of the trigger.
  open.next = "idle";
  auto& idle = mAnimator->AddState("idle", 1.0f);
  idle.loop = true;
  // Here the trigger and the state have different names. The other tests add no mapping and
  // trigger a state by its own name.
  mAnimator->AddTrigger("entry", "open");

  ASSERT_TRUE(mAnimator->SetTrigger("entry"));
  EXPECT_EQ(mAnimator->CurrentState(), "open");
  // 0.3 s is past the 0.2 s of open, so its end is reported and idle takes over in the same run.
  StepSeconds(0.3);
  EXPECT_EQ(mEnded, std::vector<std::string>{"open"});
  EXPECT_EQ(mAnimator->CurrentState(), "idle");
  StepSeconds(3);  // a looping state never ends
  EXPECT_EQ(mEnded.size(), 1u);
  EXPECT_TRUE(mAnimator->IsPlaying());
}

TEST_F(AnimatorTest, RetriggerRestartsFromTheStart) {
  mAnimator->SetTrigger("out");
  StepSeconds(0.4);
  mAnimator->SetTrigger("out");
  // The start value is back as soon as the trigger is set, before any step.
  EXPECT_FLOAT_EQ(mPanel->GetTransform()->LocalScale().x, 1.0f);
  StepSeconds(0.6);
  // The interrupted first run reports no end; only the second, stepped past 0.5 s, does.
  EXPECT_EQ(mEnded, std::vector<std::string>{"out"});
}

TEST_F(AnimatorTest, ScaledTimeStopsWhenPausedUnlessUnscaled) {
  Engine::Time::SetTimeScale(0);
  mAnimator->mUseUnscaledTime = false;
  mAnimator->SetTrigger("out");
  StepSeconds(1);
  EXPECT_TRUE(mEnded.empty());
  // Changed while the state is still stuck at its start, so the next second of unscaled time
  // carries it past 0.5 s.
  mAnimator->mUseUnscaledTime = true;
  StepSeconds(1);
  EXPECT_EQ(mEnded.size(), 1u);
  // The time scale is global and would freeze later tests if left at 0.
  Engine::Time::SetTimeScale(1);
}

TEST_F(AnimatorTest, PositionTweenSurvivesLayout) {
  const Engine::Vector3 start = Rt(mPanel)->LayoutPosition();
  auto& slide = mAnimator->AddState("slide", 0.2f);
  slide.tweens.push_back(Engine::Tween::LocalPosition(
      nullptr, {}, start + Engine::Vector3{40, 0, 0}, 0, 0.2f, Engine::Ease::Linear));
  // The slide starts from where the panel stands when triggered, in place of the empty start value
  // passed above.
  slide.tweens.back().FromCurrent();
  mAnimator->SetTrigger("slide");
  StepSeconds(0.1);
  EXPECT_NEAR(Rt(mPanel)->ScreenRect().x, 40, 2.0f);  // halfway: 20 units
  StepSeconds(0.2);
  Engine::UiSystem::Layout(*mWorld);  // layout owns local positions and keeps the tween's
  EXPECT_NEAR(mPanel->GetTransform()->LocalPosition().x, start.x + 40, 1e-3);
  // The 40-unit slide is 80 pixels on screen, and the anchored position has moved by the same 40
  // units.
  EXPECT_NEAR(Rt(mPanel)->ScreenRect().x, 80, 1e-3);
  EXPECT_NEAR(Rt(mPanel)->mAnchoredPosition.x, 40, 1e-3);
}

TEST_F(AnimatorTest, CanvasGroupAndSequentialTweensOnOneProperty) {
  // The group alpha tween has no explicit target, so the group has to be on the animated object.
  auto* group = mPanel->GetGameObject()->AddComponent<Engine::CanvasGroup>();
  auto& pop = mAnimator->AddState("pop", 0.4f);
  pop.tweens.push_back(Engine::Tween::LocalScale(nullptr, {0, 0, 1}, {1.2f, 1.2f, 1}, 0, 0.2f,
                                                 Engine::Ease::Linear));
  pop.tweens.push_back(Engine::Tween::LocalScale(nullptr, {1.2f, 1.2f, 1}, {1, 1, 1}, 0.2f, 0.2f,
                                                 Engine::Ease::Linear));
  pop.tweens.push_back(Engine::Tween::GroupAlpha(nullptr, 0, 1, 0, 0.4f));
  mAnimator->SetTrigger("pop");
  // The second scale tween starts at 1.2 but not until 0.2 s. Applying its start value early would
  // show 1.2 here instead of 0.
  EXPECT_FLOAT_EQ(mPanel->GetTransform()->LocalScale().x, 0.0f);  // the first tween leads
  EXPECT_FLOAT_EQ(group->mAlpha, 0.0f);
  StepSeconds(0.1);
  EXPECT_NEAR(mPanel->GetTransform()->LocalScale().x, 0.6f, 0.05f);
  StepSeconds(0.2);
  // At 0.3 s the second tween is halfway from 1.2 to 1, giving 1.1, and alpha is at 0.3/0.4, or
  // 0.75.
  EXPECT_NEAR(mPanel->GetTransform()->LocalScale().x, 1.1f, 0.05f);
  EXPECT_NEAR(group->mAlpha, 0.75f, 0.05f);
}

TEST(EaseTest, EveryEaseStartsAtZeroAndEndsAtOne) {
  // The loop treats InOutSine as the last enumerator; an ease added after it would not be covered.
  for (int e = 0; e <= static_cast<int>(Engine::Ease::InOutSine); ++e) {
    const auto ease = static_cast<Engine::Ease>(e);
    EXPECT_NEAR(Engine::Evaluate(ease, 0), 0, 1e-5) << e;
    EXPECT_NEAR(Engine::Evaluate(ease, 1), 1, 1e-5) << e;
  }
  EXPECT_GT(Engine::Evaluate(Engine::Ease::OutBack, 0.7f), 1.0f);  // overshoots
  // At the midpoint an ease-in lags behind linear, 0.25 for the square, and the matching ease-out
  // leads with 0.75.
  EXPECT_LT(Engine::Evaluate(Engine::Ease::InQuad, 0.5f), 0.5f);
  EXPECT_GT(Engine::Evaluate(Engine::Ease::OutQuad, 0.5f), 0.5f);
}

}  // namespace
