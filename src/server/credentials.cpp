/*
 * Issues and checks signed bearer tokens, and makes, hashes and compares account secrets. Issue
 * turns the claims into JSON, encodes it and appends an HMAC of the encoded text; Verify goes the
 * same way back, checking the signature before it decodes or parses the payload. Input that does
 * not pass comes back as an empty optional or false. Secrets::Init starts libsodium and has to run
 * before the other functions of that namespace.
 */
#include "server/credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sodium.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace Server {
namespace {

std::string Base64Url(const std::string& bytes) {
  // EVP_EncodeBlock also writes a closing NUL, hence the extra byte. A 32-byte signature needs 4 *
  // 11 + 1 = 45 bytes; n is 44, and dropping one '=' leaves 43 characters.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') {
    out.pop_back();
  }
  for (char& c : out) {
    c = c == '+' ? '-' : c == '/' ? '_' : c;
  }
  return out;
}

std::optional<std::string> FromBase64Url(std::string text) {
  // The decoder below expects the standard alphabet and whole groups of four, so other characters
  // are refused first. A remainder of 1 cannot occur, as one character carries only 6 bits.
  if (text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") !=
          std::string::npos ||
      text.size() % 4 == 1) {
    return std::nullopt;
  }
  for (char& c : text) {
    c = c == '-' ? '+' : c == '_' ? '/' : c;
  }
  // EVP_DecodeBlock counts padding as zero bytes, so they are cut off again below. For 43
  // characters pad is 1, 44 characters decode to 33 bytes, and 32 remain.
  const size_t pad = (4 - text.size() % 4) % 4;
  text.append(pad, '=');
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) {
    return std::nullopt;
  }
  out.resize(static_cast<size_t>(n) - pad);
  return out;
}

}  // namespace

std::string TokenSigner::Sign(const std::string& payload) const {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), mKey.data(), static_cast<int>(mKey.size()),
       reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), mac, &size);
  return std::string(reinterpret_cast<const char*>(mac), size);
}

std::string TokenSigner::Issue(const Claims& claims) const {
  const nlohmann::json body = {
      {"sub", claims.account}, {"adm", claims.admin}, {"exp", claims.expires}};
  const std::string payload = Base64Url(body.dump());
  return payload + "." + Base64Url(Sign(payload));
}

std::optional<TokenSigner::Claims> TokenSigner::Verify(const std::string& token,
                                                       int64_t now_seconds) const {
  if (token.size() > 1024) {
    return std::nullopt;
  }
  const size_t dot = token.find('.');
  if (dot == std::string::npos) {
    return std::nullopt;
  }
  const std::string payload = token.substr(0, dot);
  const auto signature = FromBase64Url(token.substr(dot + 1));
  const std::string expected = Sign(payload);
  // The sizes must match first, because CRYPTO_memcmp reads expected.size() bytes from both sides.
  // Its running time does not depend on where the bytes differ.
  if (!signature || signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  const auto text = FromBase64Url(payload);
  if (!text) {
    return std::nullopt;
  }
  // With exceptions off, bad JSON gives a discarded value, which fails is_object().
  const nlohmann::json body = nlohmann::json::parse(*text, nullptr, false);
  if (!body.is_object() || !body.contains("sub") || !body["sub"].is_string() ||
      !body.contains("exp") || !body["exp"].is_number_integer() || !body.contains("adm") ||
      !body["adm"].is_boolean()) {
    return std::nullopt;
  }
  Claims claims{body["sub"].get<std::string>(), body["adm"].get<bool>(),
                body["exp"].get<int64_t>()};
  // The expiry second itself is already too late: a token with exp 1000 is refused at 1000.
  if (claims.expires <= now_seconds) {
    return std::nullopt;
  }
  return claims;
}

namespace Secrets {

bool Init() {
  return sodium_init() >= 0;
}

std::optional<std::string> Hash(const std::string& secret) {
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, secret.data(), secret.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    return std::nullopt;  // out of memory
  }
  // The string holds the salt and cost settings too, so Matches needs nothing else to repeat the
  // hash.
  return std::string(hash);
}

bool Matches(const std::string& hash, const std::string& secret) {
  return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  randombytes_buf(buffer.data(), buffer.size());
  // sodium_bin2hex ends its output with a NUL, which pop_back removes: 16 bytes take 33 characters
  // and return 32.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), buffer.data(), buffer.size());
  hex.pop_back();
  return hex;
}

}  // namespace Secrets

std::optional<std::string> ParseSigningKey(const std::string& text) {
  std::string hex = text;
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) {
    hex.pop_back();
  }
  std::string key(hex.size() / 2, '\0');
  size_t size = 0;
  // With no ignore list and no end pointer, sodium_hex2bin fails on a character that is not a hex
  // digit. The shortest accepted key is 64 digits.
  if (hex.size() % 2 != 0 ||
      sodium_hex2bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), hex.data(),
                     hex.size(), nullptr, &size, nullptr) != 0 ||
      size < TokenSigner::kMinKeyBytes) {
    return std::nullopt;
  }
  key.resize(size);
  return key;
}

}  // namespace Server
