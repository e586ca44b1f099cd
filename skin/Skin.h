#pragma once

#include <QString>

class QWidget;

namespace zarnivo {

// Loads the skins' pictures and style sheets and maps the font families they name.
void initSkin();

// The style sheet of a skin: "deepblue", "protein", "winxp" or "macos".
QString skinStyleSheet(const QString& skin);

} // namespace zarnivo
