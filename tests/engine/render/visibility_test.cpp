/*
 * Tests which renderers count as visible and when their handlers fire. A step runs the visibility
 * update through the render hooks, with a null backend that only keeps statistics. Renderers are
 * tested against the enabled cameras by frustum, layer mask, viewport and camera stack, and
 * handlers fire on a change of state rather than per frame. The counters are shared by the watched
 * renderers of a test.
 */
#include "engine/render/visibility.h"
#include "engine/render/particle_system.h"
#include "render_fixture.h"

namespace Testing {
namespace {

using Engine::Vector3;

// The null backend: no GL, visibility only.
class VisibilityTest : public SceneFixture {
 protected:
  // The base setup must come first because the hooks are installed on the world it creates.
  void SetUp() override {
    SceneFixture::SetUp();
    Engine::InstallRenderHooks(*mWorld, mBackend);
  }

  // A renderer that counts its visibility handler calls.
  Engine::MeshRenderer* Watched(Vector3 position) {
    Engine::MeshRenderer* r = MakeBox(position, Engine::Color::Red());
    // The handlers capture the fixture, so the counts add up over every renderer made through
    // Watched.
    r->onBecameVisible = [this] { mVisibleCalls++; };
    r->onBecameInvisible = [this] { mInvisibleCalls++; };
    return r;
  }

  Engine::NullBackend mBackend;
  int mVisibleCalls = 0;
  int mInvisibleCalls = 0;
};

// The name becomes the gtest case name, so it has to be unique and alphanumeric.
struct FrustumCase {
  const char* name;
  Vector3 position;
  bool visible;
};

class FrustumCaseTest : public VisibilityTest, public ::testing::WithParamInterface<FrustumCase> {};

TEST_P(FrustumCaseTest, BoxVisibilityFollowsCameraFrustum) {
  // 60 degree vertical field, 4:3: at 10 units the view is +-5.77 high and
  // +-7.70 wide (+-6.06 and +-8.08 at the box's far face, 10.5).
  Engine::Camera* camera = MakeCamera();
  // The far plane sits between two cases: a unit box at 101 starts at 100.5 and is out, while one
  // at 99 ends at 99.5 and is in.
  camera->mFarClipPlane = 100;
  Engine::MeshRenderer* box = MakeBox(GetParam().position, Engine::Color::Red());
  Step();
  EXPECT_EQ(box->IsVisible(), GetParam().visible);
}

// Boxes reach 0.5 from their centre. At x = 9 the inner side is 8.5, past the 8.08 limit; at x = 8
// it is 7.5, within 7.70. Likewise y = 6.8 leaves 6.3 against 6.06, and y = 6 leaves 5.5 against
// 5.77. The last box ends at z = 0.2, in front of the camera but short of the near plane.
INSTANTIATE_TEST_SUITE_P(Cases, FrustumCaseTest,
                         ::testing::Values(FrustumCase{"Ahead", {0, 0, 10}, true},
                                           FrustumCase{"Behind", {0, 0, -10}, false},
                                           FrustumCase{"BeyondFar", {0, 0, 101}, false},
                                           FrustumCase{"InsideFar", {0, 0, 99}, true},
                                           FrustumCase{"PastRightEdge", {9.0f, 0, 10}, false},
                                           FrustumCase{"StraddlingRightEdge", {8.0f, 0, 10}, true},
                                           FrustumCase{"PastTopEdge", {0, 6.8f, 10}, false},
                                           FrustumCase{"StraddlingTopEdge", {0, 6.0f, 10}, true},
                                           FrustumCase{"BeforeNear", {0, 0, -0.3f}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VisibilityTest, BecameVisibleFiresOnceWhileSeenAndInvisibleOnLeaving) {
  MakeCamera();
  Engine::MeshRenderer* box = Watched({0, 0, -5});
  // Starting out unseen is not a change, so neither handler fires.
  Step(3);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(mVisibleCalls, 0);
  EXPECT_EQ(mInvisibleCalls, 0);

  box->GetTransform()->SetPosition({0, 0, 5});
  // Several steps in view must still give a single call.
  Step(5);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(mVisibleCalls, 1);

  box->GetTransform()->SetPosition({0, 0, -5});
  Step(5);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(mVisibleCalls, 1);
  EXPECT_EQ(mInvisibleCalls, 1);
}

TEST_F(VisibilityTest, CullingMaskExcludesLayer) {
  Engine::Camera* camera = MakeCamera();
  Engine::MeshRenderer* box = Watched({0, 0, 5});
  box->GetGameObject()->SetLayer(5);
  // Bit 5 stands for layer 5. The first mask lets through every layer but that one, the second
  // that one alone.
  camera->mCullingMask = ~(1u << 5);
  Step();
  EXPECT_FALSE(box->IsVisible());
  camera->mCullingMask = 1u << 5;
  Step();
  EXPECT_TRUE(box->IsVisible());
}

// The box lies behind one camera and in front of the other. It becomes visible, is lost when the
// camera seeing it is disabled, and returns when that camera is re-enabled, which gives two
// visible calls and one invisible call.
TEST_F(VisibilityTest, AnyOfSeveralCamerasMakesItVisible) {
  Engine::Camera* front = MakeCamera();
  Engine::Camera* back = MakeCamera();
  back->GetTransform()->SetForward(Vector3::Back());
  Engine::MeshRenderer* box = Watched({0, 0, -5});  // seen by `back` only
  Step();
  EXPECT_TRUE(box->IsVisible());
  back->SetEnabled(false);
  Step();
  EXPECT_FALSE(box->IsVisible());
  front->SetEnabled(false);
  back->SetEnabled(true);
  Step();
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(mVisibleCalls, 2);
  EXPECT_EQ(mInvisibleCalls, 1);
}

// At distance 10 the half width is 7.70 and the box, from 4.5 to 5.5, fits. With the viewport at a
// quarter width the aspect drops from 4/3 to 1/3 and the half width to about 1.92.
TEST_F(VisibilityTest, CameraViewportNarrowsTheFrustum) {
  // A quarter-width viewport has a quarter of the aspect ratio.
  Engine::Camera* camera = MakeCamera();
  Engine::MeshRenderer* box = Watched({5, 0, 10});
  Step();
  EXPECT_TRUE(box->IsVisible());
  camera->mRect = {0, 0, 0.25f, 1};
  Step();
  EXPECT_FALSE(box->IsVisible());
}

TEST_F(VisibilityTest, OverlayCameraCountsOnlyInABaseStack) {
  Engine::Camera* base = MakeCamera();
  // An empty mask keeps the base camera from seeing the box, so any visibility has to come from
  // the overlay.
  base->mCullingMask = 0;
  Engine::Camera* overlay = MakeCamera();
  overlay->mRenderType = Engine::CameraRenderType::Overlay;
  Engine::MeshRenderer* box = Watched({0, 0, 5});
  Step();
  EXPECT_FALSE(box->IsVisible());
  base->mCameraStack.push_back(overlay);
  Step();
  EXPECT_TRUE(box->IsVisible());
  // One pass for the base camera and one for the overlay stacked on it.
  EXPECT_EQ(mBackend.Stats().camera_passes, 2);
}

TEST_F(VisibilityTest, DisablingRendererMakesItInvisibleAtOnce) {
  MakeCamera();
  Engine::MeshRenderer* box = Watched({0, 0, 5});
  Step();
  ASSERT_TRUE(box->IsVisible());
  // The handler runs inside SetEnabled, without waiting for the next update. Becoming visible
  // again does need a step.
  box->SetEnabled(false);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(mInvisibleCalls, 1);
  Step();
  EXPECT_FALSE(box->IsVisible());
  box->SetEnabled(true);
  Step();
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(mVisibleCalls, 2);
}

// Destruction differs from disabling: a visible renderer goes away without an invisible call, and
// it must also leave the static list of enabled renderers.
TEST_F(VisibilityTest, DestroyedRendererFiresNoHandler) {
  MakeCamera();
  Engine::MeshRenderer* box = Watched({0, 0, 5});
  Step();
  Engine::Destroy(box->GetGameObject());
  Step(2);
  EXPECT_EQ(mInvisibleCalls, 0);
  EXPECT_TRUE(Engine::Renderer::AllEnabled().empty());
}

// Both boxes come into view in the same update, and the first handler removes its own object and
// disables the other. The update therefore has to tolerate renderers changing while it is still
// notifying.
TEST_F(VisibilityTest, HandlerMayDestroyAndDisableRenderers) {
  MakeCamera();
  Engine::MeshRenderer* killer = MakeMesh(Engine::Mesh::Box(), {0, 0, 5},
                                          Engine::Material::Unlit(Engine::Color::Red()), "Killer");
  Engine::MeshRenderer* other = Watched({0, 0, 6});
  killer->onBecameVisible = [killer, other] {
    Engine::Destroy(killer->GetGameObject());
    other->SetEnabled(false);
  };
  Step(2);
  EXPECT_EQ(mWorld->Find("Killer"), nullptr);
  EXPECT_FALSE(other->IsVisible());
  // Disabled before its own notification: it never became visible.
  EXPECT_EQ(mVisibleCalls, 0);
  EXPECT_EQ(mInvisibleCalls, 0);
}

// A renderer in view with nothing to draw does not count as visible. Playback on awake is off so
// the particle system starts empty; emitting three particles then makes it visible.
TEST_F(VisibilityTest, EmptyRenderersAreNeverVisible) {
  MakeCamera();
  auto* go = Engine::GameObject::Create("Effect");
  go->GetTransform()->SetPosition({0, 0, 5});
  auto* particles = go->AddComponent<Engine::ParticleSystem>();
  particles->mPlayOnAwake = false;
  Engine::MeshRenderer* no_mesh = MakeMesh(nullptr, {0, 0, 5}, nullptr);
  Step();
  EXPECT_FALSE(particles->IsVisible());
  EXPECT_FALSE(no_mesh->IsVisible());
  particles->Emit(3);
  Step();
  EXPECT_TRUE(particles->IsVisible());
}

TEST_F(VisibilityTest, NoCameraMeansNothingIsVisible) {
  Engine::MeshRenderer* box = Watched({0, 0, 5});
  Step();
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(mBackend.Stats().camera_passes, 0);
}

TEST_F(VisibilityTest, UpdateCanRunWithoutHooks) {
  // Clears the hooks installed in SetUp, so the direct call below is the sole source of the
  // visible call.
  mWorld->Hooks() = {};
  MakeCamera();
  Engine::MeshRenderer* box = Watched({0, 0, 5});
  Engine::VisibilitySystem::Update(*mWorld);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(mVisibleCalls, 1);
}

}  // namespace
}  // namespace Testing
