/*
 * Signs the device in to the ranking database and keeps the resulting user id in the static
 * mToken, which is empty while no one is signed in. Signin checks that the backend answers, then
 * offers the stored credential to the client's own SignIn; when that yields nothing, Verify checks
 * or creates an account node instead. The credential lives in the save store as "uid:secret" and
 * is replaced only after an account has been accepted. DeleteAccount clears both the local and the
 * remote side.
 */
#include "online/auth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <random>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/log.h"
#include "engine/db/db_client.h"
#include "persistence/save_manager.h"

// Static, so there is one session per process and IsError or GenerateUniqId work without an Auth
// object.
std::string Auth::mToken;

namespace {

// Two digits per byte, high half first: 0xA7 becomes "a7".
std::string Hex(const unsigned char* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Random bytes from the system's generator (never the game's seeded one).
std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) {
    // RAND_bytes reports success only with 1; on any other result the whole buffer is filled again
    // from the random device, keeping the low 8 bits of each draw.
    std::random_device device;
    for (auto& b : buffer) {
      b = static_cast<unsigned char>(device());
    }
  }
  return Hex(buffer.data(), bytes);
}

std::string Sha256Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  return Hex(digest, size);
}

// Upper-case digits are refused, since Hex writes lower case only.
bool IsHex(const std::string& text, size_t size) {
  return text.size() == size && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string Auth::RandomGuid() {
  std::string hex = RandomHex(16);
  hex[12] = '4';  // version 4: random
  // Index 16 starts the fourth group, whose first digit must be 8, 9, a or b. The character code
  // picks it: 'a' is 97, 97 % 4 is 1, which gives '9'.
  hex[16] = "89ab"[hex[16] % 4];
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

std::string Auth::GenerateUniqId() {
  return IsError() ? RandomGuid() : mToken;
}

std::optional<Auth::Credential> Auth::LoadCredential() const {
  auto* save = App::Manager::Instance() ? App::Manager::Instance()->Save() : nullptr;
  if (!save || !save->HasKey(kCredentialKey)) {
    return std::nullopt;
  }
  const std::string text = save->GetString(kCredentialKey, "");
  const size_t colon = text.find(':');
  // Without a colon the whole text becomes the uid and the secret stays empty, so the length check
  // below refuses it.
  Credential credential{text.substr(0, colon),
                        colon == std::string::npos ? "" : text.substr(colon + 1)};
  // The lengths match what Signin generates: 16 random bytes give 32 digits, 32 bytes give 64.
  if (!IsHex(credential.uid, 32) || !IsHex(credential.secret, 64)) {
    Engine::Log::Warning("sign-in: the stored credential is unreadable; a new account follows");
    return std::nullopt;
  }
  return credential;
}

void Auth::StoreCredential(const Credential& credential) const {
  if (auto* save = App::Manager::Instance() ? App::Manager::Instance()->Save() : nullptr) {
    save->Set(kCredentialKey, credential.uid + ":" + credential.secret);
    save->Flush();
  }
}

// True when the account exists with this secret, or was created for it.
Engine::Task<bool> Auth::Verify(Credential credential) {
  // The credential is a by-value parameter, so it stays in the coroutine frame across the awaits
  // below.
  const auto account = mClient->Child("accounts/" + credential.uid);
  Engine::Task<Engine::Db::Snapshot> read = account.GetValue();
  const Engine::Db::Snapshot stored = co_await std::move(read);
  const std::string hash = Sha256Hex(credential.secret);
  // An existing account is never overwritten here: a missing or non-string hash counts as a
  // refusal.
  if (stored.Exists()) {
    const Engine::Json value = stored.Child("secret_sha256").Value();
    co_return value.is_string() && value.get<std::string>() == hash;
  }
  Engine::Task<> create = account.SetValue(Engine::Json{{"secret_sha256", hash}});
  co_await std::move(create);
  co_return true;
}

Engine::Task<std::optional<std::string>> Auth::Signin() {
  // Cleared first, so every early return and every exception below leaves IsError() true.
  mToken.clear();

  // The dependency check: the database backend can be reached.
  bool available = false;
  if (mClient) {
    try {
      Engine::Task<> check = mClient->CheckAvailable();
      co_await std::move(check);
      available = true;
    } catch (const std::exception& e) {
      Engine::Log::Warning(std::string("sign-in: the ranking database cannot be reached: ") +
                           e.what());
    }
  }
  APP_TRACE(std::string("Auth dependency status: ") + (available ? "Available" : "Unavailable"));
  if (!available) {
    co_return std::nullopt;
  }

  try {
    std::optional<Credential> credential = LoadCredential();
    // A store with accounts of its own (the ranking server) signs the device in itself.
    std::optional<Engine::Db::Credential> stored;
    if (credential) {
      stored = Engine::Db::Credential{credential->uid, credential->secret};
    }
    Engine::Task<std::optional<Engine::Db::Credential>> server = mClient->SignIn(stored);
    const std::optional<Engine::Db::Credential> kept = co_await std::move(server);
    if (kept) {
      // Saved only when the answer differs from what is stored, as at the first sign-in.
      if (!credential || kept->uid != credential->uid || kept->secret != credential->secret) {
        StoreCredential({kept->uid, kept->secret});
      }
      mToken = kept->uid;
    } else {
      bool accepted = false;
      if (credential) {
        Engine::Task<bool> verify = Verify(*credential);
        accepted = co_await std::move(verify);
        if (!accepted) {
          Engine::Log::Warning(
              "sign-in: the account refused the stored credential; a new account follows");
        }
      }
      if (!accepted) {
        credential = Credential{RandomHex(16), RandomHex(32)};
        Engine::Task<bool> create = Verify(*credential);
        accepted = co_await std::move(create);
        // Stored only once the database holds the account; if the write throws, the save store
        // keeps what it had.
        if (accepted) {
          StoreCredential(*credential);
        }
      }
      if (accepted) {
        mToken = credential->uid;
      }
    }
  } catch (const std::exception& e) {
    Engine::Log::Warning(std::string("sign-in failed: ") + e.what());
  }

  // Refusals and caught exceptions both end up here, because neither sets the token.
  if (mToken.empty()) {
    Engine::Log::Error("Auth Error!");
    co_return std::nullopt;
  }
  APP_TRACE("Signin success! token:" + mToken);
  co_return mToken;
}

void Auth::Signout() {
  if (mToken.empty()) {
    return;
  }
  APP_TRACE("Auth.Signout token:" + mToken);
  mToken.clear();
}

Engine::Task<> Auth::DeleteAccount() {
  // Read before the key is deleted, because the uid is needed to address the account node. The
  // local side is cleared before the remote removal is awaited, so an exception from it leaves the
  // device signed out without a credential.
  const std::optional<Credential> credential = LoadCredential();
  if (auto* save = App::Manager::Instance() ? App::Manager::Instance()->Save() : nullptr) {
    save->Delete(kCredentialKey);
  }
  mToken.clear();
  if (credential && mClient) {
    Engine::Task<> remove = mClient->Child("accounts/" + credential->uid).RemoveValue();
    co_await std::move(remove);
  }
}
