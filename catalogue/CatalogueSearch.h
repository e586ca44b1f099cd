#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarnivo {

// How an entry matched a search, best first: the whole name, then its start, then anywhere in
// it; the same again for its pinyin, by initials ("sbdj" for 鼠标点击效果) or by full syllables
// with or without spaces ("shubiao", "shu biao dian"); last the entry's code.
enum class MatchKind {
    NameExact, // the name is the text
    NameStart, // the name starts with it
    Name, // the name contains it
    PinyinExact, // the pinyin reads the whole name: "sbdjxg", "shubiaodianjixiaoguo"
    PinyinStart, // the pinyin reads the name from its start: "sbdj", "shu biao"
    Pinyin, // the pinyin reads part of the name further on: "djxg", "dianji"
    Code, // the entry's code contains it
};

struct EntryMatch {
    int category = 0;
    int index = 0; // the entry's place in its category
    MatchKind kind = MatchKind::Name;

    bool operator==(const EntryMatch&) const = default;
};

// A name as it reads in pinyin, in units: one Han character each, or a run of ASCII letters
// and digits ("LOGO", "E", "mail"). Other characters ("(", "-") are skipped. A unit may have
// several readings: characters with more than one common pronunciation, and ü both as "u" and
// as "v", as people type it.
class NameReading {
public:
    struct Unit {
        QStringList syllables; // lower-case ASCII
        QStringList initials; // the first letter of each syllable; an ASCII word also counts whole
    };

    NameReading() = default;
    explicit NameReading(std::vector<Unit> units)
        : m_units(std::move(units))
    {
    }

    const std::vector<Unit>& units() const { return m_units; }
    // ICU's first reading of each unit, joined: "sbdjxg", "shu biao dian ji xiao guo".
    QString initials() const;
    QString syllables() const;

    // How the pinyin matches a lower-case query of ASCII letters and digits without spaces.
    std::optional<MatchKind> match(const QString& letters) const;

private:
    std::vector<Unit> m_units;
};

// Turns names into pinyin with ICU's Han-Latin transliterator, one character at a time (ICU
// joins some words, "dianji", which would hide their initials). The first transliterator of a
// process takes ICU about 0.1 s to build, and over a second on a busy machine, so this is done
// once and off the window's thread.
class PinyinReader {
public:
    PinyinReader();
    ~PinyinReader();
    PinyinReader(const PinyinReader&) = delete;
    PinyinReader& operator=(const PinyinReader&) = delete;

    // False when ICU has no Han-Latin data; every name then reads as having no pinyin.
    bool isValid() const;
    NameReading read(const QString& name) const;
    // Every reading of one character, lower-case ASCII; empty for a character without one.
    QStringList readings(char32_t character) const;

private:
    struct Transliterators;
    std::unique_ptr<Transliterators> m_icu;
};

// The readings of every entry of the catalogue, by category and place.
using CatalogueReadings = std::vector<std::vector<NameReading>>;

// Starts reading the catalogue's names on a worker thread at the first call, and hands out the
// same result to every later call.
QFuture<std::shared_ptr<const CatalogueReadings>> catalogueReadings();

// The text a search uses: trimmed; empty means "no search".
QString searchText(const QString& typed);

// The words of a search text, split at white space: an entry matches when it matches each word.
QStringList searchWords(const QString& text);

// How one name matches a search text: by the name itself, or, given its reading, by pinyin. A
// text of several words matches when each word does, as well as the worst of them; pinyin
// syllables with spaces between them read as one word too ("shu biao gen zong").
std::optional<MatchKind> matchName(const QString& name, const NameReading* reading, const QString& text);

// The catalogue's entries whose names match, best first, in catalogue order within a kind.
// Without readings (still being computed) only the names themselves are compared.
QList<EntryMatch> matchNames(const QString& text, const CatalogueReadings* readings);

// Asked by a code search before it searches each piece of a file, on the searching thread, with
// the file and where the piece starts in it (0 for the first): true stops the search at once.
using CodeSearchStop = std::function<bool(const QString& path, qint64 offset)>;

// A code search reads a file this much at a time, so that a search told to stop leaves even the
// largest file at once.
inline constexpr qsizetype CodeSearchPieceBytes = 256 * 1024;

// True when the code of a snippet file contains the text, or, for several words, each of them,
// decoded as the code window decodes it.
// A missing, unreadable or oversized file simply does not match, nor does one the search was
// told to stop in.
bool codeContains(const QString& path, const QString& text, const CodeSearchStop& stop = {});

// The entries not in `skip` whose code contains the text, in catalogue order, reading each file
// of the data folder now. Stops early, returning what it has, once `stop` returns true.
QList<EntryMatch> matchCode(const QString& appFolder, const QString& text, const QList<EntryMatch>& skip,
    const CodeSearchStop& stop = {});

} // namespace zarnivo
