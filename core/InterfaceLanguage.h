#pragma once

#include <QStringList>

class QCoreApplication;

namespace zarnivo {

// Qt's own texts (the standard context menus, the web engine's menu, the colour and file
// dialogs) in the program's language. The whole interface is Chinese, so they are Chinese
// whatever the desktop's locale says.
//
// Loads each of Qt's translation catalogues named ("qtbase", "qtwebengine") for zh_CN from Qt's
// translations folder and installs it in the application; returns the files that loaded. A
// catalogue missing from the system leaves its texts in English, which is no reason not to start.
QStringList installQtChineseTranslations(QCoreApplication* application, const QStringList& catalogues);

} // namespace zarnivo
