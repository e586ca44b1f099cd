#pragma once

#include <QByteArray>
#include <QString>

namespace zarnivo {

// The effect as a complete page that opens in any browser: <!DOCTYPE html>, UTF-8, a viewport,
// the effect's name as the title, and each part where its header says. UTF-8 bytes, LF line ends.
QByteArray effectPage(const QString& name, const QString& code);

// Text escaped for HTML character data and attribute values.
QString htmlEscaped(const QString& text);

} // namespace zarnivo
