#pragma once

#include "engine/core/object.h"
#include "scene/scene_base.h"

namespace Scenes::Common {

// A screen that shows one view of type `V`, built from its template (`V::kAddress`) under the
// screen.
template <class V>
class ViewScene : public App::Scene::Base::Scene {
 public:
  V* GetView() const { return mView.Get(); }

 protected:
  void CreateView() { mView = App::Scene::Base::View::Create<V>(V::kAddress, GetTransform()); }

  Engine::Ref<V> mView;
};

}  // namespace Scenes::Common
