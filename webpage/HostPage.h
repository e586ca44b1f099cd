#pragma once

#include "core/UserError.h"
#include "webpage/HtmlDocument.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace zarnivo {

// A page we will not change, with the reason in the user's words.
class PageError : public UserError {
public:
    using UserError::UserError;
};

// Where the effect's visible markup goes in the user's page.
enum class MarkupSpot {
    Marker, // after the comment <!-- 特效放这里 --> the user put in the page
    BodyStart,
    BodyEnd,
};

// The user's own page, as bytes, and what inserting an effect into it or removing one does.
// Everything outside the inserted parts stays byte for byte: the page's encoding, its line ends,
// its indentation. Places are found with an HTML parser, so tags inside comments, scripts and
// attribute values do not fool it, and a page without <head> or <body> still gets a sound place.
// Each inserted part is wrapped in comments that name the effect; removing the effect takes
// exactly what was inserted.
class HostPage {
public:
    // The comment a user writes where the effect's markup should go.
    static QString markerComment() { return QStringLiteral("<!-- 特效放这里 -->"); }

    // Throws PageError for a page that is not HTML, or whose encoding cannot be read or kept.
    explicit HostPage(QByteArray bytes);
    ~HostPage();

    const QByteArray& bytes() const { return m_raw; }
    // The encoding the page is kept in, by its usual name: "UTF-8", "GBK", "Big5" ...
    QString encoding() const { return m_encodingName; }
    bool hasMarker() const;
    bool contains(const QString& effectName) const;

    struct Change {
        QByteArray page;
        // The page's lines around each change, the inserted lines marked "+", removed ones "-".
        QString preview;
    };
    // The page with the effect inserted; an earlier copy of the same effect is replaced.
    Change inserted(const QString& effectName, const QString& code, MarkupSpot spot) const;
    // The page without the effect, as it was before it was inserted.
    Change removed(const QString& effectName) const;

private:
    struct Point {
        qsizetype offset; // in the UTF-8 text
        QByteArray indent;
        bool wholeLines;
    };
    struct Edit {
        qsizetype begin; // in the UTF-8 text
        qsizetype end;
        QString inserted;
        QByteArray insertedBytes; // in the page's encoding
    };
    Point pointBefore(qsizetype offset) const;
    Point pointAfter(qsizetype offset) const;
    Point headEnd() const;
    Point headScripts() const;
    Point bodyStart() const;
    Point bodyEnd() const;
    qsizetype rawOffset(qsizetype utf8Offset) const;
    Change apply(std::vector<Edit> edits) const;
    QList<std::pair<qsizetype, qsizetype>> blocksOf(const QString& effectName) const;
    QByteArray encoded(const QString& text, const char* escape) const;

    QByteArray m_raw;
    qsizetype m_bomLength = 0;
    QString m_encodingName;
    QByteArray m_converter;
    QByteArray m_utf8;
    QByteArray m_eol;
    std::unique_ptr<HtmlDocument> m_document;
    // Where each < and > stands, in the UTF-8 text and in the page's bytes.
    std::vector<qsizetype> m_openUtf8, m_openRaw, m_closeUtf8, m_closeRaw;
};

} // namespace zarnivo
