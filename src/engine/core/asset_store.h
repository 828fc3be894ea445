#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "engine/math/vector3.h"

namespace Engine {

class GameObject;
class Transform;

// Every asset has a string address. Object templates are builder functions
// registered under their address; typed assets (clips, sprites, ...) come
// from registered factories; data files live under the asset directory as
// "<address>.json" or "<address>.txt". An unknown address logs an error and
// yields nothing.
class AssetStore {
 public:
  using Builder = std::function<GameObject*(Transform* parent)>;

  static AssetStore& Instance();

  // The directory of data files: --assets, $WT_ASSET_DIR, the directory
  // installed beside the executable, or the source tree's assets/.
  void SetRoot(std::filesystem::path root);
  const std::filesystem::path& Root() const { return mRoot; }

  void RegisterTemplate(const std::string& address, Builder builder);
  bool HasTemplate(const std::string& address) const;
  // Builds the template under `parent` at `position`; the instance is named
  // "<template name>(Clone)" like every engine clone.
  GameObject* Instantiate(const std::string& address, Transform* parent, Vector3 position);

  template <class T>
  void RegisterFactory(const std::string& address, std::function<std::shared_ptr<T>()> make);
  // A resolver for addresses that start with `prefix` (made on demand).
  template <class T>
  void RegisterPrefix(const std::string& prefix,
                      std::function<std::shared_ptr<T>(const std::string& address)> make);
  template <class T>
  std::shared_ptr<T> Load(const std::string& address);

  // The text of the data file at `address`, or nothing. Addresses with ".."
  // components or absolute paths are refused.
  std::optional<std::string> LoadText(const std::string& address) const;
  bool HasText(const std::string& address) const;

  void Clear();

 private:
  AssetStore();
  using AnyFactory = std::function<std::shared_ptr<void>(const std::string&)>;
  std::shared_ptr<void> LoadAny(std::type_index type, const std::string& address);
  void AddFactory(std::type_index type, const std::string& address, AnyFactory make);
  void AddPrefix(std::type_index type, const std::string& prefix, AnyFactory make);
  std::optional<std::filesystem::path> ResolveFile(const std::string& address) const;

  std::filesystem::path mRoot;
  std::unordered_map<std::string, Builder> mTemplates;
  struct Key {
    std::type_index type;
    std::string address;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return k.type.hash_code() ^ std::hash<std::string>()(k.address);
    }
  };
  std::unordered_map<Key, AnyFactory, KeyHash> mFactories;
  std::unordered_map<Key, std::shared_ptr<void>, KeyHash> mCache;
  std::vector<std::pair<Key, AnyFactory>> mPrefixes;
};

template <class T>
void AssetStore::RegisterFactory(const std::string& address,
                                 std::function<std::shared_ptr<T>()> make) {
  AddFactory(typeid(T), address, [make = std::move(make)](const std::string&) {
    return std::static_pointer_cast<void>(make());
  });
}

template <class T>
void AssetStore::RegisterPrefix(const std::string& prefix,
                                std::function<std::shared_ptr<T>(const std::string&)> make) {
  AddPrefix(typeid(T), prefix, [make = std::move(make)](const std::string& address) {
    return std::static_pointer_cast<void>(make(address));
  });
}

template <class T>
std::shared_ptr<T> AssetStore::Load(const std::string& address) {
  return std::static_pointer_cast<T>(LoadAny(typeid(T), address));
}

// The text of a data file as a typed asset, so that it loads like any other.
struct TextAsset {
  std::string text;
};

}  // namespace Engine
