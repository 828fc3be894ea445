/*
 * Checks that a Cam built over several virtual cameras keeps one of them current and makes the
 * real camera follow it. The fixture creates the camera and the set-ups, fills the component while
 * its object is inactive, then activates it, so a test starts after creation has run. Select
 * changes the current entry at once, while the real camera's transform is compared only after a
 * Step. mVirtual holds the objects in index order, so flag i belongs to mDatas[i].
 */
#include "core/cam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/render/camera.h"
#include "world_fixture.h"

namespace {

using App::Cam;
using Engine::GameObject;

class CamTest : public Testing::WorldFixture {
 protected:
  // A registry over `count` set-ups whose virtual cameras start active.
  Cam* CreateRegistry(int count) {
    mCamera = GameObject::Create("Camera")->AddComponent<Engine::Camera>();
    auto* go = GameObject::Create("Rig");
    // The object stays inactive until mCamera and mDatas are filled, because the set-up on
    // activation works on them; activating it earlier would run that set-up over an empty list.
    go->SetActive(false);
    Cam* cam = go->AddComponent<Cam>();
    cam->mCamera = mCamera;
    for (int i = 0; i < count; ++i) {
      auto* virtual_camera = GameObject::Create("Virtual" + std::to_string(i));
      mVirtual.push_back(virtual_camera);
      Cam::Data data;
      data.mVirtualCamera = virtual_camera;
      cam->mDatas.push_back(data);
    }
    go->SetActive(true);
    return cam;
  }

  std::vector<bool> ActiveFlags() const {
    std::vector<bool> flags;
    for (GameObject* go : mVirtual) {
      flags.push_back(go->ActiveSelf());
    }
    return flags;
  }

  Engine::Camera* mCamera = nullptr;
  std::vector<GameObject*> mVirtual;
};

TEST_F(CamTest, CreationDeactivatesEverySetUpThenSelectsTheFirst) {
  Cam* cam = CreateRegistry(3);
  EXPECT_EQ(ActiveFlags(), (std::vector<bool>{true, false, false}));
  ASSERT_NE(cam->Current(), nullptr);
  EXPECT_EQ(cam->Current(), &cam->mDatas[0]);
  for (const Cam::Data& data : cam->mDatas) {
    EXPECT_EQ(data.mCamera.Get(), mCamera);
  }
}

TEST_F(CamTest, SelectActivatesTheSetUpAndLeavesTheOthers) {
  Cam* cam = CreateRegistry(3);
  cam->Select(2);
  EXPECT_EQ(cam->Current(), &cam->mDatas[2]);
  EXPECT_EQ(ActiveFlags(), (std::vector<bool>{true, false, true}));
}

TEST_F(CamTest, SelectOutOfRangeDoesNothing) {
  Cam* cam = CreateRegistry(3);
  cam->Select(1);
  // With entry 1 switched off by hand, an index that was clamped or fell back to the current entry
  // would switch it on again and show up in the flags.
  mVirtual[1]->SetActive(false);
  for (int idx : {5, 3, -1}) {
    cam->Select(idx);
    EXPECT_EQ(cam->Current(), &cam->mDatas[1]) << "index " << idx;
    EXPECT_EQ(ActiveFlags(), (std::vector<bool>{true, false, false})) << "index " << idx;
  }
}

TEST_F(CamTest, EmptyRegistryHasNoCurrentSetUp) {
  Cam* cam = CreateRegistry(0);
  EXPECT_EQ(cam->Current(), nullptr);
  cam->Select(0);
  Step();
  EXPECT_EQ(cam->Current(), nullptr);
}

TEST_F(CamTest, CameraFollowsTheCurrentVirtualCamera) {
  Cam* cam = CreateRegistry(2);
  mVirtual[0]->GetTransform()->SetPosition({1, 2, 3});
  mVirtual[1]->GetTransform()->SetPosition({-5, 0, 8});
  mVirtual[1]->GetTransform()->SetRotation(Engine::Quaternion::Euler(0, 90, 0));

  Step();
  EXPECT_TRUE(mCamera->GetTransform()->Position() == Engine::Vector3(1, 2, 3));

  cam->Select(1);
  Step();
  EXPECT_TRUE(mCamera->GetTransform()->Position() == Engine::Vector3(-5, 0, 8));
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared,
  // where 1 means equal.
  EXPECT_GT(std::abs(Engine::Quaternion::Dot(mCamera->GetTransform()->Rotation(),
                                             Engine::Quaternion::Euler(0, 90, 0))),
            0.9999f);
}

}  // namespace
