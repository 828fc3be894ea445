/*
 * Keeps the game's texts in memory, Japanese and English per key, and hands out the one for the
 * current language. Awake settles the language, then Start reads the tables: Add loads a file,
 * Data::Parse checks it, Merge and Put store its entries, later ones replacing earlier ones.
 * Lookups strip '#' from the key, and Get falls back to the key itself when no entry exists, so a
 * gap shows on screen. The Replace functions fill placeholders and touch no stored state.
 */
#include "resources/text_manager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/manager.h"
#include "core/util.h"
#include "engine/core/application.h"
#include "engine/core/asset_store.h"
#include "engine/core/json_record.h"
#include "engine/core/log.h"
#include "persistence/save_manager.h"
#include "resources/loader.h"

namespace App::Text {
namespace {

// A placeholder "{i}" with i written as a plain decimal number (no sign, no
// leading zero): returns i and sets `end` past the closing brace.
std::optional<size_t> ParsePlaceholder(std::string_view s, size_t open, size_t& end) {
  size_t i = open + 1;
  size_t index = 0;
  const size_t first = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    // Checked before multiplying, so index stays far below overflow however many digits follow;
    // too long a number is left as plain text.
    if (index > 1000000) {
      return std::nullopt;
    }
    index = index * 10 + static_cast<size_t>(s[i] - '0');
    ++i;
  }
  const size_t digits = i - first;
  if (digits == 0 || i >= s.size() || s[i] != '}' || (digits > 1 && s[first] == '0')) {
    return std::nullopt;
  }
  end = i + 1;
  return index;
}

// Shortest digits that read back as the same value, independent of locale. to_chars writes no
// terminator, hence the pointer range; on failure the result is empty.
template <class T>
std::string ShortestText(T v) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof(buf), v);
  return result.ec == std::errc() ? std::string(buf, result.ptr) : std::string();
}

}  // namespace

std::optional<Data> Data::Parse(std::string_view json, std::string& error,
                                std::vector<std::string>* skipped) {
  std::optional<nlohmann::json> parsed = Engine::ParseJsonObject(json, error);
  if (!parsed) {
    return std::nullopt;
  }
  const nlohmann::json& root = *parsed;

  Data data;
  for (const auto& [key, entry] : root.items()) {
    // Type and presence are tested before indexing, because operator[] on a const json object must
    // not be given an absent key. One bad entry is skipped without failing the table.
    const bool valid = entry.is_object() && entry.contains("jp") && entry["jp"].is_string() &&
                       (!entry.contains("us") || entry["us"].is_string());
    if (!valid) {
      if (skipped) {
        skipped->push_back(key);
      }
      continue;
    }
    data.mDatas.push_back({key, entry["jp"].get<std::string>(), entry.value("us", std::string())});
  }
  return data;
}

Manager::Manager(std::vector<std::string> texts, std::optional<Lang> lang_override)
    : mTexts(std::move(texts)), mLangOverride(lang_override) {}

const char* Manager::LangName(Lang lang) {
  return lang == Lang::Us ? "Us" : "Jp";
}

std::optional<Manager::Lang> Manager::ParseLang(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "jp") {
    return Lang::Jp;
  }
  if (lower == "us") {
    return Lang::Us;
  }
  return std::nullopt;
}

void Manager::SetLang(Lang lang) {
  mLang = lang;
  auto* hub = App::Manager::Instance();
  if (auto* save = hub ? hub->Save() : nullptr) {
    save->Set(SaveKey, lang == Lang::Jp);
  }
}

bool Manager::IsExist(std::string_view key) const {
  return !key.empty() && mDatas.contains(StripHash(key));
}

// Null if absent and, unlike Get, logs nothing. Put rewrites entries in place, so the text behind
// a held pointer can change.
const Value* Manager::Find(std::string_view key) const {
  const auto it = mDatas.find(StripHash(key));
  return it == mDatas.end() ? nullptr : &it->second;
}

std::string Manager::Get(std::string_view key) const {
  return Get(key, mLang);
}

std::string Manager::Get(std::string_view key, Lang lang) const {
  const std::string plain = StripHash(key);
  if (plain.empty()) {
    return plain;
  }
  const auto it = mDatas.find(plain);
  if (it == mDatas.end()) {
    // insert succeeds just the first time, so a missing key is logged once and not on every
    // lookup.
    if (mReportedMissing.insert(plain).second) {
      Engine::Log::Warning("text key \"" + plain + "\" is not in the text tables");
    }
    return plain;
  }
  const Value& value = it->second;
  // An empty English text counts as untranslated and gives the Japanese one.
  return lang == Lang::Us && !value.us.empty() ? value.us : value.jp;
}

std::string Manager::Get(std::string_view key, const std::vector<std::string>& args) const {
  return Replace(Get(key), args);
}

std::string Manager::Display(std::string_view text) const {
  if (!text.empty() && text.front() == '#') {
    return Get(text.substr(1));
  }
  return std::string(text);
}

std::string Manager::Replace(std::string_view s, const std::vector<std::string>& args) {
  // One pass, so an argument that itself contains "{1}" is not replaced again.
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    size_t end = 0;
    if (s[i] == '{') {
      // An index with no argument leaves the placeholder as it stands: with two arguments "{1}" is
      // replaced and "{2}" stays.
      if (auto index = ParsePlaceholder(s, i, end); index && *index < args.size()) {
        out += args[*index];
        i = end;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

std::string Manager::Replace(std::string_view s, std::string_view key, std::string_view value) {
  const std::string pattern = "{" + std::string(key) + "}";
  std::string out;
  size_t from = 0;
  // Searches the source, never the output, so a value containing the pattern is not expanded
  // again. The braces keep the pattern non-empty even for an empty key, so the loop moves on each
  // time.
  for (size_t at = s.find(pattern); at != std::string_view::npos; at = s.find(pattern, from)) {
    out.append(s.substr(from, at - from));
    out.append(value);
    from = at + pattern.size();
  }
  out.append(s.substr(from));
  return out;
}

bool Manager::Add(const std::string& path, const std::function<void()>& on_loaded) {
  auto asset = Loader::Manager::Load<Engine::TextAsset>(path);
  bool merged = false;
  if (!asset) {
    Engine::Log::Error("text table \"" + path + "\" could not be read; skipped");
  } else {
    std::string error;
    std::vector<std::string> skipped;
    if (auto data = Data::Parse(asset->text, error, &skipped)) {
      for (const auto& key : skipped) {
        Engine::Log::Error("text table \"" + path + "\": entry \"" + key +
                           "\" is not {\"jp\": text, \"us\": text}; skipped");
      }
      Merge(*data, path);
      merged = true;
    } else {
      Engine::Log::Error("text table \"" + path + "\" is malformed (" + error + "); skipped");
    }
  }
  // Runs after a failure too, so the return value is what tells whether the table was merged.
  if (on_loaded) {
    on_loaded();
  }
  return merged;
}

void Manager::Merge(const Data& data, std::string_view source) {
  for (const auto& value : data.mDatas) {
    if (!value.key.empty()) {
      Put(value, source);
    }
  }
}

void Manager::AddDirect(const std::string& key, const std::string& jp, const std::string& us) {
  if (!key.empty()) {
    Put({key, jp, us}, "direct");
  }
}

// A float overload of its own gives 0.1 for 0.1f; widened to double first it would print
// 0.10000000149011612.
std::string Manager::ToArg(float v) {
  return ShortestText(v);
}

std::string Manager::ToArg(double v) {
  return ShortestText(v);
}

void Manager::Awake() {
  ChooseLang();
}

void Manager::Start() {
  LoadTables();
}

// Override first, then the saved choice, then the system language. The override is not saved; the
// system's choice is, through SetLang when a save manager exists, so later runs follow the save
// and not the system.
void Manager::ChooseLang() {
  if (mLangOverride) {
    mLang = *mLangOverride;
    return;
  }
  auto* hub = App::Manager::Instance();
  auto* save = hub ? hub->Save() : nullptr;
  if (save && save->HasKey(SaveKey)) {
    SetLang(save->GetBool(SaveKey, true) ? Lang::Jp : Lang::Us);
    return;
  }
  const bool japanese = Engine::Application::systemLanguage() == Engine::SystemLanguage::Japanese;
  SetLang(japanese ? Lang::Jp : Lang::Us);
}

void Manager::LoadTables() {
  for (const auto& name : mTexts) {
    Add("Text/" + name);
  }
  // Set even if some tables failed: it means loading was tried, not that every text is there.
  mIsLoaded = true;
}

void Manager::Put(const Value& value, std::string_view source) {
  auto [it, inserted] = mDatas.try_emplace(value.key, value);
  if (!inserted) {
    // Logged before the assignments, while the entry still holds the old text. Both languages are
    // replaced, so an empty English text clears an earlier one.
    APP_TRACE("key:" + value.key + " already exist! " + it->second.jp + "\xE2\x86\x92" + value.jp +
              " (" + std::string(source) + ")");
    it->second.jp = value.jp;
    it->second.us = value.us;
  }
  mReportedMissing.erase(value.key);
}

// Removes every '#', not just a leading one: "#a#b" becomes "ab".
std::string Manager::StripHash(std::string_view key) {
  std::string plain;
  plain.reserve(key.size());
  for (char c : key) {
    if (c != '#') {
      plain += c;
    }
  }
  return plain;
}

}  // namespace App::Text
