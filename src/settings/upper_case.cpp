/*
 * Maps each byte on its own, so the result is as long as the input and the process locale plays no
 * part.
 */
#include "settings/upper_case.h"

namespace settings {
namespace {

unsigned char UpperByte(unsigned char byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<unsigned char>(byte - 0x20);
  // 0xE9 becomes 0xC9; 0xF7 is left out because subtracting would turn it into 0xD7, the
  // multiplication sign.
  if (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7) return static_cast<unsigned char>(byte - 0x20);
  switch (byte) {
    case 0x9A:
      return 0x8A;  // š
    case 0x9C:
      return 0x8C;  // œ
    case 0x9E:
      return 0x8E;  // ž
    case 0xFF:
      return 0x9F;  // ÿ
    default:
      return byte;
  }
}

}  // namespace

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& ch : upper) ch = static_cast<char>(UpperByte(static_cast<unsigned char>(ch)));
  return upper;
}

}  // namespace settings
