#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// An effect's settings: what its header comment declares under "设置：", where each value
// stands in the code, and the code with new values written in, each escaped for its context.
// Qt Core only; docs/settings.md describes the declarations.

namespace zarnivo {

enum class SettingKind {
    Colour, // 颜色
    Number, // 数字
    Integer, // 整数
    Text, // 文字
    MultilineText, // 多行文字
    Switch, // 开关
    Choice, // 选项（甲|乙）
    ColourList, // 颜色列表
    TextList, // 文字列表
    Address, // 地址
};

enum class SettingPlace {
    Script, // 脚本 name: a const, let or var with a literal
    Style, // 样式 selector 的 property: a CSS declaration's value (or one colour or number in it)
    Page, // 网页 selector 的文字 / 的 attribute: an element's text or an attribute's value
};

struct SettingDeclaration {
    int line = 0; // 1-based, in the effect's code
    QString name;
    QString unit; // what the name's brackets say, may be empty
    QString note; // after "；", may be empty
    SettingKind kind = SettingKind::Text;
    // Numbers: the range; lists: how many items.
    std::optional<double> minimum;
    std::optional<double> maximum;
    QStringList choices;
    SettingPlace place = SettingPlace::Script;
    QString variable; // Script
    QString selector; // Style, Page
    QString property; // Style: the CSS property; Page: the attribute, empty for the text
    int colourIndex = 0; // Style: 第 N 个颜色, 1-based; 0 when not said
    int numberIndex = 0; // Style: 第 N 个数值, 1-based; 0 when not said

    bool isList() const { return kind == SettingKind::ColourList || kind == SettingKind::TextList; }
    bool isNumeric() const { return kind == SettingKind::Number || kind == SettingKind::Integer; }
};

// A value as the panel edits it: lists in items, everything else as text ("true" / "false"
// for a switch, the number as written for numbers).
struct SettingValue {
    QString text;
    QStringList items;
    bool operator==(const SettingValue&) const = default;
};

// A line of the header the program could not use, and why.
struct SettingProblem {
    int line = 0;
    QString message;
    bool operator==(const SettingProblem&) const = default;
};

// How a value is written where it stands.
enum class ValueContext {
    ScriptString,
    ScriptNumber,
    ScriptBoolean,
    ScriptArray,
    StyleColour, // a colour token in a CSS value
    StyleNumber, // a number in a CSS value, its unit kept
    StyleWord, // a whole CSS value that is one keyword (a choice)
    StyleString, // a quoted CSS string
    StyleUrl, // url(...) in a CSS value
    PageText,
    PageAttribute,
};

struct LocatedSetting {
    SettingDeclaration declaration;
    qsizetype start = 0; // the value's text in the code
    qsizetype length = 0;
    SettingValue defaultValue;
    ValueContext context = ValueContext::ScriptString;
    QChar quote; // script strings and arrays, attributes; null for an unquoted attribute
    QString suffix; // a CSS number's unit
};

struct EffectSettings {
    bool declared = false; // the header has a 设置 part (it may say 无)
    QList<LocatedSetting> settings;
    QList<SettingProblem> problems;
};

// The settings the header declares, each found in the code exactly once. Settings that cannot be
// read or found become problems; the rest stay usable.
EffectSettings readEffectSettings(const QString& code);

// Only the declarations, without looking at the code.
struct SettingDeclarations {
    bool declared = false;
    QList<SettingDeclaration> settings;
    QList<SettingProblem> problems;
};
SettingDeclarations parseSettingDeclarations(const QString& code);

// The outcome of checking what the user gave for a setting.
struct CheckedValue {
    enum class Verdict { Accepted, Clamped, Refused };
    Verdict verdict = Verdict::Accepted;
    SettingValue value; // what will be written (clamped when so); the given value when refused
    QString message; // says why it was refused, or what it was clamped to
    bool usable() const { return verdict != Verdict::Refused; }
};
CheckedValue checkSettingValue(const SettingDeclaration& setting, const SettingValue& value);

// The text that stands for value in the code, escaped for the setting's context. The value must
// have passed checkSettingValue.
QString encodeSettingValue(const LocatedSetting& setting, const SettingValue& value);

struct CustomisedCode {
    QString code;
    // Where each changed value stands in code, in order.
    struct Mark {
        qsizetype start;
        qsizetype length;
    };
    QList<Mark> marks;
};

// The code with the given values (one per setting, in order; a value equal to the default leaves
// its text as it is) written in. Values that do not pass the check leave their default.
CustomisedCode customiseCode(
    const QString& code, const QList<LocatedSetting>& settings, const QList<SettingValue>& values);

// A value of the same kind that differs from value, for checking that changed values still run.
SettingValue changedSettingValue(const SettingDeclaration& setting, const SettingValue& value);

QString settingKindName(SettingKind kind);

} // namespace zarnivo
