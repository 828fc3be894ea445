#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Server {

// Short-lived bearer tokens: "<payload>.<signature>", both base64url, the
// payload a JSON object {"sub": account, "adm": bool, "exp": unix seconds}
// and the signature its HMAC-SHA256 under the server's signing key.
class TokenSigner {
 public:
  static constexpr size_t kMinKeyBytes = 32;

  explicit TokenSigner(std::string key) : mKey(std::move(key)) {}

  struct Claims {
    std::string account;
    bool admin = false;
    int64_t expires = 0;
  };

  std::string Issue(const Claims& claims) const;
  // Nothing for a malformed, tampered, foreign-key or expired token.
  std::optional<Claims> Verify(const std::string& token, int64_t now_seconds) const;

 private:
  std::string Sign(const std::string& payload) const;
  std::string mKey;
};

// Account secrets are kept only as slow salted hashes (Argon2id).
namespace Secrets {
// False when libsodium cannot start.
bool Init();
std::optional<std::string> Hash(const std::string& secret);
bool Matches(const std::string& hash, const std::string& secret);
// `bytes` random bytes from the system's generator, as lower-case hex.
std::string RandomHex(size_t bytes);
}  // namespace Secrets

// A signing key from its hex text (at least kMinKeyBytes bytes); nothing otherwise.
std::optional<std::string> ParseSigningKey(const std::string& hex);

}  // namespace Server
