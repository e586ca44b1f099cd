/*
 * Finds literal values by name in effect scripts and style sheets by scanning text, without
 * running or fully parsing it. For scripts, ScriptLexer turns text into tokens on demand,
 * findScriptLiterals looks for a const, let or var declaration of the name, and readLiteral reads
 * a boolean, number, string or flat list after the equals sign. For styles, StyleScanner walks
 * rules (entering at-rule blocks) and collects one property's declarations under one selector.
 * findStyleColour, findStyleNumber, findStyleString and findStyleUrl then read a part of such a
 * value, using valuePieces and pick to choose which part. Results carry offsets into the scanned
 * text, and a problem comes back as a message string, empty on success.
 */
#include "settings/CodeScanners.h"

#include <optional>

namespace zarnivo {
namespace {

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u'$';
}

// Also swallows the body of numbers, so hex digits, the x of 0x1F and the e of an exponent stay
// inside one Number token.
bool isIdentifierPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Script tokens: what a declaration and its literal are made of. Comments and spaces are
// skipped; strings, templates and regular expressions are single tokens, so nothing inside them
// is taken for code.
struct Token {
    enum class Type { End, Identifier, Number, String, Template, RegExp, Punctuator };
    Type type = Type::End;
    // start and end are offsets into the lexed text, end exclusive; an End token has start == end
    // at the text's size.
    qsizetype start = 0;
    qsizetype end = 0;
    // True when a line break, including one inside a block comment, came after the previous token;
    // findScriptLiterals relies on it to accept a literal ended by a line break with no semicolon.
    bool newlineBefore = false;
};

// Reads tokens left to right, one per next() call, with no lookahead buffer, so each token read is
// consumed. It keeps a reference to the text, which must outlive the lexer.
class ScriptLexer {
public:
    explicit ScriptLexer(const QString& text)
        : m_text(text)
    {
    }

    Token next()
    {
        Token token;
        token.newlineBefore = skipSpace();
        token.start = m_at;
        if (m_at >= m_text.size()) {
            token.end = m_at;
            return token;
        }
        const QChar c = m_text[m_at];
        if (isIdentifierStart(c)) {
            while (m_at < m_text.size() && isIdentifierPart(m_text[m_at]))
                ++m_at;
            token.type = Token::Type::Identifier;
        } else if (c.isDigit() || (c == u'.' && peek(1).isDigit())) {
            while (m_at < m_text.size()
                && (isIdentifierPart(m_text[m_at]) || m_text[m_at] == u'.'
                    || ((m_text[m_at] == u'+' || m_text[m_at] == u'-')
                        && (m_text[m_at - 1] == u'e' || m_text[m_at - 1] == u'E'))))
                ++m_at;
            token.type = Token::Type::Number;
        } else if (c == u'\'' || c == u'"') {
            skipQuoted(c);
            token.type = Token::Type::String;
        } else if (c == u'`') {
            skipTemplate();
            token.type = Token::Type::Template;
        } else if (c == u'/' && m_regExpAllowed) {
            skipRegExp();
            token.type = Token::Type::RegExp;
        } else {
            // Every other character is a one-character punctuator, so == comes out as two '='
            // tokens.
            ++m_at;
            token.type = Token::Type::Punctuator;
        }
        token.end = m_at;
        // After a value a slash divides; anywhere else it starts a regular expression.
        const QStringView word = QStringView(m_text).sliced(token.start, token.end - token.start);
        // For a / b the slash follows an identifier and divides; for return /x/g the keyword keeps
        // m_regExpAllowed true, so /x/g is read as one RegExp token.
        m_regExpAllowed = !(token.type == Token::Type::Number || token.type == Token::Type::String
            || token.type == Token::Type::Template || token.type == Token::Type::RegExp
            || (token.type == Token::Type::Identifier
                && !(word == u"return" || word == u"typeof" || word == u"case" || word == u"in"
                    || word == u"of" || word == u"new" || word == u"delete" || word == u"void"
                    || word == u"throw" || word == u"instanceof"))
            || word == u")" || word == u"]" || word == u"}");
        return token;
    }

private:
    QChar peek(qsizetype ahead) const
    {
        // A null QChar past the end, so comparisons against it simply fail there.
        return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : QChar();
    }

    // Returns whether a line break was passed; an unclosed block comment runs to the end of the
    // text.
    bool skipSpace()
    {
        bool newline = false;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c == u'\n') {
                newline = true;
                ++m_at;
            } else if (c.isSpace()) {
                ++m_at;
            } else if (c == u'/' && peek(1) == u'/') {
                while (m_at < m_text.size() && m_text[m_at] != u'\n')
                    ++m_at;
            } else if (c == u'/' && peek(1) == u'*') {
                const qsizetype end = m_text.indexOf(QStringLiteral("*/"), m_at + 2);
                const qsizetype stop = end < 0 ? m_text.size() : end + 2;
                if (QStringView(m_text).sliced(m_at, stop - m_at).contains(u'\n'))
                    newline = true;
                m_at = stop;
            } else {
                break;
            }
        }
        return newline;
    }

    // Ends at the matching quote or a line break, a backslash skipping the next character. The
    // final step passes the closing quote (or the line break), clamped so an unclosed string ends
    // the text.
    void skipQuoted(QChar quote)
    {
        ++m_at;
        while (m_at < m_text.size() && m_text[m_at] != quote && m_text[m_at] != u'\n') {
            if (m_text[m_at] == u'\\')
                ++m_at;
            ++m_at;
        }
        ++m_at;
        m_at = std::min(m_at, m_text.size());
    }

    // A ${...} substitution is scanned by brace depth, and quotes or backticks inside it are
    // skipped whole, so a } inside a nested string does not end the substitution.
    void skipTemplate()
    {
        ++m_at;
        while (m_at < m_text.size() && m_text[m_at] != u'`') {
            if (m_text[m_at] == u'\\') {
                m_at += 2;
            } else if (m_text[m_at] == u'$' && peek(1) == u'{') {
                m_at += 2;
                int depth = 1;
                while (m_at < m_text.size() && depth > 0) {
                    const QChar c = m_text[m_at];
                    if (c == u'{')
                        ++depth;
                    else if (c == u'}')
                        --depth;
                    if (c == u'\'' || c == u'"')
                        skipQuoted(c);
                    else if (c == u'`')
                        skipTemplate();
                    else
                        ++m_at;
                }
            } else {
                ++m_at;
            }
        }
        // Steps past the closing backtick, clamped when the template is never closed.
        m_at = std::min(m_at + 1, m_text.size());
    }

    // A slash inside [...] does not end the expression and a backslash skips the next character;
    // after the closing slash the flags are eaten as name characters, so /[/]+/gi is one token.
    void skipRegExp()
    {
        ++m_at;
        bool inClass = false;
        while (m_at < m_text.size() && m_text[m_at] != u'\n') {
            const QChar c = m_text[m_at];
            if (c == u'\\') {
                ++m_at;
            } else if (c == u'[') {
                inClass = true;
            } else if (c == u']') {
                inClass = false;
            } else if (c == u'/' && !inClass) {
                break;
            }
            ++m_at;
        }
        ++m_at;
        while (m_at < m_text.size() && isIdentifierPart(m_text[m_at]))
            ++m_at;
        m_at = std::min(m_at, m_text.size());
    }

    // A reference: the text must stay alive and unchanged while the lexer is used.
    const QString& m_text;
    qsizetype m_at = 0;
    // Starts true because at the start of a script a slash can only begin a regular expression.
    bool m_regExpAllowed = true;
};

// A script string's value; nothing when it is not a complete string.
std::optional<QString> decodeScriptString(QStringView quoted)
{
    // Needs the same quote at both ends; a string the lexer cut at a line break ends in that line
    // break and yields nothing.
    if (quoted.size() < 2 || quoted.back() != quoted.front())
        return std::nullopt;
    QString value;
    for (qsizetype i = 1; i + 1 < quoted.size(); ++i) {
        QChar c = quoted[i];
        if (c != u'\\') {
            value.append(c);
            continue;
        }
        // The backslash escapes the closing quote itself, so the string is incomplete.
        if (++i + 1 >= quoted.size())
            return std::nullopt;
        c = quoted[i];
        auto hex = [&](qsizetype digits) -> std::optional<QChar> {
            if (i + digits + 1 >= quoted.size())
                return std::nullopt;
            bool ok = false;
            const uint code = quoted.sliced(i + 1, digits).toUInt(&ok, 16);
            if (!ok)
                return std::nullopt;
            i += digits;
            return QChar(char16_t(code));
        };
        std::optional<QChar> decoded;
        switch (c.unicode()) {
        case u'n':
            decoded = QChar(u'\n');
            break;
        case u'r':
            decoded = QChar(u'\r');
            break;
        case u't':
            decoded = QChar(u'\t');
            break;
        case u'x':
            decoded = hex(2);
            break;
        case u'u':
            decoded = hex(4);
            break;
        // An escaped line break is dropped from the value.
        case u'\n':
            continue; // a line continued
        default:
            decoded = c;
        }
        if (!decoded)
            return std::nullopt;
        value.append(*decoded);
    }
    return value;
}

QStringView view(const QString& text, const Token& token)
{
    return QStringView(text).sliced(token.start, token.end - token.start);
}

bool isPunctuator(const QString& text, const Token& token, char16_t c)
{
    // Punctuators are one character long, so checking the first is enough.
    return token.type == Token::Type::Punctuator && text[token.start] == c;
}

// Reads the literal that starts with first, leaving lexer after it; returns its last token.
Token readLiteral(const QString& script, ScriptLexer& lexer, Token first, ScriptLiteral& literal)
{
    using Type = ScriptLiteral::Type;
    literal.start = first.start;
    // Accepts one string, one number, or a minus directly touching a number. The minus case reads
    // the number from the lexer itself, so the lexer is past it on return: -5 gives "-5", while -
    // 5 fails because the number does not start where the minus ends. quote is set only for
    // strings.
    auto scalar = [&](Token token, QString& text, QChar& quote) -> std::optional<Token> {
        if (token.type == Token::Type::String) {
            const auto value = decodeScriptString(view(script, token));
            if (!value)
                return std::nullopt;
            text = *value;
            quote = script[token.start];
            return token;
        }
        if (isPunctuator(script, token, u'-')) {
            const Token number = lexer.next();
            if (number.type != Token::Type::Number || number.start != token.end)
                return std::nullopt;
            text = QStringLiteral("-") + view(script, number).toString();
            return number;
        }
        if (token.type == Token::Type::Number) {
            text = view(script, token).toString();
            return token;
        }
        return std::nullopt;
    };

    Token last = first;
    if (first.type == Token::Type::Identifier
        && (view(script, first) == u"true" || view(script, first) == u"false")) {
        literal.type = Type::Boolean;
        literal.text = view(script, first).toString();
    } else if (isPunctuator(script, first, u'[')) {
        literal.type = Type::Array;
        Token token = lexer.next();
        while (!isPunctuator(script, token, u']')) {
            QString item;
            QChar quote;
            const auto end = scalar(token, item, quote);
            if (!end) {
                literal.problem = QStringLiteral("列表里只能有文字或数字");
                return token;
            }
            // The list's quote comes from its first string item; number items leave it untouched.
            if (literal.quote.isNull())
                literal.quote = quote;
            literal.items.append(item);
            token = lexer.next();
            if (isPunctuator(script, token, u','))
                token = lexer.next();
            else if (!isPunctuator(script, token, u']')) {
                literal.problem = QStringLiteral("列表里只能有文字或数字");
                return token;
            }
        }
        last = token;
    } else {
        QChar quote;
        const auto end = scalar(first, literal.text, quote);
        if (!end) {
            literal.problem = QStringLiteral("不是单独的文字、数字、true/false 或 [...] 列表");
            return first;
        }
        literal.type = first.type == Token::Type::String ? Type::String : Type::Number;
        literal.quote = quote;
        last = *end;
    }
    // Spans from the first token to the last, so for -5 it covers minus and digits, and for a list
    // both brackets.
    literal.length = last.end - literal.start;
    return last;
}

} // namespace

// Each declaration of name directly after const, let or var yields one entry, with or without a
// problem. A name after a comma, as b in let a = 1, b = 2, has ',' before it and is not found.
QList<ScriptLiteral> findScriptLiterals(const QString& script, const QString& name)
{
    QList<ScriptLiteral> found;
    ScriptLexer lexer(script);
    Token previous;
    for (Token token = lexer.next(); token.type != Token::Type::End; previous = token, token = lexer.next()) {
        if (token.type != Token::Type::Identifier || view(script, token) != name)
            continue;
        const QStringView keyword = view(script, previous);
        if (previous.type != Token::Type::Identifier
            || !(keyword == u"const" || keyword == u"let" || keyword == u"var"))
            continue;
        // Only = is accepted; a declaration with no initialiser is passed over, this token being
        // consumed.
        const Token equals = lexer.next();
        if (!isPunctuator(script, equals, u'='))
            continue;
        const Token eq2 = lexer.next();
        ScriptLiteral literal;
        // The returned token becomes the loop's previous token, so scanning resumes after the
        // literal.
        token = readLiteral(script, lexer, eq2, literal);
        if (literal.problem.isEmpty()) {
            // The literal must stand alone: `const step = 1500 * 2` is not a value to replace.
            const Token after = lexer.next();
            // A literal stands alone when the text ends, the next token is on a new line, or it is
            // followed by ;, , or }.
            const bool alone = after.type == Token::Type::End || after.newlineBefore
                || isPunctuator(script, after, u';') || isPunctuator(script, after, u',')
                || isPunctuator(script, after, u'}');
            if (!alone)
                literal.problem = QStringLiteral("后面还有运算，不是单独的值");
            // after is consumed here and becomes the previous token for the next round.
            token = after;
        }
        found.append(literal);
    }
    return found;
}

namespace {

// Skips a CSS comment or string at i; true when it did.
bool skipStyleNoise(const QString& text, qsizetype& i)
{
    // Callers must pass i inside the text. An unclosed comment runs to the end.
    if (text[i] == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
        const qsizetype end = text.indexOf(QStringLiteral("*/"), i + 2);
        i = end < 0 ? text.size() : end + 2;
        return true;
    }
    // A string ends at its matching quote or a line break, with backslash escapes; i ends after
    // the closing quote, clamped at the end of text.
    if (text[i] == u'"' || text[i] == u'\'') {
        const QChar quote = text[i++];
        while (i < text.size() && text[i] != quote && text[i] != u'\n') {
            if (text[i] == u'\\')
                ++i;
            ++i;
        }
        i = std::min(i + 1, text.size());
        return true;
    }
    return false;
}

QString normalisedSelector(QString selector)
{
    // For ".a ,\n  .b" simplified gives ".a , .b" and the two replacements give ".a,.b"; spaces
    // around other combinators stay, so div > p and div>p differ.
    selector = selector.simplified();
    selector.replace(QStringLiteral(" ,"), QStringLiteral(","));
    selector.replace(QStringLiteral(", "), QStringLiteral(","));
    return selector;
}

QString withoutComments(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype before = i;
        if (skipStyleNoise(text, i)) {
            if (text[before] != u'/')
                out.append(QStringView(text).sliced(before, i - before));
            else
                out.append(u' ');
        } else {
            out.append(text[i++]);
        }
    }
    return out;
}

// rules() and declarations() move one index through the text; declarations inside a block whose
// selector matches go to take(), which appends hits to m_found. The text is held by reference and
// must outlive the scanner.
class StyleScanner {
public:
    StyleScanner(const QString& text, const QString& selector, const QString& property)
        : m_text(text)
        , m_selector(normalisedSelector(selector))
        , m_property(property)
    {
    }

    QList<StyleDeclaration> run()
    {
        qsizetype i = 0;
        rules(i);
        return m_found;
    }

private:
    // Rules until the end or a closing brace (left at i).
    void rules(qsizetype& i)
    {
        while (i < m_text.size()) {
            const qsizetype start = i;
            // Strings and comments are skipped whole, so a brace or semicolon inside them does not
            // end the prelude.
            while (i < m_text.size() && m_text[i] != u'{' && m_text[i] != u';' && m_text[i] != u'}') {
                if (!skipStyleNoise(m_text, i))
                    ++i;
            }
            if (i >= m_text.size())
                return;
            if (m_text[i] == u'}')
                return;
            // A block-less at-rule such as @import "x"; is stepped over.
            if (m_text[i] == u';') {
                ++i;
                continue;
            }
            const QString prelude = withoutComments(m_text.sliced(start, i - start)).trimmed();
            ++i;
            // At-rules with a block, such as @media, are read as nested rules, so matching rules
            // inside them are found too. Other selectors must equal the wanted one whole: .a,.b
            // does not match .a.
            if (prelude.startsWith(u'@'))
                rules(i);
            else
                declarations(i, normalisedSelector(prelude) == m_selector);
            // The nested call left i on the closing brace, or at the end of an unclosed block.
            if (i < m_text.size())
                ++i; // the closing brace
        }
    }

    // Declarations until the closing brace (left at i).
    void declarations(qsizetype& i, bool wanted)
    {
        // Round and curly brackets are counted, so a ; inside url(a;b) or a nested block does not
        // end a declaration.
        while (i < m_text.size() && m_text[i] != u'}') {
            const qsizetype start = i;
            int depth = 0;
            while (i < m_text.size() && !(depth == 0 && (m_text[i] == u';' || m_text[i] == u'}'))) {
                if (skipStyleNoise(m_text, i))
                    continue;
                if (m_text[i] == u'(' || m_text[i] == u'{')
                    ++depth;
                else if (m_text[i] == u')' || m_text[i] == u'}')
                    --depth;
                ++i;
            }
            if (wanted)
                take(start, i);
            if (i < m_text.size() && m_text[i] == u';')
                ++i;
        }
    }

    void take(qsizetype start, qsizetype end)
    {
        // The first colon outside strings and comments splits name from value; a declaration
        // without one is ignored.
        qsizetype colon = start;
        while (colon < end && m_text[colon] != u':') {
            if (!skipStyleNoise(m_text, colon))
                ++colon;
        }
        if (colon >= end)
            return;
        const QString name = withoutComments(m_text.sliced(start, colon - start)).trimmed();
        const bool custom = name.startsWith(QStringLiteral("--"));
        // Custom properties (starting with --) must match exactly, so --Main and --main differ;
        // other names match ignoring case.
        if (custom ? name != m_property : name.compare(m_property, Qt::CaseInsensitive) != 0)
            return;
        qsizetype valueStart = colon + 1;
        qsizetype valueEnd = end;
        while (valueStart < valueEnd && m_text[valueStart].isSpace())
            ++valueStart;
        while (valueEnd > valueStart && m_text[valueEnd - 1].isSpace())
            --valueEnd;
        // A trailing !important is cut off: for color: red !important the value is red and
        // valueStart points at its r.
        const qsizetype important = m_text.lastIndexOf(u'!', valueEnd - 1);
        if (important >= valueStart
            && QStringView(m_text)
                    .sliced(important + 1, valueEnd - important - 1)
                    .trimmed()
                    .compare(u"important", Qt::CaseInsensitive)
                == 0) {
            valueEnd = important;
            while (valueEnd > valueStart && m_text[valueEnd - 1].isSpace())
                --valueEnd;
        }
        // Records where the value starts in the whole style text, plus its text.
        m_found.append({ valueStart, m_text.sliced(valueStart, valueEnd - valueStart) });
    }

    const QString& m_text;
    QString m_selector;
    QString m_property;
    QList<StyleDeclaration> m_found;
};

bool isHexDigit(QChar c)
{
    return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Also decides where a #colour ends, so #main is one run and is not taken for a colour.
bool isStyleNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_';
}

// The parts of a CSS value, each colour or number with where it stands.
struct ValuePiece {
    enum class Type { HexColour, ColourFunction, Number, Url };
    Type type;
    qsizetype start;
    qsizetype length;
    // Set only for numbers: the length of the unit written right after the digits.
    qsizetype unitLength = 0;
};

// Index of the bracket closing the one at open, skipping strings.
qsizetype closingBracket(const QString& value, qsizetype open)
{
    // The bracket at open raises depth to 1; returns -1 when it is never closed, and callers then
    // run the piece to the end of the value.
    int depth = 0;
    for (qsizetype i = open; i < value.size();) {
        if (skipStyleNoise(value, i))
            continue;
        if (value[i] == u'(')
            ++depth;
        else if (value[i] == u')' && --depth == 0)
            return i;
        ++i;
    }
    return -1;
}

QList<ValuePiece> valuePieces(const QString& value)
{
    QList<ValuePiece> pieces;
    qsizetype i = 0;
    while (i < value.size()) {
        if (skipStyleNoise(value, i))
            continue;
        const QChar c = value[i];
        // A # run is a colour only with 3, 4, 6 or 8 hex digits: #ab12cd is one, #main is skipped
        // whole and yields nothing.
        if (c == u'#') {
            qsizetype end = i + 1;
            while (end < value.size() && isStyleNamePart(value[end]))
                ++end;
            const qsizetype digits = end - i - 1;
            bool hex = digits == 3 || digits == 4 || digits == 6 || digits == 8;
            for (qsizetype k = i + 1; hex && k < end; ++k)
                hex = isHexDigit(value[k]);
            if (hex)
                pieces.append({ ValuePiece::Type::HexColour, i, end - i });
            i = end;
            continue;
        }
        // A sign counts only right before a digit or a dot and digit: -2px and +.5 are numbers,
        // -webkit-box is a name.
        const bool signedNumber = (c == u'-' || c == u'+') && i + 1 < value.size()
            && (value[i + 1].isDigit()
                || (value[i + 1] == u'.' && i + 2 < value.size() && value[i + 2].isDigit()));
        if (c.isDigit() || (c == u'.' && i + 1 < value.size() && value[i + 1].isDigit()) || signedNumber) {
            qsizetype end = i + 1;
            // Digits and dots, then letters or % as the unit: -1.5em gives a piece starting at
            // '-', length 4, unitLength 2.
            while (end < value.size() && (value[end].isDigit() || value[end] == u'.'))
                ++end;
            qsizetype unitEnd = end;
            while (unitEnd < value.size() && (value[unitEnd].isLetter() || value[unitEnd] == u'%'))
                ++unitEnd;
            pieces.append({ ValuePiece::Type::Number, i, end - i, unitEnd - end });
            i = unitEnd;
            continue;
        }
        if (isStyleNamePart(c)) {
            qsizetype end = i;
            while (end < value.size() && isStyleNamePart(value[end]))
                ++end;
            const QString name = value.sliced(i, end - i).toLower();
            if (end < value.size() && value[end] == u'(') {
                // url(...) is one piece up to its closing bracket, so numbers in an address are
                // never counted.
                if (name == u"url") {
                    const qsizetype close = closingBracket(value, end);
                    const qsizetype stop = close < 0 ? value.size() : close + 1;
                    pieces.append({ ValuePiece::Type::Url, i, stop - i });
                    i = stop;
                    continue;
                }
                if (name == u"rgb" || name == u"rgba" || name == u"hsl" || name == u"hsla") {
                    const qsizetype close = closingBracket(value, end);
                    const qsizetype stop = close < 0 ? value.size() : close + 1;
                    pieces.append({ ValuePiece::Type::ColourFunction, i, stop - i });
                    // Numbers inside count as numbers too.
                }
            }
            // Only the name is passed, so the arguments of this or any other function are still
            // scanned for pieces.
            i = end;
            continue;
        }
        ++i;
    }
    return pieces;
}

// Index 0 means the only one and fails when there are none or several; otherwise it counts from 1.
// Returns a message, empty on success, with piece set only then.
QString pick(const QList<ValuePiece>& all, int index, const char16_t* what, ValuePiece& piece)
{
    if (index == 0) {
        if (all.size() != 1)
            return QStringLiteral("里%1个%2，要写“第 N 个%2”")
                .arg(all.isEmpty() ? QStringLiteral("没有一") : QStringLiteral("有不止一"),
                    QString::fromUtf16(what));
        piece = all.first();
        return {};
    }
    if (index > all.size())
        return QStringLiteral("里没有第 %1 个%2").arg(index).arg(QString::fromUtf16(what));
    piece = all[index - 1];
    return {};
}

// A CSS string's value, escapes decoded.
QString decodeStyleString(QStringView quoted)
{
    QString value;
    // Drops the first and last character without checking them, so callers pass a complete quoted
    // string.
    for (qsizetype i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != u'\\') {
            value.append(quoted[i]);
            continue;
        }
        ++i;
        qsizetype digits = 0;
        // Up to six hex digits, kept before the closing quote. For "\41 b" the digits 41 give A,
        // the single space after them ends the escape and is dropped, giving Ab.
        while (digits < 6 && i + digits + 1 < quoted.size() && isHexDigit(quoted[i + digits]))
            ++digits;
        if (digits > 0) {
            value.append(QChar::fromUcs4(quoted.sliced(i, digits).toUInt(nullptr, 16)));
            i += digits;
            if (i + 1 < quoted.size() && quoted[i] == u' ')
                continue;
            --i;
        } else if (quoted[i] != u'\n') {
            value.append(quoted[i]);
        }
    }
    return value;
}

} // namespace

QList<StyleDeclaration> findStyleDeclarations(
    const QString& style, const QString& selector, const QString& property)
{
    return StyleScanner(style, selector, property).run();
}

QString findStyleColour(const QString& value, int index, StyleValuePart& part)
{
    QList<ValuePiece> colours;
    // Hex colours and colour functions are counted together: in linear-gradient(rgb(0,0,0), #fff)
    // index 2 is #fff, while index 1 picks the rgb() and fails the check below.
    for (const ValuePiece& piece : valuePieces(value)) {
        if (piece.type == ValuePiece::Type::HexColour || piece.type == ValuePiece::Type::ColourFunction)
            colours.append(piece);
    }
    ValuePiece piece {};
    if (QString problem = pick(colours, index, u"颜色", piece); !problem.isEmpty())
        return problem;
    if (piece.type != ValuePiece::Type::HexColour)
        return QStringLiteral("的颜色不是 #RRGGBB 写法");
    part = { piece.start, piece.length, value.sliced(piece.start, piece.length), {} };
    return {};
}

QString findStyleNumber(const QString& value, int index, StyleValuePart& part)
{
    QList<ValuePiece> numbers;
    for (const ValuePiece& piece : valuePieces(value)) {
        if (piece.type == ValuePiece::Type::Number)
            numbers.append(piece);
    }
    ValuePiece piece {};
    if (QString problem = pick(numbers, index, u"数值", piece); !problem.isEmpty())
        return problem;
    // For the value 0 +2px, index 2 gives start 2, length 4 (number and unit), text 2 without its
    // plus sign, and unit px.
    QString number = value.sliced(piece.start, piece.length);
    if (number.startsWith(u'+'))
        number.remove(0, 1);
    part = { piece.start, piece.length + piece.unitLength, number,
        value.sliced(piece.start + piece.length, piece.unitLength) };
    return {};
}

QString findStyleString(const QString& value, StyleValuePart& part)
{
    if (value.size() < 2 || (value[0] != u'"' && value[0] != u'\'') || value.back() != value[0])
        return QStringLiteral("不是一个带引号的文字");
    // The one string must cover the whole value: for "a" "b" the first string ends at 3, not at
    // the value's end, so it fails.
    qsizetype end = 0;
    skipStyleNoise(value, end);
    if (end != value.size())
        return QStringLiteral("不是一个带引号的文字");
    part = { 0, value.size(), decodeStyleString(value), {} };
    return {};
}

QString findStyleUrl(const QString& value, StyleValuePart& part)
{
    QList<ValuePiece> urls;
    for (const ValuePiece& piece : valuePieces(value)) {
        if (piece.type == ValuePiece::Type::Url)
            urls.append(piece);
    }
    if (urls.size() != 1)
        return urls.isEmpty() ? QStringLiteral("里没有 url(...)") : QStringLiteral("里有不止一个 url(...)");
    const ValuePiece& url = urls.first();
    // +4 skips url( and -5 also drops the closing bracket; url( "a b.png" ) gives the quoted text,
    // decoded to a b.png.
    QStringView inside = QStringView(value).sliced(url.start + 4, url.length - 5).trimmed();
    QString address;
    if (!inside.isEmpty() && (inside.front() == u'"' || inside.front() == u'\''))
        address = decodeStyleString(inside);
    else
        address = inside.toString();
    part = { url.start, url.length, address, {} };
    return {};
}

} // namespace zarnivo
