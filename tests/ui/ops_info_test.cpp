/*
 * Tests the operations notice from the remote configuration to the text and store button it shows.
 * Build writes the test's JSON to an override file, builds the application root on it and
 * instantiates the panel on a canvas; Show then runs the panel's coroutine to its end, after which
 * Message and StoreShown give the outcome. Build must come first, since it sets mInfo. URLs the
 * panel opens are collected in mOpened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_root.h"
#include "core/manager.h"
#include "engine/core/application.h"
#include "engine/core/asset_store.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "online/remote_config.h"
#include "resources/text_manager.h"
#include "scene/scene_manager.h"
#include "ui/button.h"
#include "ui/ops_info.h"
#include "ui/text_widgets.h"
#include "world_fixture.h"

namespace {

// The application root with the remote configuration's override file set
// to the values a test gives, and the notice panel on a canvas.
class OpsInfoTest : public Testing::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    Engine::Application::ResetForTests();
    App::Scene::SceneUtil::Reset();
    // The seed and the test's name go into the file name, so different tests do not overwrite each
    // other's configuration.
    mOverride = std::filesystem::temp_directory_path() /
                ("wt_opsinfo_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json");
    // Records the address and reports success, so pressing the store button opens no browser.
    Engine::Application::SetOpenUrlHandler([this](const std::string& url) {
      mOpened.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    WorldFixture::TearDown();
    std::filesystem::remove(mOverride);
    Engine::Application::ResetForTests();
  }

  void Build(const std::string& config_json, const std::string& lang = "jp") {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the root is built.
    std::ofstream(mOverride) << config_json;
    App::RegisterAllTemplates();
    App::AppRootOptions options;
    options.remote_config_override = mOverride;
    options.lang = lang;
    options.keep_logging = true;
    App::BuildAppRoot(std::move(options));
    Step();
    auto* canvas_go = Engine::GameObject::Create<Engine::RectTransform>("Canvas");
    canvas_go->AddComponent<Engine::Canvas>()->mRenderMode =
        Engine::CanvasRenderMode::ScreenSpaceOverlay;
    Engine::GameObject* go = Engine::AssetStore::Instance().Instantiate(
        App::UI::OpsInfo::kAddress, canvas_go->GetTransform(), {0, 0, 0});
    ASSERT_NE(go, nullptr);
    mInfo = go->GetComponent<App::UI::OpsInfo>();
    ASSERT_NE(mInfo, nullptr);
  }

  // Shows the notice and waits for it to finish.
  void Show() {
    bool done = false;
    // The lambda captures nothing and takes pointers, because parameters are copied into the
    // coroutine frame while captures would die with the temporary lambda at the end of the
    // statement.
    [](App::UI::OpsInfo* info, bool* d) -> Engine::Task<> {
      co_await info->Show();
      *d = true;
    }(mInfo, &done)
                                               .Forget();
    ASSERT_TRUE(StepUntil([&done] { return done; }, 300));
  }

  const std::string& Message() const { return mInfo->mTutorialText->Message(); }
  bool StoreShown() const { return mInfo->mButton->GetGameObject()->ActiveSelf(); }

  std::filesystem::path mOverride;
  App::UI::OpsInfo* mInfo = nullptr;
  std::vector<std::string> mOpened;
};

TEST_F(OpsInfoTest, HiddenWhenCreatedAndWithoutAMessage) {
  // An empty message and a required version of 0 leave nothing to announce, so Show finishes with
  // the panel still hidden.
  Build(R"({"OpsInfo_Jp": "", "OpsInfo_AppVer": 0})");
  EXPECT_FALSE(mInfo->IsShown());
  Show();
  EXPECT_FALSE(mInfo->IsShown());
  EXPECT_FALSE(StoreShown());
}

TEST_F(OpsInfoTest, WaitsForTheConfigurationThenShowsTheMessageWithoutStoreButton) {
  Build(R"({"OpsInfo_Jp": "メンテナンスのお知らせ", "OpsInfo_AppVer": 1})");
  // The configuration is still loading after the step in Build, so Show has to wait for it.
  EXPECT_FALSE(App::Manager::Instance()->RemoteConfig()->IsReady());
  Show();
  EXPECT_TRUE(App::Manager::Instance()->RemoteConfig()->IsReady());
  EXPECT_TRUE(mInfo->IsShown());
  EXPECT_EQ(Message(), "メンテナンスのお知らせ");
  EXPECT_FALSE(StoreShown());  // the required version is not above ours ("1")
}

TEST_F(OpsInfoTest, TheMessageFollowsTheLanguage) {
  // Both languages are present, so the result depends only on the language passed to Build.
  Build(R"({"OpsInfo_Jp": "日本語", "OpsInfo_Us": "English"})", "us");
  Show();
  EXPECT_EQ(Message(), "English");
}

TEST_F(OpsInfoTest, YenNBecomesALineBreak) {
  Build(R"({"OpsInfo_Jp": "一行目¥n二行目¥n三行目"})");
  Show();
  EXPECT_EQ(Message(), "一行目\n二行目\n三行目");
  auto* label = mInfo->mTutorialText->mText->mText.Get();
  // No frame is drawn in this test, so the layout is run by hand before the lines are counted.
  Engine::UiSystem::Layout(*mWorld);
  EXPECT_EQ(label->LineCount(), 3);
}

TEST_F(OpsInfoTest, AnOlderAppShowsTheUpdatePromptAndTheStoreButton) {
  Build(R"({"OpsInfo_Jp": "新機能", "OpsInfo_AppVer": 3})");
  Show();
  // The expected prompt comes from the same text table, with the required version 3 filled in. A
  // blank line separates it from the message.
  const std::string prompt =
      App::Manager::Instance()->Text()->Get("opsinfo_go_store", std::vector<std::string>{"3"});
  EXPECT_EQ(Message(), prompt + "\n\n新機能");
  ASSERT_TRUE(StoreShown());
  EXPECT_EQ(mInfo->mButton->Text()->Text(), "ストアへ");
  mInfo->mButton->Invoke();
  ASSERT_EQ(mOpened.size(), 1u);
  EXPECT_EQ(mOpened[0], "https://wingtrace.example/" + Engine::Application::productName());
}

TEST_F(OpsInfoTest, AnUpdatePromptShowsEvenWithoutAMessage) {
  Build(R"({"OpsInfo_Jp": "", "OpsInfo_AppVer": 2})");
  Show();
  EXPECT_TRUE(mInfo->IsShown());
  EXPECT_TRUE(StoreShown());
  // The first digit of the message must be the 2, so no other number stands before the required
  // version.
  EXPECT_EQ(Message().find("2"), Message().find_first_of("0123456789"));
}

TEST_F(OpsInfoTest, ADestroyedPanelDoesNotShow) {
  Build(R"({"OpsInfo_Jp": "x"})");
  // Keeps a weak handle to a part of the panel, which must be empty after the panel is destroyed.
  Engine::Ref<App::UI::MessageBalloon> balloon = mInfo->mTutorialText;
  bool done = false;
  [](App::UI::OpsInfo* info, bool* d) -> Engine::Task<> {
    co_await info->Show();
    *d = true;
  }(mInfo, &done)
                                             .Forget();
  // Destroyed while Show is still pending: the coroutine must nevertheless run to its end and set
  // done.
  Engine::Destroy(mInfo->GetGameObject());
  ASSERT_TRUE(StepUntil([&done] { return done; }, 300));
  EXPECT_FALSE(balloon);
}

TEST(OpsInfoLineBreaks, BothWrittenFormsBreak) {
  // The input holds a yen sign followed by n, and a backslash followed by n as two characters.
  // Both become one line break.
  EXPECT_EQ(App::UI::OpsInfo::LineBreaks("a¥nb\\nc"), "a\nb\nc");
  // A yen sign without a following n is left alone, so prices survive.
  EXPECT_EQ(App::UI::OpsInfo::LineBreaks("¥100"), "¥100");
}

}  // namespace
