#include "skin/Skin.h"

#include "skin/DeepBlueStyle.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

static void initSkinResources()
{
    Q_INIT_RESOURCE(skin);
}

namespace zarnivo {

void initSkin()
{
    initSkinResources();
    QApplication::setStyle(new DeepBlueStyle);
    // Without an explicit SC family, fontconfig's CJK fallback follows the locale and under
    // C.UTF-8 picks Japanese glyph shapes.
    QFont::insertSubstitutions(QStringLiteral("宋体"),
        { QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
            QStringLiteral("Noto Sans CJK SC") });
    QFont::insertSubstitutions(QStringLiteral("隶书"),
        { QStringLiteral("LXGW WenKai"), QStringLiteral("AR PL UKai CN"),
            QStringLiteral("Noto Serif CJK SC") });
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
        { QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans") });
    QFont::insertSubstitutions(
        QStringLiteral("Tahoma"), { QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC") });

    // Everything without a font of its own (tooltips, the error display) gets the skin's sans
    // family too, rather than whatever the locale's fallback for Chinese happens to be.
    QFont font = QGuiApplication::font();
    font.setFamily(skinFont(QStringLiteral("MS Sans Serif"), 12).family());
    QGuiApplication::setFont(font);
}

QFont skinFont(const QString& family, int pixelSize, bool bold)
{
    QString installed = family;
    for (const QString& standIn : QFont::substitutes(family)) {
        if (QFontDatabase::hasFamily(standIn)) {
            installed = standIn;
            break;
        }
    }
    QFont font(installed);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QString skinStyleSheet(const QString& skin)
{
    QFile file(QStringLiteral(":/skin/%1.qss").arg(skin));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace zarnivo
