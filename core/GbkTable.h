#pragma once

// The GBK (code page 936) decoding table, generated at build time from ICU's converter by
// tools/gbktable.

namespace zarnivo::gbk {

// What a byte read on its own decodes to. Lead bytes 81..FE read on their own (nothing after
// them) are U+FFFD.
extern const char16_t singleByte[256];

// What a lead byte 81..FE followed by any byte decodes to, at [(lead - 0x81) * 256 + next]:
// a character (both bytes read), replacement (U+FFFD, both bytes read) or leadOnly (U+FFFD for
// the lead byte alone; the next byte is read afresh).
extern const char16_t pair[126 * 256];

inline constexpr char16_t replacement = 0xFFFD;
inline constexpr char16_t leadOnly = 0xFFFE;

} // namespace zarnivo::gbk
