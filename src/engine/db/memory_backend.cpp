/*
 * Keeps the whole tree in one JSON value in memory and guards each operation with a single mutex.
 */
#include "engine/db/db_backends.h"

namespace Engine::Db {

Json MemoryBackend::Read(const Path& path) {
  std::lock_guard lock(mMutex);
  return TreeOps::Get(mRoot, path.Keys());
}

void MemoryBackend::Write(const Path& path, const Json& value) {
  std::lock_guard lock(mMutex);
  TreeOps::Set(mRoot, path.Keys(), value);
}

std::vector<Node> MemoryBackend::Query(const Path& path, const std::string& order_key, int limit,
                                       bool from_last) {
  std::lock_guard lock(mMutex);
  return TreeOps::Order(TreeOps::Children(TreeOps::Get(mRoot, path.Keys())), order_key, limit,
                        from_last);
}

void MemoryBackend::Append(const Path& path, const std::string& text) {
  // Held across the read, the change and the write, so no other write is lost between them.
  // Calling Read and Write here instead would lock the same mutex twice.
  std::lock_guard lock(mMutex);
  Json node = TreeOps::Get(mRoot, path.Keys());
  TreeOps::AppendText(node, text);
  TreeOps::Set(mRoot, path.Keys(), node);
}

}  // namespace Engine::Db
