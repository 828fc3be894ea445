/*
 * Runs an editable text field: it filters typed input, moves the caret, and keeps the label,
 * placeholder and caret object in step with the text. mText is UTF-8, but the caret and the
 * character limit count code points, so edits decode the text, change it and hand it to Assign(),
 * which stores it, refreshes the label and notifies. Typing and keys have an effect only between
 * ActivateInputField() and Deactivate(), which mFocused marks. Deactivate() reports the end of
 * editing and, after Escape, can bring back the text saved on activation.
 */
#include "engine/ui/input_field.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/ui/rect_transform.h"

namespace Engine {
namespace {

bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool IsAsciiAlnum(char32_t c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Returns the characters of input that may be inserted at index at, which must lie within current.
// Accepted characters also go into a working copy, so later ones are judged against the result so
// far: in a decimal field "1.2.3" becomes "1.23", and the minus in "1-2" is dropped because it is
// not first.
std::u32string InputField::Filter(std::u32string_view input, const std::u32string& current,
                                  int at) const {
  std::u32string out;
  std::u32string text = current;
  for (char32_t c : input) {
    const bool newline = c == '\n' || c == '\r';
    if (newline && mLineType == InputLineType::SingleLine) {
      continue;
    }
    if (c < 0x20 && !newline) {
      continue;
    }
    if (newline) {
      c = '\n';
    }
    bool ok = true;
    switch (mContentType) {
      case InputContentType::Standard:
      case InputContentType::Password:
        break;
      case InputContentType::IntegerNumber:
        ok = IsDigit(c) || (c == '-' && at == 0 && text.find(U'-') == std::u32string::npos);
        break;
      case InputContentType::DecimalNumber:
        ok = IsDigit(c) || (c == '-' && at == 0 && text.find(U'-') == std::u32string::npos) ||
             (c == '.' && text.find(U'.') == std::u32string::npos);
        break;
      case InputContentType::Alphanumeric:
        ok = IsAsciiAlnum(c);
        break;
    }
    if (!ok) {
      continue;
    }
    out.push_back(c);
    text.insert(text.begin() + at, c);
    ++at;
  }
  return out;
}

void InputField::SetText(std::string_view text) {
  Assign(Filter(DecodeUtf8(text), {}, 0), true);
}

void InputField::SetTextWithoutNotify(std::string_view text) {
  Assign(Filter(DecodeUtf8(text), {}, 0), false);
}

void InputField::Assign(std::u32string codes, bool notify) {
  // The limit cuts code points before encoding, so a multi-byte character is not split.
  if (mCharacterLimit > 0 && codes.size() > static_cast<size_t>(mCharacterLimit)) {
    codes.resize(mCharacterLimit);
  }
  std::string text = EncodeUtf8(codes);
  const bool changed = text != mText;
  mText = std::move(text);
  mCaret = std::min(mCaret, static_cast<int>(codes.size()));
  // While unfocused the caret waits at the end of the text; while focused it is just kept within
  // range.
  if (!mFocused) {
    mCaret = static_cast<int>(codes.size());
  }
  UpdateLabel();
  if (changed && notify && onValueChanged) {
    // Calls a copy, so a handler that replaces onValueChanged does not destroy the function that
    // is running.
    const auto handler = onValueChanged;
    handler(mText);
  }
}

void InputField::SetCaretPosition(int position) {
  mCaret = std::clamp(position, 0, static_cast<int>(CodePointCount(mText)));
  // Restarting the blink makes the caret visible right after a move.
  mBlinkStart = Time::unscaledTime();
}

int InputField::ProcessText(std::string_view utf8) {
  if (!mFocused || mReadOnly) {
    return 0;
  }
  std::u32string codes = DecodeUtf8(mText);
  mCaret = std::clamp(mCaret, 0, static_cast<int>(codes.size()));
  std::u32string insert = Filter(DecodeUtf8(utf8), codes, mCaret);
  if (mCharacterLimit > 0) {
    // Only what still fits is inserted: with a limit of 10 and 8 characters present, pasting 5
    // keeps the first 2. Text after the caret is not pushed out.
    const int room = std::max(0, mCharacterLimit - static_cast<int>(codes.size()));
    if (static_cast<int>(insert.size()) > room) {
      insert.resize(room);
    }
  }
  if (insert.empty()) {
    return 0;
  }
  codes.insert(static_cast<size_t>(mCaret), insert);
  // The caret moves before Assign(), so a change handler already sees its new position.
  mCaret += static_cast<int>(insert.size());
  mBlinkStart = Time::unscaledTime();
  Assign(std::move(codes), true);
  return static_cast<int>(insert.size());
}

// Read-only fields still let the caret move, and Enter and Escape still work; the edits themselves
// are blocked.
void InputField::ProcessKey(UiKey key) {
  if (!mFocused) {
    return;
  }
  std::u32string codes = DecodeUtf8(mText);
  const int count = static_cast<int>(codes.size());
  mCaret = std::clamp(mCaret, 0, count);
  mBlinkStart = Time::unscaledTime();
  switch (key) {
    case UiKey::Backspace:
      if (!mReadOnly && mCaret > 0) {
        codes.erase(static_cast<size_t>(mCaret - 1), 1);
        // Steps back before Assign(), which would otherwise clamp or report a caret that is one
        // too far right.
        --mCaret;
        Assign(std::move(codes), true);
      }
      break;
    case UiKey::Delete:
      if (!mReadOnly && mCaret < count) {
        codes.erase(static_cast<size_t>(mCaret), 1);
        Assign(std::move(codes), true);
      }
      break;
    case UiKey::Left:
      mCaret = std::max(0, mCaret - 1);
      break;
    case UiKey::Right:
      mCaret = std::min(count, mCaret + 1);
      break;
    case UiKey::Home:
      mCaret = 0;
      break;
    case UiKey::End:
      mCaret = count;
      break;
    case UiKey::Enter:
      if (mLineType == InputLineType::MultiLineNewline) {
        ProcessText("\n");
      } else {
        // Editing ends first, so onEndEdit runs before onSubmit.
        Deactivate(false);
        if (onSubmit) {
          const auto handler = onSubmit;
          handler(mText);
        }
      }
      break;
    case UiKey::Escape:
      Deactivate(true);
      break;
  }
  UpdateCaret();
}

void InputField::ActivateInputField() {
  if (mFocused || !IsActiveAndEnabled() || !IsInteractable()) {
    return;
  }
  // Set before Select(), because OnSelect() calls this method again and must then return at the
  // check above.
  mFocused = true;
  mOriginalText = mText;
  mCaret = static_cast<int>(CodePointCount(mText));
  mBlinkStart = Time::unscaledTime();
  if (!IsSelected()) {
    Select();
  }
  Rect area;
  if (auto* rt = dynamic_cast<RectTransform*>(GetTransform())) {
    area = rt->ScreenRect();
  }
  EventSystem::NotifyTextInput(true, area);
  UpdateCaret();
}

void InputField::DeactivateInputField() {
  Deactivate(false);
}

// Ends an editing session once; repeated calls, such as from OnDeselect() after Enter, return at
// the first check. Clearing mFocused first also keeps handlers from ending the session again.
void InputField::Deactivate(bool canceled) {
  if (!mFocused) {
    return;
  }
  mFocused = false;
  EventSystem::NotifyTextInput(false, {});
  if (canceled && mRestoreOriginalTextOnEscape) {
    // Goes through SetText(), so listeners get onValueChanged if the restored text differs, and
    // this before onEndEdit.
    SetText(mOriginalText);
  }
  UpdateCaret();
  if (onEndEdit) {
    const auto handler = onEndEdit;
    handler(mText);
  }
}

void InputField::OnPointerDown(PointerEventData& event) {
  // Read before the base call, which may select the field and so focus it. A press places the
  // caret only if editing was already under way; activation itself puts it at the end.
  const bool was_focused = mFocused;
  Selectable::OnPointerDown(event);
  Text* text = mTextComponent.Get();
  Vector2 local;
  if (was_focused && text && event.ScreenToLocal(*text->GetRectTransform(), local)) {
    SetCaretPosition(text->CaretIndexAt(local));
    UpdateCaret();
  }
}

void InputField::OnPointerClick(PointerEventData& event) {
  (void)event;
  ActivateInputField();
}

void InputField::OnSubmit() {
  ActivateInputField();
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  ActivateInputField();
}

void InputField::OnDeselect() {
  Deactivate(false);
  Selectable::OnDeselect();
}

void InputField::Start() {
  // An empty field adopts the text already in its label, passed through the filter and without
  // notifying listeners.
  if (Text* text = mTextComponent.Get(); text && mText.empty() && !text->mText.empty()) {
    SetTextWithoutNotify(text->mText);
  }
  UpdateLabel();
}

void InputField::OnDisable() {
  Deactivate(false);
  Selectable::OnDisable();
}

void InputField::LateUpdate() {
  UpdateCaret();
}

void InputField::UpdateLabel() {
  if (Text* text = mTextComponent.Get()) {
    // With rich text off, typed markup is shown as ordinary characters.
    text->mRichText = false;
    if (mContentType == InputContentType::Password) {
      // One asterisk per code point keeps label positions equal to caret positions in mText.
      text->mText.assign(CodePointCount(mText), '*');
    } else {
      text->mText = mText;
    }
  }
  if (Graphic* placeholder = mPlaceholder.Get()) {
    placeholder->SetEnabled(mText.empty());
  }
}

// Creates the caret as a child of the text on first use, and again if the earlier object is gone.
// It ignores raycasts so that it does not catch clicks meant for the field.
GameObject* InputField::CaretObject() {
  if (GameObject* caret = mCaretObject.Get()) {
    return caret;
  }
  Text* text = mTextComponent.Get();
  if (!text) {
    return nullptr;
  }
  GameObject* caret = GameObject::Create<RectTransform>("Caret", text->GetTransform());
  auto* image = caret->AddComponent<Image>();
  image->mRaycastTarget = false;
  mCaretObject = caret;
  return caret;
}

void InputField::UpdateCaret() {
  Text* text = mTextComponent.Get();
  if (!mFocused || !text || !text->GetRectTransform()) {
    if (GameObject* caret = mCaretObject.Get()) {
      caret->SetActive(false);
    }
    return;
  }
  GameObject* caret = CaretObject();
  const float cycle = mCaretBlinkRate;
  // The caret shows during the first half of each cycle: with a rate of 1 it is on from 0 to 0.5
  // and off until 1. A rate of zero or less keeps it on.
  const bool on = cycle <= 0 || std::fmod(Time::unscaledTime() - mBlinkStart, cycle) < cycle * 0.5f;
  caret->SetActive(on);

  // Anchored at the text's pivot, so anchored positions are the text's local coordinates.
  const Rect box = text->CaretRect(mCaret);
  auto* rt = dynamic_cast<RectTransform*>(caret->GetTransform());
  rt->mAnchorMin = rt->mAnchorMax = text->GetRectTransform()->mPivot;
  rt->mPivot = {0, 0};
  // With its own pivot at the lower left, moving back half the width centres the caret on the gap
  // between characters.
  rt->mAnchoredPosition = {box.x - mCaretWidth * 0.5f, box.y};
  rt->mSizeDelta = {mCaretWidth, box.height};
  if (auto* image = caret->GetComponent<Image>()) {
    image->mColor = mCaretColor;
  }
}

}  // namespace Engine
