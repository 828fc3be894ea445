#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"

namespace App::Text {

// One bilingual entry. `us` may be empty: English then falls back to `jp`.
struct Value {
  std::string key;  // without "#"
  std::string jp;
  std::string us;
};

// A text table as stored under "Text/<name>": a JSON object mapping each key
// to {"jp": ..., "us": ...}.
struct Data {
  std::vector<Value> mDatas;

  // Fails (with `error` set) when the text is not a JSON object. Entries
  // that are not {"jp": string, "us"?: string} are left out and named in
  // `skipped`.
  static std::optional<Data> Parse(std::string_view json, std::string& error,
                                   std::vector<std::string>* skipped = nullptr);
};

// The merged bilingual text table and the current language. A text that
// begins with "#" is a key into the table; "{0}", "{1}", ... are replaced by
// arguments.
class Manager : public Engine::Behaviour {
 public:
  enum class Lang : int32_t { Jp = 0, Us = 1 };
  static constexpr const char* SaveKey = "TextLang";

  // `texts`: the table names loaded, in order, before the first update.
  // `lang_override`: replaces the saved or system language for this run
  // without being saved (the command line's --lang).
  explicit Manager(std::vector<std::string> texts = {},
                   std::optional<Lang> lang_override = std::nullopt);

  Lang Language() const { return mLang; }
  // "Jp" or "Us": the language's name as used in configuration keys.
  static const char* LangName(Lang lang);
  static std::optional<Lang> ParseLang(std::string_view name);  // "jp"/"us", any case
  // Sets the language and stores it under "TextLang" (true = Japanese).
  void SetLang(Lang lang);

  bool IsExist(std::string_view key) const;
  // The entry itself (every "#" removed from `key`), or null.
  const Value* Find(std::string_view key) const;
  // Every "#" is removed from `key`. A key not in the table yields the key
  // itself, so missing entries stay visible; each is logged once.
  std::string Get(std::string_view key) const;
  // The text in `lang`, whatever the current language (same fallbacks).
  std::string Get(std::string_view key, Lang lang) const;
  std::string Get(std::string_view key, const std::vector<std::string>& args) const;
  template <class... Ts>
  std::string Format(std::string_view key, const Ts&... args) const {
    return Get(key, std::vector<std::string>{ToArg(args)...});
  }
  // What a text widget shows: `text` looked up when it starts with "#",
  // otherwise unchanged.
  std::string Display(std::string_view text) const;

  // Replaces "{i}" by args[i]; "{0:00}" and other formatted placeholders
  // are left alone.
  static std::string Replace(std::string_view s, const std::vector<std::string>& args);
  // Replaces every "{key}" by `value`.
  static std::string Replace(std::string_view s, std::string_view key, std::string_view value);

  // Loads the table at `path` and merges it; a repeated key replaces the
  // earlier entry. An unreadable or malformed table is logged and skipped.
  // Returns whether the table was merged.
  bool Add(const std::string& path, const std::function<void()>& on_loaded = {});
  // Merges already parsed entries (later ones win). `source` names them in
  // traces.
  void Merge(const Data& data, std::string_view source);
  // Adds an entry or replaces the texts of an existing one.
  void AddDirect(const std::string& key, const std::string& jp, const std::string& us);

  bool IsLoaded() const { return mIsLoaded; }
  size_t Count() const { return mDatas.size(); }
  const std::vector<std::string>& TableNames() const { return mTexts; }

  static std::string ToArg(const std::string& v) { return v; }
  static std::string ToArg(std::string_view v) { return std::string(v); }
  static std::string ToArg(const char* v) { return v ? std::string(v) : std::string(); }
  template <std::integral T>
  static std::string ToArg(T v) {
    return std::to_string(v);
  }
  // Shortest text that reads back as the same value ("1.5", "0.1").
  static std::string ToArg(float v);
  static std::string ToArg(double v);

 protected:
  void Awake() override;
  void Start() override;

 private:
  void ChooseLang();
  void LoadTables();
  void Put(const Value& value, std::string_view source);
  static std::string StripHash(std::string_view key);

  std::vector<std::string> mTexts;
  std::optional<Lang> mLangOverride;
  Lang mLang = Lang::Jp;
  bool mIsLoaded = false;
  std::unordered_map<std::string, Value> mDatas;
  mutable std::set<std::string> mReportedMissing;
};

}  // namespace App::Text
