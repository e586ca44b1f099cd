#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace zarnivo {

// Loads the skins' pictures and style sheets and maps the font families they name.
void initSkin();

// A font of one of the families the skins name (宋体, 隶书, MS Sans Serif, Tahoma), made with
// the installed family that stands in for it. Asking for the stand-in directly spares Qt a
// search for the missing family and its fallbacks, which costs more than the rest of start-up.
QFont skinFont(const QString& family, int pixelSize, bool bold = false);

// The style sheet of a skin: "deepblue", "protein", "winxp" or "macos".
QString skinStyleSheet(const QString& skin);

} // namespace zarnivo
