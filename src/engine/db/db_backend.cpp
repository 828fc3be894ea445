/*
 * Implements the rules of the JSON tree that storage backends share: how paths split into keys,
 * how values are read, written and ordered, and how text is parsed within limits. Path yields
 * checked keys, and TreeOps::Get and Set follow them down from a root, through object members or
 * array indices. Set stores normalized values and prunes emptied objects on its way back up, so
 * absence and null mean the same. Order ranks children through OrderValue::Compare, which gives
 * mixed kinds of value one common order.
 */
#include "engine/db/db_backend.h"

#include <algorithm>
#include <charconv>

#include "engine/db/flat_object.h"

namespace Engine::Db {
namespace {

constexpr size_t kMaxKeyBytes = 256;
constexpr int kMaxDepth = 64;

// Array index named by a key, or nothing.
std::optional<size_t> IndexOf(const std::string& key, size_t size) {
  size_t index = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
  // The whole key must be digits and lie within the array: with 3 elements "2" gives 2, while "3",
  // "-1", "2x" and an empty key give nothing.
  if (ec != std::errc() || end != key.data() + key.size() || index >= size) {
    return std::nullopt;
  }
  return index;
}

bool IsEmptyContainer(const Json& value) {
  // An empty array does not count as empty here, so empty lists are kept in the tree.
  return value.is_null() || (value.is_object() && value.empty());
}

// Rank of a value's kind in the child ordering.
int KindRank(const Json* value) {
  if (value == nullptr || value->is_null()) {
    return 0;
  }
  if (value->is_boolean() || value->is_number()) {
    return 1;
  }
  return 2;
}

double NumberOf(const Json& value) {
  return value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
}

std::string TextOf(const Json& value) {
  // Strings compare by their bare text, without the quotes dump() would add.
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The result points into `value` and lasts only as long as it does. Scalars and arrays have no
// named child and so sort as absent.
const Json* ChildValue(const Json& value, const std::string& key) {
  if (!value.is_object()) {
    return nullptr;
  }
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

}  // namespace

std::optional<Path> Path::Parse(std::string_view text) {
  Path path;
  size_t start = 0;
  // `<=` lets the last piece, even an empty one, be handled before start passes the end. "/a//b/"
  // gives the keys a and b, an empty text gives the root, and one bad key rejects the whole path.
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    const std::string_view key = text.substr(start, end - start);
    if (!key.empty()) {
      if (!IsValidKey(key)) {
        return std::nullopt;
      }
      path.mKeys.emplace_back(key);
    }
    start = end + 1;
  }
  return path;
}

bool Path::IsValidKey(std::string_view key) {
  if (key.empty() || key.size() > kMaxKeyBytes) {
    return false;
  }
  return std::none_of(key.begin(), key.end(), [](char c) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the `< 0x20` test; the
    // cast lets UTF-8 keys through.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == '/' || c == '.' || c == '"' || c == '#' || c == '$' ||
           c == '[' || c == ']';
  });
}

Path Path::Child(const std::string& key) const {
  Path child = *this;
  child.mKeys.push_back(key);
  return child;
}

std::string Path::ToString() const {
  std::string text;
  for (const auto& key : mKeys) {
    if (!text.empty()) {
      text += '/';
    }
    text += key;
  }
  return text;
}

// Kind decides before value: 2.5 sorts before "10" because numbers rank below text. Within text
// the order is by character, so "10" comes before "9", and false equals 0.
int OrderValue::Compare(const Json* a, const Json* b) {
  const int rank_a = KindRank(a);
  const int rank_b = KindRank(b);
  if (rank_a != rank_b) {
    return rank_a < rank_b ? -1 : 1;
  }
  if (rank_a == 1) {
    const double x = NumberOf(*a);
    const double y = NumberOf(*b);
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  if (rank_a == 2) {
    const std::string x = TextOf(*a);
    const std::string y = TextOf(*b);
    return x < y ? -1 : (y < x ? 1 : 0);
  }
  return 0;
}

namespace TreeOps {

// Returns a copy, and null for a missing step, so callers cannot tell a missing value from a
// stored null. `from` skips keys the caller has already resolved.
Json Get(const Json& root, const std::vector<std::string>& keys, size_t from) {
  const Json* node = &root;
  for (size_t i = from; i < keys.size(); ++i) {
    if (node->is_object()) {
      auto it = node->find(keys[i]);
      if (it == node->end()) {
        return nullptr;
      }
      node = &*it;
    } else if (node->is_array()) {
      const auto index = IndexOf(keys[i], node->size());
      if (!index) {
        return nullptr;
      }
      node = &(*node)[*index];
    } else {
      return nullptr;
    }
  }
  return *node;
}

// Recurses one key at a time and cleans up on return. Removing a/b from {"a":{"b":1}} erases b,
// turns the emptied a into null, which the caller then erases, and leaves the root null.
void Set(Json& root, const std::vector<std::string>& keys, const Json& value, size_t from) {
  if (from == keys.size()) {
    root = Normalize(value);
    return;
  }
  const std::string& key = keys[from];
  if (root.is_array()) {
    if (const auto index = IndexOf(key, root.size())) {
      // Removing an element leaves null in its place, so the other elements keep their indices.
      Set(root[*index], keys, value, from + 1);
      return;
    }
    if (value.is_null()) {
      return;
    }
  }
  // Writing below a scalar, or into an array under a key that is not an existing index, replaces
  // that node with an object; a removal leaves it untouched.
  if (!root.is_object()) {
    if (value.is_null()) {
      return;
    }
    root = Json::object();
  }
  // Removing what is absent ends here, before root[key] would insert a member.
  if (value.is_null() && !root.contains(key)) {
    return;
  }
  Json& child = root[key];
  Set(child, keys, value, from + 1);
  if (IsEmptyContainer(child)) {
    root.erase(key);
  }
  if (root.empty()) {
    root = nullptr;
  }
}

// Works from the inside out, so an object holding only nulls or empty objects vanishes as well:
// {"a":{"b":null},"c":1} becomes {"c":1}.
Json Normalize(Json value) {
  if (value.is_object()) {
    // Members are appended as they are (keys of an object are unique):
    // keyed inserts into an ordered object search it linearly.
    Json result = Json::object();
    auto& members = result.get_ref<Json::object_t&>();
    for (auto& [key, child] : value.get_ref<Json::object_t&>()) {
      Json normal = Normalize(std::move(child));
      if (!IsEmptyContainer(normal)) {
        members.emplace_back(key, std::move(normal));
      }
    }
    return result.empty() ? Json(nullptr) : result;
  }
  if (value.is_array()) {
    // Elements are cleaned in place but not dropped, as that would shift the indices: [{},5]
    // becomes [null,5].
    for (auto& element : value) {
      element = Normalize(std::move(element));
    }
  }
  return value;
}

std::vector<Node> Children(const Json& value) {
  std::vector<Node> nodes;
  if (value.is_object()) {
    for (const auto& [key, child] : value.items()) {
      nodes.push_back(Node{key, child, true});
    }
  } else if (value.is_array()) {
    for (size_t i = 0; i < value.size(); ++i) {
      nodes.push_back(Node{std::to_string(i), value[i], true});
    }
  }
  return nodes;
}

std::vector<Node> Order(std::vector<Node> nodes, const std::string& order_key, int limit,
                        bool from_last) {
  std::stable_sort(nodes.begin(), nodes.end(), [&order_key](const Node& a, const Node& b) {
    const int order =
        OrderValue::Compare(ChildValue(a.value, order_key), ChildValue(b.value, order_key));
    // Ties go by key as text, so among equal array elements "10" comes before "2".
    return order != 0 ? order < 0 : a.key < b.key;
  });
  // A negative limit keeps nothing, and one above the count keeps everything. With from_last the
  // order still ascends: 10, 20, 30 with limit 2 leaves 20, 30.
  const size_t keep = std::min(nodes.size(), static_cast<size_t>(std::max(limit, 0)));
  if (from_last) {
    nodes.erase(nodes.begin(), nodes.end() - static_cast<std::ptrdiff_t>(keep));
  } else {
    nodes.resize(keep);
  }
  return nodes;
}

void AppendText(Json& node, const std::string& text) {
  if (node.is_null()) {
    node = Json::array();
  }
  if (!node.is_array()) {
    throw Error(ErrorKind::Invalid, "append: the node is not a list");
  }
  node.push_back(text);
}

}  // namespace TreeOps

std::optional<Json> ParseJson(std::string_view text, std::string* error, size_t max_bytes) {
  auto fail = [error](const std::string& reason) -> std::optional<Json> {
    if (error) {
      *error = reason;
    }
    return std::nullopt;
  };
  if (text.size() > max_bytes) {
    return fail("JSON text of " + std::to_string(text.size()) + " bytes is too large");
  }
  // Text that ReadFlatObject accepts is returned at once, without the depth scan or the general
  // parser.
  if (auto record = ReadFlatObject(text)) {
    return record;
  }
  // The nesting is measured before parsing, so no deep input reaches the parser.
  int depth = 0;
  // Brackets inside strings must not count: {"a":"[["} has depth 1. Skipping the character after a
  // backslash keeps an escaped quote from ending the string.
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // 64 open brackets pass and the 65th is refused. The scan does not check that brackets
      // match; the parser does.
      if (++depth > kMaxDepth) {
        return fail("JSON nested deeper than " + std::to_string(kMaxDepth) + " levels");
      }
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  // The false argument turns exceptions off, so bad text comes back as a discarded value.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) {
    return fail("not JSON");
  }
  return value;
}

}  // namespace Engine::Db
