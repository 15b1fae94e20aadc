/*
 * Judges each typed character by the field's kind alone, without knowing the text already in the
 * box.
 */
#include "editor/key_filter.h"

#include "editor/field_kind.h"
#include "platform/forms/key_codes.h"

namespace editor {
namespace {

bool IsDigit(int code) { return code >= '0' && code <= '9'; }

}  // namespace

int FilterFieldKey(int16_t kind, int keyAscii) {
  // Tested before the kind, because the numeric cases would turn Backspace into 0.
  if (keyAscii == forms::kKeyBackspace) return keyAscii;
  switch (kind) {
    case KindInteger:
    case KindLong:
      return IsDigit(keyAscii) ? keyAscii : 0;
    case KindSingle:
    case KindDouble:
      return IsDigit(keyAscii) || keyAscii == '.' ? keyAscii : 0;
    default:
      return keyAscii;
  }
}

}  // namespace editor
