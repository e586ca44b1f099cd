#pragma once

#include <QString>

namespace zarnivo {

// Names of the files in the "dat" folder, relative to the program's folder. Relative paths use
// "/"; entry names are used as they stand, so a name like "计算器(一)" goes in unchanged.
namespace DataPaths {
inline const QString About = QStringLiteral("dat/about.wz");
inline const QString Help = QStringLiteral("dat/help.wz");
inline const QString Author = QStringLiteral("dat/me.wz");

inline QString snippet(int category, const QString& entryName)
{
    return QStringLiteral("dat/%1/%2.wz").arg(category).arg(entryName);
}

inline QString music(int piece)
{
    return QStringLiteral("dat/music%1.mid").arg(piece);
}
} // namespace DataPaths

} // namespace zarnivo
