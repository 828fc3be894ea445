/*
 * Drives the review question from Show to its finish callback and checks when it asks, what an
 * answer starts and that the callback runs once. The fixture replaces the static onRequestFlow
 * hook by a counter, so no real review flow is started.
 */
#include "scene/review.h"

#include <gtest/gtest.h>

#include "core/manager.h"
#include "persistence/save_manager.h"
#include "scene/common_dialog.h"
#include "scene/scene_manager.h"
#include "support/app_fixture.h"

namespace {

class ReviewTest : public Testing::AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    mSavedFlow = App::Review::Review::onRequestFlow;
    App::Review::Review::onRequestFlow = [this] {
      ++mFlows;
      return true;
    };
  }
  void TearDown() override {
    // The hook is static and outlives the test, while the lambda holds this fixture's pointer, so
    // it must be put back.
    App::Review::Review::onRequestFlow = mSavedFlow;
    AppFixture::TearDown();
  }
  // Null when the top scene is no message box, which is how a case without a question is
  // recognised.
  App::Scene::CommonDialog::Scene* Question() {
    return dynamic_cast<App::Scene::CommonDialog::Scene*>(
        App::Manager::Instance()->Scene()->GetCurrentScene(App::Scene::Layer::Scenes));
  }

  std::function<bool()> mSavedFlow;
  int mFlows = 0;
};

TEST_F(ReviewTest, EveryPathFinishesOnceAndTheQuestionIsAskedOnce) {
  struct Case {
    const char* name;
    bool check_once;
    int answer;  // button index; -1 = no question expected
    int flows;
  };
  // In order: the flag is set by the first question, whatever the answer.
  const Case cases[] = {
      {"no", true, 1, 0},
      {"already asked", true, -1, 0},
      {"the settings ask again: yes", false, 0, 1},
      {"mask", false, 1, 0},
  };
  auto* review = App::Manager::Instance()->Review();
  ASSERT_NE(review, nullptr);
  EXPECT_FALSE(review->IsAlreadyReviewed());
  // The cases share one save, so their order matters: the first question sets the flag, the second
  // case is therefore skipped, and the last two ask again because check_once is false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int finished = 0;
    mFlows = 0;
    review->Show([&finished] { ++finished; }, c.check_once);
    ASSERT_TRUE(WaitIdle());
    if (c.answer >= 0) {
      ASSERT_NE(Question(), nullptr);
      EXPECT_EQ(Question()->GetArg()->mDescText, "#review_desc");
      EXPECT_TRUE(review->IsAlreadyReviewed());  // set before the answer
      Question()->OnClick(c.answer);
      ASSERT_TRUE(WaitIdle());
      Step(3);
    } else {
      EXPECT_EQ(Question(), nullptr);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(mFlows, c.flows);
  }
  EXPECT_TRUE(App::Manager::Instance()->Save()->GetBool(App::Review::Review::kSaveKey, false));
}

}  // namespace
