#pragma once

namespace zarnivo {

// Maps the font families the program's look names (宋体, 隶书, MS Sans Serif) onto installed
// families with Simplified-Chinese glyph shapes, whatever the locale.
void installFontSubstitutions();

} // namespace zarnivo
