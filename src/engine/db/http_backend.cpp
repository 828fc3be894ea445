/*
 * Carries the tree operations to a ranking server as HTTP requests with JSON bodies. SignIn stores
 * a credential and exchanges it for a token; Tree sends that token with each request, and Check
 * turns the answer into JSON or an Error. Without a stored credential and token, tree requests
 * fail as Unavailable. The client, credential, token and last status sit in Impl without a lock,
 * so calls must come one at a time, as they do from Connection's worker.
 */
#include <httplib.h>

#include <mutex>

#include "engine/db/db_backends.h"

namespace Engine::Db {
namespace {

constexpr time_t kConnectTimeoutSeconds = 3;
constexpr time_t kReadTimeoutSeconds = 8;  // a new account's slow hash included

// Percent-encodes each byte of a key outside the short list, so a slash inside a key cannot split
// it. The key "a b" gives /v1/tree/a%20b, and the root gives /v1/tree.
std::string Encoded(const Path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/v1/tree";
  for (const std::string& key : path.Keys()) {
    out += '/';
    for (const unsigned char c : key) {
      if (std::isalnum(c) || c == '-' || c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  return out;
}

}  // namespace

struct HttpBackend::Impl {
  explicit Impl(const std::string& base) : client(base) {
    client.set_connection_timeout(kConnectTimeoutSeconds, 0);
    client.set_read_timeout(kReadTimeoutSeconds, 0);
    client.set_write_timeout(kReadTimeoutSeconds, 0);
    client.set_url_encode(false);  // paths are encoded here
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // a request's head and body are separate writes
  }

  httplib::Client client;
  std::optional<Credential> credential;
  std::string token;
  int last_status = 0;  // of the last answer; 0 when none came

  // The answer's JSON body; Error for no answer or a refusal.
  Json Check(const httplib::Result& res, const std::string& what) {
    // Recorded before anything is thrown, because SignIn reads it afterwards to tell a refused
    // credential from a server that did not answer.
    last_status = res ? res->status : 0;
    if (!res) {
      throw Error(ErrorKind::Unavailable,
                  "ranking server: cannot reach it (" + httplib::to_string(res.error()) + ")");
    }
    // Parsed before the status is looked at, since a refusal may also explain itself in JSON.
    // Status 400 with error "too long" and field "name" reads "HTTP 400: too long (name)".
    const auto body = ParseJson(res->body, nullptr, 64u << 20);
    if (res->status >= 200 && res->status < 300) {
      if (!body) {
        throw Error(ErrorKind::Unavailable, "ranking server: unreadable answer to " + what);
      }
      return *body;
    }
    std::string reason = "HTTP " + std::to_string(res->status);
    if (body && body->is_object() && body->contains("error") && (*body)["error"].is_string()) {
      reason += ": " + (*body)["error"].get<std::string>();
      if (body->contains("field") && (*body)["field"].is_string()) {
        reason += " (" + (*body)["field"].get<std::string>() + ")";
      }
    }
    // These statuses say nothing final about the request itself, so they count as Unavailable;
    // other refusals, such as 400 or 404, are Invalid.
    const bool later = res->status >= 500 || res->status == 429 || res->status == 401;
    throw Error(later ? ErrorKind::Unavailable : ErrorKind::Invalid,
                "ranking server: " + what + " refused, " + reason);
  }

  Json Post(const std::string& path, const Json& body) {
    return Check(client.Post(path, body.dump(), "application/json"), path);
  }

  // The token is replaced only after a good answer; on any failure the previous one stays.
  void Exchange() {
    if (!credential) {
      throw Error(ErrorKind::Unavailable, "ranking server: not signed in (the sign-in failed)");
    }
    const Json answer =
        Post("/v1/token", {{"uid", credential->uid}, {"secret", credential->secret}});
    if (!answer.contains("token") || !answer["token"].is_string()) {
      throw Error(ErrorKind::Unavailable, "ranking server: no token in its answer");
    }
    token = answer["token"].get<std::string>();
  }

  // One tree request with the token; a token that ran out is renewed once.
  Json Tree(const std::string& method, const std::string& path, const std::string& body = "") {
    if (token.empty()) {
      Exchange();
    }
    for (int attempt = 0;; ++attempt) {
      // Built inside the loop so that the second attempt carries the renewed token.
      const httplib::Headers headers = {{"Authorization", "Bearer " + token}};
      httplib::Result res = method == "GET"      ? client.Get(path, headers)
                            : method == "DELETE" ? client.Delete(path, headers)
                            : method == "PUT"
                                ? client.Put(path, headers, body, "application/json")
                                : client.Post(path, headers, body, "application/json");
      // Only the first 401 leads to a renewal. A second one goes to Check and is thrown as
      // Unavailable, so a request is sent at most twice.
      if (res && res->status == 401 && attempt == 0) {
        Exchange();
        continue;
      }
      return Check(res, method + " " + path);
    }
  }

  // A tree's listing; `brief`: the records without their traces.
  std::vector<Node> List(const Path& path, const std::string& order_key, int limit, bool from_last,
                         bool brief) {
    // The key goes into the URL without encoding, so only lowercase letters and underscores are
    // let through.
    if (order_key.empty() ||
        order_key.find_first_not_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos) {
      throw Error(ErrorKind::Invalid, "ranking server: no listing by \"" + order_key + "\"");
    }
    // For "score", the last 10 and `brief`, the query part is
    // ?orderBy=score&limitToLast=10&omit=trace.
    const std::string query = Encoded(path) + "?orderBy=" + order_key +
                              (from_last ? "&limitToLast=" : "&limitToFirst=") +
                              std::to_string(limit) + (brief ? "&omit=trace" : "");
    const Json answer = Tree("GET", query);
    std::vector<Node> nodes;
    // An answer without a children array counts as an empty listing. Entries without a text key
    // are skipped, and a missing value becomes null.
    if (answer.contains("children") && answer["children"].is_array()) {
      for (const Json& child : answer["children"]) {
        if (child.is_object() && child.contains("key") && child["key"].is_string()) {
          nodes.push_back({child["key"].get<std::string>(), child.value("value", Json()), true});
        }
      }
    }
    return nodes;
  }
};

HttpBackend::HttpBackend(std::string base)
    : mBase(std::move(base)), mImpl(std::make_unique<Impl>(mBase)) {}

// Defined here because unique_ptr can delete Impl only where that type is complete.
HttpBackend::~HttpBackend() = default;

// Needs no token, so it works before SignIn. The answer must still be JSON, or Check throws.
void HttpBackend::Check() {
  mImpl->Check(mImpl->client.Get("/readyz"), "readiness");
}

std::optional<Credential> HttpBackend::SignIn(const std::optional<Credential>& credential) {
  // Drops the old token first, so that no later request can run under the previous account.
  mImpl->token.clear();
  mImpl->credential = credential;
  if (credential) {
    try {
      mImpl->Exchange();
      return credential;
    } catch (const Error&) {
      // Only a 401 falls through to creating a new account. On any other failure the stored
      // credential remains, and since the token is empty the next tree request tries the exchange
      // again.
      if (mImpl->last_status != 401) {
        throw;  // the server is away: the credential stays for the next sign-in
      }
    }
  }
  // No credential yet, or one this server does not know: a new account.
  const Json created = mImpl->Post("/v1/accounts", Json::object());
  if (!created.contains("uid") || !created["uid"].is_string() || !created.contains("secret") ||
      !created["secret"].is_string()) {
    throw Error(ErrorKind::Unavailable, "ranking server: no account in its answer");
  }
  // Has to be stored before Exchange, which reads it from there.
  mImpl->credential =
      Credential{created["uid"].get<std::string>(), created["secret"].get<std::string>()};
  mImpl->Exchange();
  return mImpl->credential;
}

Json HttpBackend::Read(const Path& path) {
  const Json answer = mImpl->Tree("GET", Encoded(path));
  // An answer without a value reads as null, which a Snapshot reports as not existing.
  return answer.contains("value") ? answer["value"] : Json();
}

void HttpBackend::Write(const Path& path, const Json& value) {
  if (value.is_null()) {
    mImpl->Tree("DELETE", Encoded(path));
  } else {
    mImpl->Tree("PUT", Encoded(path), value.dump());
  }
}

std::vector<Node> HttpBackend::Query(const Path& path, const std::string& order_key, int limit,
                                     bool from_last) {
  return mImpl->List(path, order_key, limit, from_last, false);
}

std::vector<Node> HttpBackend::QueryBrief(const Path& path, const std::string& order_key, int limit,
                                          bool from_last) {
  return mImpl->List(path, order_key, limit, from_last, true);
}

void HttpBackend::Append(const Path& path, const std::string& text) {
  // Sends only the new text, as {"append": text}, without reading the list first.
  mImpl->Tree("POST", Encoded(path), Json{{"append", text}}.dump());
}

}  // namespace Engine::Db
