#include "Fonts.h"

#include <QFont>
#include <QStringList>

namespace zarnivo {

void installFontSubstitutions()
{
    // Without an explicit SC family, fontconfig's CJK fallback follows the locale and under
    // C.UTF-8 picks Japanese glyph shapes.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
        { QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Sans CJK SC") });
    QFont::insertSubstitutions(QStringLiteral("隶书"),
        { QStringLiteral("LXGW WenKai"), QStringLiteral("AR PL UKai CN"), QStringLiteral("Noto Serif CJK SC") });
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        { QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans") });
}

} // namespace zarnivo
