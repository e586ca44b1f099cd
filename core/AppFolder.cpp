#include "core/AppFolder.h"

namespace zarnivo {

QString appFolderOf(const QString& executablePath)
{
    for (qsizetype i = executablePath.size() - 1; i >= 0; --i) {
        const QChar c = executablePath.at(i);
        if (c == u'/' || c == u'\\' || c == u':')
            return executablePath.left(i + 1);
    }
    return {};
}

} // namespace zarnivo
