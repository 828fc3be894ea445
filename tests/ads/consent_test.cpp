/*
 * Runs the consent flow from application start to its final status and checks which answer is
 * stored and whether ads may start. The parameterised tests preset the stored answer and the
 * simulated failure, press a dialog button where one is expected, and compare the outcome. The
 * others keep their settings in a file, so an answer can be followed across relaunches. The flow
 * begins with the application, so its inputs must be in place before the base SetUp or a Restart.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "ads_fixture.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"

namespace {

using App::Ads::ConsentManager;
using App::Ads::ConsentForm::Answer;
using Status = App::Ads::ConsentManager::GdprStatus;

struct ConsentCase {
  const char* name;
  Answer stored;         // from an earlier launch
  bool form_available;   // the run may show the form
  std::string controls;  // "ConsentFault"
  int pressed;           // the dialog's button the player presses; -1 = no dialog expected
  Status status;
  Answer stored_after;
};

class ConsentTest : public Testing::AdsFixture, public ::testing::WithParamInterface<ConsentCase> {
 protected:
  // The members are filled before the base SetUp because Configure reads them while the root is
  // being built; set later, they would miss the flow.
  void SetUp() override {
    const ConsentCase& c = GetParam();
    mConsentAnswer = static_cast<int>(c.stored);
    mConsentForm = c.form_available;
    if (!c.controls.empty()) {
      // Stored under the command's save key, so the control is already in force when the flow
      // starts. Running the command from the test body would be too late.
      mPresets.push_back({App::Command::SaveKey("ConsentFault"), c.controls});
    }
    AdsFixture::SetUp();
  }
  void OnStarted() override { EnableNetworks(); }  // the flow itself is what is tested

  // The cast gives null when another scene is on top, so the same call tells whether the dialog is
  // open.
  App::Scene::CommonDialog::Scene* Dialog() const {
    return dynamic_cast<App::Scene::CommonDialog::Scene*>(
        App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
  }
};

TEST_P(ConsentTest, FlowEndsInOneStatus) {
  const ConsentCase& c = GetParam();
  if (c.pressed >= 0) {
    ASSERT_TRUE(StepUntil([&] { return Dialog() != nullptr; }, 300));
    EXPECT_EQ(ConsentManager::Status(), Status::NotReady);
    const auto* arg = Dialog()->GetArg();
    ASSERT_NE(arg, nullptr);
    EXPECT_EQ(arg->mTitleText, "#consent_title");
    EXPECT_EQ(arg->mButtonType.mBackIndex, -1);  // an answer is needed
    Step(30);
    Dialog()->OnClick(c.pressed);
  }
  ASSERT_TRUE(StepUntil([] { return ConsentManager::IsReady(); }, 300));
  EXPECT_EQ(ConsentManager::Status(), c.status);
  EXPECT_EQ(App::Ads::ConsentForm::StoredAnswer(), c.stored_after);
  WaitIdle();
  if (c.pressed < 0) {
    EXPECT_EQ(Dialog(), nullptr);  // nobody was asked
  }
  // Ads follow the status: no network is touched unless it is OK.
  EXPECT_TRUE(Request(App::Ads::AdType::Reward, true, true).has_value());
  // Checks both directions: with status OK the preload must have started the network, and with any
  // other status it must not have.
  EXPECT_EQ(Unit()->InitState() == App::Ads::Base::State::Ready, c.status == Status::OK);
}

// The failure cases end in NG without changing the stored answer. In "InformationFails" an earlier
// Allowed stays stored although no ads may run in this launch.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, ConsentTest,
    ::testing::Values(
        ConsentCase{"AllowedEarlier", Answer::Allowed, true, "", -1, Status::OK, Answer::Allowed},
        ConsentCase{"RefusedEarlierIsNotAskedAgain", Answer::Refused, true, "", -1, Status::NG,
                    Answer::Refused},
        ConsentCase{"NoFormNoAnswer", Answer::None, false, "", -1, Status::NG, Answer::None},
        ConsentCase{"FirstRunAllows", Answer::None, true, "", 0, Status::OK, Answer::Allowed},
        ConsentCase{"FirstRunRefuses", Answer::None, true, "", 1, Status::NG, Answer::Refused},
        ConsentCase{"InformationFails", Answer::Allowed, true, "fail_init", -1, Status::NG,
                    Answer::Allowed},
        ConsentCase{"FormFailsToLoad", Answer::None, true, "fail_load", -1, Status::NG,
                    Answer::None},
        ConsentCase{"FormFailsToShow", Answer::None, true, "fail_show", -1, Status::NG,
                    Answer::None}),
    [](const auto& info) { return std::string(info.param.name); });

class ConsentResetTest : public Testing::AdsFixture {
 protected:
  void SetUp() override {
    mPath = TempPath("prefs.sqlite");
    std::filesystem::remove(mPath);
    // 0 keeps Configure from writing an answer. Otherwise each restart would overwrite the one the
    // player gave.
    mConsentAnswer = 0;
    mConsentForm = true;
    mNextStore = Engine::PrefStore::OpenFile(mPath);
    AdsFixture::SetUp();
  }
  void OnStarted() override {}
  // Flushes first so that the file holds the latest answer, then opens it again, because Configure
  // moved the previous store out of mNextStore.
  void Relaunch() {
    App::Manager::Instance()->Save()->Flush();
    mNextStore = Engine::PrefStore::OpenFile(mPath);
    Restart();
  }
  App::Scene::CommonDialog::Scene* Dialog() const {
    return dynamic_cast<App::Scene::CommonDialog::Scene*>(
        App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
  }
  std::filesystem::path mPath;
};

TEST_F(ConsentResetTest, AnswerIsKeptUntilTheSettingsResetIt) {
  ASSERT_TRUE(StepUntil([&] { return Dialog() != nullptr; }, 300));
  Dialog()->OnClick(0);
  ASSERT_TRUE(StepUntil([] { return ConsentManager::IsReady(); }, 300));
  EXPECT_TRUE(ConsentManager::IsOk());

  Relaunch();
  Step(60);
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_TRUE(ConsentManager::IsOk());

  App::Ads::ConsentForm::Reset();
  Relaunch();
  ASSERT_TRUE(StepUntil([&] { return Dialog() != nullptr; }, 300));
  EXPECT_FALSE(ConsentManager::IsReady());
}

TEST_F(ConsentResetTest, WaitStatusCompletesOnceDecided) {
  bool done = false;
  // The flag is passed as a pointer parameter, which the coroutine keeps in its own frame while it
  // is suspended.
  auto wait = [](bool* out) -> Engine::Task<> {
    co_await ConsentManager::WaitStatus();
    *out = true;
  };
  wait(&done).Forget();
  ASSERT_TRUE(StepUntil([&] { return Dialog() != nullptr; }, 300));
  Step(60);
  EXPECT_FALSE(done);
  // Button 1 refuses. The wait must end all the same, since it waits for a decision and not for a
  // permission.
  Dialog()->OnClick(1);
  ASSERT_TRUE(StepUntil([&] { return done; }, 60));
  EXPECT_EQ(ConsentManager::Status(), Status::NG);
}

}  // namespace
