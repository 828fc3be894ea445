#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace Engine {

enum class InputContentType { Standard, IntegerNumber, DecimalNumber, Alphanumeric, Password };
enum class InputLineType { SingleLine, MultiLineNewline };

// An editable line of text. Selecting it (press, or submit) gives it
// keyboard focus and asks the platform to start text entry; the event
// system then forwards typed text and editing keys. `mCharacterLimit`
// counts code points (0 = none). Enter submits a single-line field
// (onEndEdit, then onSubmit); Escape ends editing (restoring the text from
// before the focus when `mRestoreOriginalTextOnEscape`). The caret is a
// thin Image on a child "Caret" of the text component's object.
class InputField : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Ref<Text> mTextComponent;
  Ref<Graphic> mPlaceholder;  // shown while the text is empty
  int mCharacterLimit = 0;
  InputContentType mContentType = InputContentType::Standard;
  InputLineType mLineType = InputLineType::SingleLine;
  bool mReadOnly = false;
  bool mRestoreOriginalTextOnEscape = true;
  float mCaretBlinkRate = 0.85f;  // seconds per on/off cycle; 0 = steady
  float mCaretWidth = 2.0f;       // canvas units
  Color mCaretColor{0.2f, 0.2f, 0.2f, 1.0f};
  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;
  std::function<void(const std::string&)> onSubmit;

  const std::string& GetText() const { return mText; }
  // Applies the character limit and content filter, moves the caret to the end.
  void SetText(std::string_view text);
  void SetTextWithoutNotify(std::string_view text);

  bool IsFocused() const { return mFocused; }
  void ActivateInputField();
  void DeactivateInputField();
  int CaretPosition() const { return mCaret; }  // code points
  void SetCaretPosition(int position);

  // Inserts typed text at the caret; returns the number of code points inserted.
  int ProcessText(std::string_view utf8);
  void ProcessKey(UiKey key);

  void OnPointerDown(PointerEventData& event) override;
  void OnPointerClick(PointerEventData& event) override;
  void OnSubmit() override;
  void OnSelect() override;
  void OnDeselect() override;

 protected:
  void Start() override;
  void OnDisable() override;
  void LateUpdate() override;

 private:
  std::u32string Filter(std::u32string_view input, const std::u32string& current, int at) const;
  void Assign(std::u32string codes, bool notify);
  void Deactivate(bool canceled);
  void UpdateLabel();
  void UpdateCaret();
  GameObject* CaretObject();

  std::string mText;
  std::string mOriginalText;
  int mCaret = 0;
  bool mFocused = false;
  float mBlinkStart = 0;
  Ref<GameObject> mCaretObject;
};

}  // namespace Engine
