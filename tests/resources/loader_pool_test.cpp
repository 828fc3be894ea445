/*
 * Checks the path from an asset address to a live game object and back into a pool. The fixture
 * registers a template under "Test/Bullet"; the loader builds objects from it, and pools keep
 * released ones for reuse up to a maximum. PoolInstance is a handle on one pooled object that
 * gives it back once. Destruction and loader callbacks finish in a later frame, so tests step the
 * app before checking them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>
#include "app_fixture.h"
#include "core/manager.h"

#include "engine/core/asset_store.h"
#include "resources/loader.h"
#include "resources/pool.h"

namespace {

// An empty component that gives PoolInstance::Create a type to ask for on the pooled object.
struct Marker : Engine::Behaviour {};

class LoaderPoolTest : public Testing::AppFixture {
 protected:
  // The asset store is a singleton shared with the app, and the template is registered anew for
  // each test. The function builds a fresh object per call under the given parent.
  void SetUp() override {
    AppFixture::SetUp();
    Engine::AssetStore::Instance().RegisterTemplate("Test/Bullet", [](Engine::Transform* parent) {
      auto* go = Engine::GameObject::Create("Bullet", parent);
      go->AddComponent<Marker>();
      return go;
    });
  }
  App::Pool::PoolGameObject* Pools() { return App::Manager::Instance()->PoolGameObject(); }
};

TEST_F(LoaderPoolTest, InstantiateCarriesTheTemplateNameWithoutCloneSuffix) {
  auto* parent = Engine::GameObject::Create("Parent");
  auto* go = App::Loader::Manager::Instantiate("Test/Bullet", parent->GetTransform(), {1, 2, 3});
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->Name(), "Bullet");
  EXPECT_EQ(go->GetTransform()->Parent(), parent->GetTransform());
  EXPECT_EQ(go->GetTransform()->Position(), (Engine::Vector3{1, 2, 3}));
}

TEST_F(LoaderPoolTest, UnknownAddressLogsAnErrorAndYieldsNothing) {
  EXPECT_EQ(App::Loader::Manager::Instantiate("Test/Missing", nullptr, {}), nullptr);
  EXPECT_EQ(App::Loader::Manager::Load<Engine::TextAsset>("Test/Missing"), nullptr);
  // One error is due from each of the two failed calls; further error lines are tolerated.
  EXPECT_GE(LogCount(Engine::LogLevel::Error), 2);
}

TEST_F(LoaderPoolTest, CallbackFormsReturnAtOnceAndCompleteInALaterFrame) {
  Engine::GameObject* made = nullptr;
  bool called = false;
  // In this form the object arrives through the callback, so the return value is null even for a
  // valid address. The callback writes to locals and has to run before the test ends, which Step
  // ensures.
  EXPECT_EQ(App::Loader::Manager::Instantiate("Test/Bullet", nullptr, {},
                                              [&](Engine::GameObject* go) {
                                                made = go;
                                                called = true;
                                              }),
            nullptr);
  EXPECT_FALSE(called);
  Step();
  ASSERT_TRUE(called);
  EXPECT_EQ(made->Name(), "Bullet");
}

TEST_F(LoaderPoolTest, DataAddressesAreFilesUnderTheAssetRootAndTraversalIsRefused) {
  auto& store = Engine::AssetStore::Instance();
  const auto dir =
      std::filesystem::temp_directory_path() / ("wt_assets_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "Text");
  { std::ofstream(dir / "Text/common.json") << "{\"a\":1}"; }
  { std::ofstream(dir.parent_path() / "secret.json") << "no"; }
  // The root is shared state of the singleton, so it is remembered here and put back at the end
  // for later tests.
  const auto old_root = store.Root();
  store.SetRoot(dir);
  // Addresses carry no extension: "Text/common" finds common.json under the root.
  EXPECT_EQ(store.LoadText("Text/common").value_or(""), "{\"a\":1}");
  auto asset = App::Loader::Manager::Load<Engine::TextAsset>("Text/common");
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->text, "{\"a\":1}");
  // A secret.json really exists just above the root, so "../secret" must be refused for its path
  // and not because the file is absent. The backslash form would otherwise point to the existing
  // common.json.
  for (const char* bad : {"../secret", "/etc/passwd", "Text/../../secret", "", "Text\\common"}) {
    EXPECT_FALSE(store.LoadText(bad).has_value()) << bad;
  }
  store.SetRoot(old_root);
  std::filesystem::remove_all(dir);
}

TEST_F(LoaderPoolTest, CreateWithTheSameKeyReturnsTheSamePool) {
  auto a = Pools()->Create("Test/Bullet", nullptr, 2);
  // The address is the key, so a different parent and maximum do not make a second pool, and the
  // first maximum of 2 stays.
  auto b = Pools()->Create("Test/Bullet", Engine::GameObject::Create("x")->GetTransform(), 99);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->MaxSize(), 2);
}

TEST_F(LoaderPoolTest, ReleasedObjectsAreReusedUpToTheMaximumAndDestroyedBeyond) {
  auto pool = Pools()->Create("Test/Bullet", nullptr, 1);
  // A Ref turns false once its object is destroyed, which a raw pointer could not show.
  Engine::Ref<Engine::GameObject> a = pool->Get();
  Engine::Ref<Engine::GameObject> b = pool->Get();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.Get(), b.Get());
  pool->Release(a);
  pool->Release(b);
  EXPECT_FALSE(a->ActiveSelf());
  // The step lets a pending destruction take effect. With a maximum of 1, the first object
  // released stays and the second goes.
  Step();
  EXPECT_TRUE(a);
  EXPECT_FALSE(b);  // beyond the maximum of 1
  Engine::Ref<Engine::GameObject> again = pool->Get();
  EXPECT_EQ(again.Get(), a.Get());
  EXPECT_TRUE(again->ActiveSelf());
}

TEST_F(LoaderPoolTest, PoolInstanceReleasesOnce) {
  std::shared_ptr<App::Pool::GameObjectPool> pool;
  // The pool pointer starts out null and is filled in by Create; Setup then needs it to know where
  // the object goes back.
  auto* marker = App::Pool::PoolInstance::Create<Marker>("Test/Bullet", nullptr, pool);
  ASSERT_NE(marker, nullptr);
  App::Pool::PoolInstance instance;
  instance.Setup(pool, marker->GetGameObject());
  instance.Release();
  // The first release empties the handle, so the second has nothing to give back. Otherwise one
  // object could sit in the pool twice and be handed to two users.
  instance.Release();
  EXPECT_EQ(pool->CountInactive(), 1);
  EXPECT_EQ(instance.Object(), nullptr);
}

TEST_F(LoaderPoolTest, PooledInstancesOfABurstAreAllKeptAndHandedOutAgain) {
  // A heavy fight releases hundreds of bullets in a few frames.
  constexpr int kBurst = 300;
  // If the burst outgrew the number kept, some objects would be destroyed and the counts below
  // could not hold, so this stops the build instead.
  static_assert(kBurst <= App::Pool::PoolInstance::kKeptInactive);
  std::shared_ptr<App::Pool::GameObjectPool> pool;
  std::vector<App::Pool::PoolInstance> out(kBurst);
  std::vector<Engine::GameObject*> first;
  // The whole burst is out before the first release, so no object can be reused early and 300
  // separate ones are needed.
  for (auto& instance : out) {
    auto* marker = App::Pool::PoolInstance::Create<Marker>("Test/Bullet", nullptr, pool);
    ASSERT_NE(marker, nullptr);
    instance.Setup(pool, marker->GetGameObject());
    first.push_back(marker->GetGameObject());
  }
  for (auto& instance : out) {
    instance.Release();
  }
  EXPECT_EQ(pool->CountInactive(), kBurst) << "none destroyed";
  for (int i = 0; i < kBurst; ++i) {
    auto* marker = App::Pool::PoolInstance::Create<Marker>("Test/Bullet", nullptr, pool);
    ASSERT_NE(marker, nullptr);
    // The pool may return objects in a different order, so membership is checked and not position.
    EXPECT_NE(std::find(first.begin(), first.end(), marker->GetGameObject()), first.end())
        << "a new object instead of a kept one";
  }
}

TEST_F(LoaderPoolTest, AnObjectOutDuringDestroyAllGoesBackToItsOrphanedPool) {
  auto pool = Pools()->Create("Test/Bullet", nullptr, 4);
  Engine::Ref<Engine::GameObject> out = pool->Get();
  // DestroyAll drops the pool from the table, but the shared pointer here keeps it alive, so the
  // object still out has somewhere to return.
  Pools()->DestroyAll();
  EXPECT_EQ(Pools()->PoolCount(), 0u);
  pool->Release(out);
  EXPECT_EQ(pool->CountInactive(), 1);
  // The old pool is still held, so its memory cannot be reused and differing pointers do mean a
  // new pool.
  EXPECT_NE(Pools()->Create("Test/Bullet", nullptr, 4), pool);
}

}  // namespace
