/*
 * Builds a standalone HTML page for an effect: splitEffect sorts the effect's parts by place, and
 * effectPage writes a fixed document skeleton around them. Head parts go before </head>, and body
 * parts follow in start, chosen, end order. The whole page is then encoded as UTF-8.
 */
#include "webpage/EffectPage.h"

#include "webpage/EffectParts.h"

namespace zarnivo {

QString htmlEscaped(const QString& text)
{
    QString escaped = text.toHtmlEscaped();
    // toHtmlEscaped leaves the single quote alone, and encoding it too keeps the text intact
    // inside single-quoted attribute values.
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

QByteArray effectPage(const QString& name, const QString& code)
{
    const EffectParts effect = splitEffect(code);
    QString page;
    const auto add = [&page](const QList<EffectPart>& parts) {
        for (const EffectPart& part : parts)
            page += part.text + QLatin1Char('\n');
    };
    page += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
    page += QStringLiteral("<title>%1</title>\n").arg(htmlEscaped(name));
    add(effect.at(PartPlace::HeadFirst));
    if (!effect.header.isEmpty())
        page += effect.header + QLatin1Char('\n');
    add(effect.at(PartPlace::Head));
    page += QStringLiteral("</head>\n<body>\n");
    add(effect.at(PartPlace::BodyStart));
    add(effect.at(PartPlace::Chosen));
    add(effect.at(PartPlace::BodyEnd));
    page += QStringLiteral("</body>\n</html>\n");
    return page.toUtf8();
}

} // namespace zarnivo
