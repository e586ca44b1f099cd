#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Small tokenizers for the insides of script and style elements: enough to find a variable's
// literal or a declaration's value, skipping comments and strings, never a pattern match over
// the text.

namespace zarnivo {

struct ScriptLiteral {
    enum class Type { String, Number, Boolean, Array };
    Type type = Type::String;
    qsizetype start = 0; // in the script's text
    qsizetype length = 0;
    QString text; // a string's value (escapes decoded), a number or boolean as written
    QStringList items; // an array's strings (numbers as written)
    QChar quote; // strings; arrays: their first string's quote
    QString problem; // not a literal the program can change
};

// Each `const|let|var name = <literal>` in the script, where name is the first one declared.
QList<ScriptLiteral> findScriptLiterals(const QString& script, const QString& name);

struct StyleDeclaration {
    qsizetype valueStart = 0; // in the style's text, without spaces and !important
    QString value;
};

// The declarations of property in the rules whose selector is selector (spaces collapsed),
// inside @media and the like too.
QList<StyleDeclaration> findStyleDeclarations(
    const QString& style, const QString& selector, const QString& property);

// A part of a CSS value: where it is inside the value.
struct StyleValuePart {
    qsizetype start = 0;
    qsizetype length = 0;
    QString value; // colour as written, number without unit, string or url decoded
    QString suffix; // a number's unit
};

// index 0: the value must hold exactly one; else the index-th (1-based). A message when not found.
QString findStyleColour(const QString& value, int index, StyleValuePart& part);
QString findStyleNumber(const QString& value, int index, StyleValuePart& part);
// The value must be one quoted string; the part is the string with its quotes.
QString findStyleString(const QString& value, StyleValuePart& part);
// One url(...) in the value; the part is the whole url(...).
QString findStyleUrl(const QString& value, StyleValuePart& part);

} // namespace zarnivo
