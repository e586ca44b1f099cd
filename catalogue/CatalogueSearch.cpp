#include "catalogue/CatalogueSearch.h"

#include "catalogue/Catalogue.h"
#include "core/DataFile.h"
#include "core/DataPaths.h"
#include "core/TextDecoding.h"

#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <algorithm>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace zarnivo {
namespace {

// ICU gives one reading per character, and for a few of the catalogue's characters it is not
// the one the name means: 音乐 is "yinyue" (ICU: "le"), 调节 "tiaojie" (ICU: "diao"), 弹出
// "tanchu" (ICU: "dan"). These are the further readings people type; 行 and 长 are common
// enough in effect names to be ready for new entries.
struct FurtherReading {
    char32_t character;
    const char* reading;
};
constexpr FurtherReading FurtherReadings[] = {
    { U'乐', "yue" },
    { U'调', "tiao" },
    { U'弹', "tan" },
    { U'行', "hang" },
    { U'长', "chang" },
};

bool isAsciiWordChar(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

void appendUnique(QStringList& list, const QString& value)
{
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// Whether the query, from `position`, reads as the units from `unit` on, one whole reading per
// unit; the last unit reached may be typed only in part, unless the query is to read every unit
// to the end of the name, whole.
bool readsFrom(const std::vector<NameReading::Unit>& units, size_t unit, const QString& query,
    qsizetype position, bool initials, bool toTheEnd = false)
{
    if (position == query.size())
        return !toTheEnd || unit == units.size();
    if (unit == units.size())
        return false;
    const QStringView rest = QStringView(query).sliced(position);
    for (const QString& reading : initials ? units[unit].initials : units[unit].syllables) {
        if (rest.startsWith(reading)) {
            if (readsFrom(units, unit + 1, query, position + reading.size(), initials, toTheEnd))
                return true;
        } else if (!toTheEnd && QStringView(reading).startsWith(rest)) {
            return true;
        }
    }
    return false;
}

bool isPinyinQuery(const QString& letters)
{
    if (letters.isEmpty())
        return false;
    for (const QChar c : letters) {
        if (!isAsciiWordChar(c.unicode()))
            return false;
    }
    return true;
}

} // namespace

QString NameReading::initials() const
{
    QString joined;
    for (const Unit& unit : m_units)
        joined += unit.initials.value(0);
    return joined;
}

QString NameReading::syllables() const
{
    QStringList first;
    for (const Unit& unit : m_units)
        first << unit.syllables.value(0);
    return first.join(QLatin1Char(' '));
}

std::optional<MatchKind> NameReading::match(const QString& letters) const
{
    if (letters.isEmpty())
        return std::nullopt;
    for (const bool initials : { true, false }) {
        if (readsFrom(m_units, 0, letters, 0, initials, true))
            return MatchKind::PinyinExact;
    }
    for (const bool initials : { true, false }) {
        if (readsFrom(m_units, 0, letters, 0, initials))
            return MatchKind::PinyinStart;
    }
    for (size_t start = 1; start < m_units.size(); ++start) {
        for (const bool initials : { true, false }) {
            if (readsFrom(m_units, start, letters, 0, initials))
                return MatchKind::Pinyin;
        }
    }
    return std::nullopt;
}

struct PinyinReader::Transliterators {
    std::unique_ptr<icu::Transliterator> hanLatin;
    std::unique_ptr<icu::Transliterator> latinAscii;
};

PinyinReader::PinyinReader()
    : m_icu(std::make_unique<Transliterators>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_icu->hanLatin.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status))
        m_icu->hanLatin.reset();
    status = U_ZERO_ERROR;
    m_icu->latinAscii.reset(icu::Transliterator::createInstance("Latin-ASCII", UTRANS_FORWARD, status));
    if (U_FAILURE(status))
        m_icu->latinAscii.reset();
}

PinyinReader::~PinyinReader() = default;

bool PinyinReader::isValid() const
{
    return m_icu->hanLatin && m_icu->latinAscii;
}

QStringList PinyinReader::readings(char32_t character) const
{
    QStringList result;
    if (isValid()) {
        icu::UnicodeString text(static_cast<UChar32>(character));
        m_icu->hanLatin->transliterate(text);
        const QString latin = fromIcu(text);
        // ICU leaves a character it cannot read as it is.
        if (latin != QString::fromUcs4(&character, 1)) {
            m_icu->latinAscii->transliterate(text);
            const QString ascii = fromIcu(text).toLower();
            if (std::all_of(ascii.begin(), ascii.end(), [](QChar c) { return isAsciiWordChar(c.unicode()); }))
                appendUnique(result, ascii);
            // ü: "lu" as ICU writes it, "lv" as keyboards type it.
            QString withV = latin.normalized(QString::NormalizationForm_D);
            withV.remove(QChar(0x0300)).remove(QChar(0x0301)).remove(QChar(0x0304)).remove(QChar(0x030C));
            if (withV.contains(QChar(0x0308))) {
                withV.replace(QStringLiteral("u\u0308"), QStringLiteral("v"));
                appendUnique(result, withV.toLower());
            }
        }
    }
    for (const FurtherReading& further : FurtherReadings) {
        if (further.character == character)
            appendUnique(result, QString::fromLatin1(further.reading));
    }
    return result;
}

NameReading PinyinReader::read(const QString& name) const
{
    std::vector<NameReading::Unit> units;
    QString word;
    const auto endWord = [&] {
        if (word.isEmpty())
            return;
        const QString lower = word.toLower();
        NameReading::Unit unit { { lower }, { lower.left(1) } };
        appendUnique(unit.initials, lower);
        units.push_back(std::move(unit));
        word.clear();
    };
    for (const char32_t c : name.toUcs4()) {
        if (isAsciiWordChar(c)) {
            word += QChar(c);
            continue;
        }
        endWord();
        if (QChar::script(c) != QChar::Script_Han)
            continue;
        // A character without a reading stays as a unit no pinyin can pass through.
        NameReading::Unit unit;
        unit.syllables = readings(c);
        for (const QString& syllable : unit.syllables)
            appendUnique(unit.initials, syllable.left(1));
        units.push_back(std::move(unit));
    }
    endWord();
    return NameReading(std::move(units));
}

QFuture<std::shared_ptr<const CatalogueReadings>> catalogueReadings()
{
    static const QFuture<std::shared_ptr<const CatalogueReadings>> future = [] {
        auto promise = std::make_shared<QPromise<std::shared_ptr<const CatalogueReadings>>>();
        auto result = promise->future();
        promise->start();
        QThreadPool::globalInstance()->start([promise] {
            const PinyinReader reader;
            auto readings = std::make_shared<CatalogueReadings>();
            for (const Category& category : catalogue()) {
                auto& names = readings->emplace_back();
                for (const QString& entry : category.entries)
                    names.push_back(reader.read(entry));
            }
            promise->addResult(std::shared_ptr<const CatalogueReadings>(std::move(readings)));
            promise->finish();
        });
        return result;
    }();
    return future;
}

QString searchText(const QString& typed)
{
    return typed.trimmed();
}

QStringList searchWords(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    return text.split(space, Qt::SkipEmptyParts);
}

namespace {

std::optional<MatchKind> matchWord(const QString& name, const NameReading* reading, const QString& word)
{
    if (name.compare(word, Qt::CaseInsensitive) == 0)
        return MatchKind::NameExact;
    if (name.startsWith(word, Qt::CaseInsensitive))
        return MatchKind::NameStart;
    if (name.contains(word, Qt::CaseInsensitive))
        return MatchKind::Name;
    const QString letters = word.toLower();
    if (!reading || !isPinyinQuery(letters))
        return std::nullopt;
    return reading->match(letters);
}

} // namespace

std::optional<MatchKind> matchName(const QString& name, const NameReading* reading, const QString& text)
{
    const QStringList words = searchWords(text);
    if (words.isEmpty())
        return std::nullopt;
    if (words.size() == 1)
        return matchWord(name, reading, words.first());
    // Each word somewhere in the name, ranked by the worst of them ...
    std::optional<MatchKind> eachWord = MatchKind::NameExact;
    for (const QString& word : words) {
        const auto kind = matchWord(name, reading, word);
        if (!kind) {
            eachWord.reset();
            break;
        }
        eachWord = std::max(*eachWord, *kind);
    }
    // ... or syllables typed apart, read together.
    const auto together = matchWord(name, reading, words.join(QString()));
    if (eachWord && together)
        return std::min(*eachWord, *together);
    return eachWord ? eachWord : together;
}

QList<EntryMatch> matchNames(const QString& text, const CatalogueReadings* readings)
{
    QList<EntryMatch> matches;
    const std::span<const Category> categories = catalogue();
    for (size_t c = 0; c < categories.size(); ++c) {
        const Category& category = categories[c];
        for (qsizetype i = 0; i < category.entries.size(); ++i) {
            const NameReading* reading = readings && c < readings->size() && size_t(i) < (*readings)[c].size()
                ? &(*readings)[c][size_t(i)]
                : nullptr;
            if (const auto kind = matchName(category.entries[i], reading, text))
                matches.append({ category.number, int(i), *kind });
        }
    }
    std::stable_sort(matches.begin(), matches.end(),
        [](const EntryMatch& a, const EntryMatch& b) { return a.kind < b.kind; });
    return matches;
}

namespace {

// Looks for a search text in code that comes piece by piece: the text as typed, and each of its
// words. The end of the last piece is kept, so that a text cut by the border between two pieces
// is still seen whole.
class CodeScan {
public:
    explicit CodeScan(const QString& text)
        : m_text(text)
        , m_wordsLeft(searchWords(text))
        , m_severalWords(m_wordsLeft.size() > 1)
    {
    }

    bool isEmpty() const { return m_text.isEmpty(); }
    bool found() const { return m_found; }

    void scan(const QString& piece)
    {
        if (m_found || piece.isEmpty())
            return;
        const QString seen = m_tail + piece;
        // Text that is all one word, spaces and line ends included, is looked for as it is.
        if (seen.contains(m_text, Qt::CaseInsensitive)) {
            m_found = true;
            return;
        }
        if (m_severalWords) {
            m_wordsLeft.removeIf(
                [&seen](const QString& word) { return seen.contains(word, Qt::CaseInsensitive); });
            m_found = m_wordsLeft.isEmpty();
        }
        // Case-insensitive comparison folds one UTF-16 unit to one, so no match is longer than
        // the text.
        m_tail = seen.right(m_text.size());
    }

private:
    QString m_text;
    QStringList m_wordsLeft;
    bool m_severalWords;
    QString m_tail;
    bool m_found = false;
};

enum class Scanned { Found, NotFound, Stopped };

Scanned scanCode(const QString& path, const QString& text, const CodeSearchStop& stop)
{
    CodeScan scan(text);
    if (scan.isEmpty() || !dataFileExists(path))
        return Scanned::NotFound;
    DataTextDecoder decoder;
    qint64 offset = 0;
    bool stopped = false;
    try {
        readDataFileInPieces(path, CodeSearchPieceBytes, [&](QByteArrayView piece, bool last) {
            if (!last && stop && stop(path, offset)) {
                stopped = true;
                return false;
            }
            offset += piece.size();
            scan.scan(decoder.decode(piece, last));
            return !scan.found() && !decoder.isFinished();
        });
    } catch (const std::exception&) {
        // Unreadable, vanished or too large: the search passes over it; opening it will tell.
        return Scanned::NotFound;
    }
    if (stopped)
        return Scanned::Stopped;
    return scan.found() ? Scanned::Found : Scanned::NotFound;
}

} // namespace

bool codeContains(const QString& path, const QString& text, const CodeSearchStop& stop)
{
    return scanCode(path, text, stop) == Scanned::Found;
}

QList<EntryMatch> matchCode(
    const QString& appFolder, const QString& text, const QList<EntryMatch>& skip, const CodeSearchStop& stop)
{
    QList<EntryMatch> matches;
    if (text.isEmpty())
        return matches;
    for (const Category& category : catalogue()) {
        for (qsizetype i = 0; i < category.entries.size(); ++i) {
            const bool skipped = std::any_of(skip.begin(), skip.end(),
                [&](const EntryMatch& m) { return m.category == category.number && m.index == i; });
            if (skipped)
                continue;
            switch (
                scanCode(appFolder + DataPaths::snippet(category.number, category.entries[i]), text, stop)) {
            case Scanned::Found:
                matches.append({ category.number, int(i), MatchKind::Code });
                break;
            case Scanned::NotFound:
                break;
            case Scanned::Stopped:
                return matches;
            }
        }
    }
    return matches;
}

} // namespace zarnivo
