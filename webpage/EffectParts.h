#pragma once

#include <QList>
#include <QString>

namespace zarnivo {

// Where a part of an effect goes in a page, as the effect's header says.
enum class PartPlace {
    HeadFirst, // in <head>, before the page's own scripts ("最好放在 <head> 里所有其他脚本之前")
    Head, // at the end of <head>: styles, <meta>, <link>
    BodyStart, // at the very start of <body> ("放在 <body> 的最前面 / 开头")
    Chosen, // the visible markup: where the user wants it in <body>
    BodyEnd, // just before </body>: scripts, and markup the header sends there
};

struct EffectPart {
    PartPlace place;
    QString text; // as written in the effect
};

// An effect taken apart: its header comment (the text before <style> that says what it does and
// where each part goes) and its parts, in the order written.
struct EffectParts {
    QString header;
    QList<EffectPart> parts;

    QList<EffectPart> at(PartPlace place) const;
};

// Finds the parts with a real HTML parser, and places each as the header's 用法 (or 放置) line
// says: by the part's id or class, its tag, or the header's word for where the markup goes.
EffectParts splitEffect(const QString& code);

} // namespace zarnivo
