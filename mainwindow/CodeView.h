#pragma once

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTimer>
#include <vector>

class QMimeData;

namespace zarnivo {

// The read-only code window. It shows any text the data files can hold without blocking the
// window for long, and gives back exactly the text it was given.
//
// A very long line is laid out as one paragraph, and laying out tens of megabytes at once
// freezes the window for many seconds, so lines longer than MaxBlockLength are shown as several
// blocks. Those breaks exist only on screen: text() and every copy or drag give the original
// text, character for character. A large text is also handed to the document in slices between
// events, as building a document of a million lines at once takes seconds.
class CodeView : public QPlainTextEdit {
    Q_OBJECT

public:
    // Long enough that ordinary code never gets a break of ours, short enough that laying out one
    // block costs a few milliseconds.
    static constexpr qsizetype MaxBlockLength = 4096;

    explicit CodeView(QWidget* parent = nullptr);

    // Replaces the whole text. The start is shown at once; the rest follows while events run.
    void setText(const QString& text);
    // Replaces the text with another version of it, keeping the scroll position, and marks the
    // given ranges of it (start, length in text()), as changed values are shown.
    struct Mark {
        qsizetype start;
        qsizetype length;
    };
    void setRevisedText(const QString& text, const QList<Mark>& marks);
    const QList<Mark>& marks() const { return m_marks; }
    // The whole text, as given, even while it is still being shown.
    QString text() const;
    // The selected part of text(), without the breaks that exist only on screen.
    QString selectedText() const;
    bool isLoading() const { return m_feedPosition < m_pendingDisplay.size(); }
    // Selects a line of text() (1-based, without its line break) and scrolls it into view;
    // false, and nothing changed, when the text has no such line.
    bool selectTextLine(int line);

signals:
    // The last slice of a text given to setText() is in the document.
    void loadingFinished();

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString nextChunk();
    void feedSlice();
    void noteContentsChange(int from, int charsRemoved, int charsAdded);
    bool documentStillShows(int from, int length) const;
    qsizetype textPosition(int displayPosition) const;
    qsizetype displayPosition(qsizetype textPosition) const;
    void showMarks();

    QString m_text;
    // m_text with our breaks, while it is handed over; shares m_text when it has none.
    QString m_pendingDisplay;
    qsizetype m_feedPosition = 0;
    // Where each of our breaks sits in the document, in increasing order.
    std::vector<qsizetype> m_displayBreaks;
    // False once someone else changed the document: then it is the only truth.
    bool m_exact = true;
    bool m_feeding = false;
    QTimer m_feeder;
    QList<Mark> m_marks;
};

} // namespace zarnivo
