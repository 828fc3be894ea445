/*
 * Turns address strings into shared assets and new game objects. Assets are looked up by type and
 * address together, through the cache, then registered factories, then text files below the root
 * directory; what is found stays cached. Object templates live in a separate table and run their
 * builder on each Instantiate. Registration has to come before the load or instantiation that
 * relies on it.
 */
#include "engine/core/asset_store.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace Engine {
namespace {

// The environment variable wins and is not checked for existence. Next come two directories
// relative to the executable, then the compiled-in path or "assets" under the working directory.
// An executable in /usr/bin finds /usr/share/wingtrace/assets. The error_code overloads turn
// filesystem failures into a move to the next choice.
std::filesystem::path DefaultRoot() {
  if (const char* env = std::getenv("WT_ASSET_DIR"); env && *env) {
    return env;
  }
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    for (auto candidate :
         {exe.parent_path() / "../share/wingtrace/assets", exe.parent_path() / "assets"}) {
      if (std::filesystem::is_directory(candidate, ec)) {
        return std::filesystem::weakly_canonical(candidate, ec);
      }
    }
  }
#ifdef WT_ASSET_DIR
  return WT_ASSET_DIR;
#else
  return "assets";
#endif
}

bool IsSafeAddress(const std::string& address) {
  // A leading slash matters because joining an absolute path to the root would replace the root.
  if (address.empty() || address.front() == '/' || address.find('\0') != std::string::npos ||
      address.find('\\') != std::string::npos) {
    return false;
  }
  std::filesystem::path p(address);
  for (const auto& part : p) {
    // Compared by whole path component, so "a/../b" is refused while "a..b" is allowed.
    if (part == ".." || part == ".") {
      return false;
    }
  }
  return true;
}

}  // namespace

AssetStore& AssetStore::Instance() {
  static AssetStore store;
  return store;
}

AssetStore::AssetStore() : mRoot(DefaultRoot()) {}

void AssetStore::SetRoot(std::filesystem::path root) {
  mRoot = std::move(root);
  // Cached text may come from the old root. Factories and templates stay registered, and assets
  // that callers still hold live on.
  mCache.clear();
}

void AssetStore::RegisterTemplate(const std::string& address, Builder builder) {
  mTemplates[address] = std::move(builder);
}

bool AssetStore::HasTemplate(const std::string& address) const {
  return mTemplates.contains(address);
}

GameObject* AssetStore::Instantiate(const std::string& address, Transform* parent,
                                    Vector3 position) {
  auto it = mTemplates.find(address);
  if (it == mTemplates.end()) {
    Log::Error("no object template at address \"" + address + "\"");
    return nullptr;
  }
  GameObject* go = it->second(parent);
  if (!go) {
    Log::Error("the template at \"" + address + "\" built nothing");
    return nullptr;
  }
  // Covers builders that do not attach the object themselves. It comes before the position is set,
  // so that is applied with the final parent in place.
  if (parent && go->GetTransform()->Parent() != parent) {
    go->GetTransform()->SetParent(parent, false);
  }
  go->GetTransform()->SetPosition(position);
  // Replaces any rotation the builder gave the root object.
  go->GetTransform()->SetRotation(Quaternion::Identity());
  go->SetName(go->Name() + "(Clone)");
  return go;
}

void AssetStore::AddFactory(std::type_index type, const std::string& address, AnyFactory make) {
  Key key{type, address};
  mFactories[key] = std::move(make);
  // Makes the next load use the new factory; holders of the old asset keep it.
  mCache.erase(key);
}

void AssetStore::AddPrefix(std::type_index type, const std::string& prefix, AnyFactory make) {
  Key key{type, prefix};
  for (auto& [existing, factory] : mPrefixes) {
    if (existing == key) {
      // A replaced prefix keeps its place in the list, which matters because LoadAny takes the
      // first match.
      factory = std::move(make);
      return;
    }
  }
  mPrefixes.emplace_back(std::move(key), std::move(make));
}

std::shared_ptr<void> AssetStore::LoadAny(std::type_index type, const std::string& address) {
  Key key{type, address};
  if (auto cached = mCache.find(key); cached != mCache.end()) {
    return cached->second;
  }
  std::shared_ptr<void> asset;
  // An exact factory is final: if it returns null, neither prefixes nor text files are tried.
  if (auto it = mFactories.find(key); it != mFactories.end()) {
    asset = it->second(address);
  } else {
    for (const auto& [prefix_key, make] : mPrefixes) {
      // Registration order decides, not length: with "sfx/" added before "sfx/ui/", the address
      // "sfx/ui/tap" goes to "sfx/".
      if (prefix_key.type == type && address.rfind(prefix_key.address, 0) == 0) {
        asset = make(address);
        break;
      }
    }
    // Text assets need no registration; this also runs when a matching prefix factory returned
    // null.
    if (!asset && type == std::type_index(typeid(TextAsset))) {
      if (auto text = LoadText(address)) {
        asset = std::make_shared<TextAsset>(TextAsset{std::move(*text)});
      }
    }
  }
  // Failures are not cached, so a later load tries again and logs again.
  if (!asset) {
    Log::Error("no asset at address \"" + address + "\"");
    return nullptr;
  }
  mCache[key] = asset;
  return asset;
}

std::optional<std::filesystem::path> AssetStore::ResolveFile(const std::string& address) const {
  if (!IsSafeAddress(address)) {
    return std::nullopt;
  }
  std::error_code ec;
  // The bare address comes last: "level" tries level.json, level.txt and then level, so an address
  // that already ends in .json is first tried with a second .json.
  for (const char* ext : {".json", ".txt", ""}) {
    auto path = mRoot / (address + ext);
    if (std::filesystem::is_regular_file(path, ec)) {
      return path;
    }
  }
  return std::nullopt;
}

// Reads the disk on each call and logs nothing on failure; caching and the error message belong to
// LoadAny.
std::optional<std::string> AssetStore::LoadText(const std::string& address) const {
  auto path = ResolveFile(address);
  if (!path) {
    return std::nullopt;
  }
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

bool AssetStore::HasText(const std::string& address) const {
  return ResolveFile(address).has_value();
}

// Forgets registrations as well as cached assets, but keeps the root.
void AssetStore::Clear() {
  mTemplates.clear();
  mFactories.clear();
  mCache.clear();
  mPrefixes.clear();
}

}  // namespace Engine
