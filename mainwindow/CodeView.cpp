#include "mainwindow/CodeView.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <algorithm>

namespace zarnivo {
namespace {

// Each slice returns to the event loop within about this time, so the window stays usable.
constexpr qint64 SliceMilliseconds = 40;
// Characters handed to the document in one call; the slice's time is checked between calls.
constexpr qsizetype ChunkLength = 64 * 1024;
// Where a long line is broken, a break after a space or punctuation within this many
// characters of the limit looks like an ordinary wrap.
constexpr qsizetype BreakSearch = 256;

bool breaksNicely(QChar c)
{
    return c.isSpace() || c.isPunct();
}

// The text as the document gets it, and where the breaks that exist only on screen are.
QString withDisplayBreaks(const QString& text, std::vector<qsizetype>& breaks)
{
    breaks.clear();
    const QChar* const data = text.constData();
    const qsizetype size = text.size();
    QString display;
    qsizetype lineStart = 0;
    qsizetype copied = 0;
    while (lineStart < size) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = size;
        qsizetype blockStart = lineStart;
        while (lineEnd - blockStart > CodeView::MaxBlockLength) {
            qsizetype cut = blockStart + CodeView::MaxBlockLength;
            for (qsizetype i = cut; i > cut - BreakSearch; --i) {
                if (breaksNicely(data[i - 1])) {
                    cut = i;
                    break;
                }
            }
            // Never between the two halves of a character outside the BMP.
            if (data[cut].isLowSurrogate() && data[cut - 1].isHighSurrogate())
                --cut;
            if (display.isNull())
                display.reserve(size + size / CodeView::MaxBlockLength + 1);
            display.append(data + copied, cut - copied);
            breaks.push_back(display.size());
            display.append(QLatin1Char('\n'));
            copied = cut;
            blockStart = cut;
        }
        lineStart = lineEnd + 1;
    }
    if (display.isNull())
        return text;
    display.append(data + copied, size - copied);
    return display;
}

} // namespace

CodeView::CodeView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // Nothing here is ever undone; an undo stack would only double the memory a text takes.
    document()->setUndoRedoEnabled(false);
    m_feeder.setInterval(0);
    connect(&m_feeder, &QTimer::timeout, this, &CodeView::feedSlice);
    connect(document(), &QTextDocument::contentsChange, this, &CodeView::noteContentsChange);
}

void CodeView::setText(const QString& text)
{
    m_marks.clear();
    setExtraSelections({});
    m_feeder.stop();
    m_text = text;
    m_pendingDisplay = withDisplayBreaks(text, m_displayBreaks);
    m_feedPosition = 0;
    m_exact = true;
    feedSlice();
}

void CodeView::setRevisedText(const QString& text, const QList<Mark>& marks)
{
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    setText(text);
    m_marks = marks;
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
    if (!isLoading())
        showMarks();
}

void CodeView::showMarks()
{
    QList<QTextEdit::ExtraSelection> selections;
    const qsizetype last = document()->characterCount() - 1;
    for (const Mark& mark : std::as_const(m_marks)) {
        QTextEdit::ExtraSelection selection;
        selection.cursor = QTextCursor(document());
        selection.cursor.setPosition(int(std::min(m_exact ? displayPosition(mark.start) : mark.start, last)));
        selection.cursor.setPosition(
            int(std::min(
                m_exact ? displayPosition(mark.start + mark.length) : mark.start + mark.length, last)),
            QTextCursor::KeepAnchor);
        // A warm highlighter yellow with an underline, readable in every skin.
        selection.format.setBackground(QColor(0xff, 0xe0, 0x82));
        selection.format.setForeground(QColor(0x20, 0x20, 0x20));
        selection.format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        selection.format.setToolTip(QStringLiteral("按你的设置改过的值"));
        selections.append(selection);
    }
    setExtraSelections(selections);
}

QString CodeView::nextChunk()
{
    qsizetype stop = std::min(m_pendingDisplay.size(), m_feedPosition + ChunkLength);
    if (stop < m_pendingDisplay.size()) {
        // End the chunk at a line break, which every chunk holds since blocks are bounded.
        const qsizetype lineBreak = m_pendingDisplay.lastIndexOf(QLatin1Char('\n'), stop - 1);
        if (lineBreak >= m_feedPosition)
            stop = lineBreak + 1;
    }
    const QString chunk = m_pendingDisplay.sliced(m_feedPosition, stop - m_feedPosition);
    m_feedPosition = stop;
    return chunk;
}

void CodeView::feedSlice()
{
    QElapsedTimer elapsed;
    elapsed.start();
    const QScopedValueRollback feeding(m_feeding, true);
    if (m_feedPosition == 0) {
        // Clears the selection and the scroll position as any new text does, and leaves the
        // cursor at the start while the rest is appended.
        setPlainText(nextChunk());
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    while (isLoading() && !elapsed.hasExpired(SliceMilliseconds))
        end.insertText(nextChunk());
    if (isLoading()) {
        m_feeder.start();
        return;
    }
    m_feeder.stop();
    m_pendingDisplay.clear();
    m_feedPosition = 0;
    if (!m_marks.isEmpty())
        showMarks();
    emit loadingFinished();
}

bool CodeView::documentStillShows(int from, int length) const
{
    // Text the document holds is our text with our breaks; the document reads a break between
    // blocks as U+2029.
    // A change of format may reach the document's last, invisible paragraph end.
    length = std::min(length, document()->characterCount() - 1 - from);
    if (length <= 0)
        return true;
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(from + length, QTextCursor::KeepAnchor);
    const QString shown = cursor.selectedText();
    if (shown.size() != length)
        return false;
    for (int i = 0; i < length; ++i) {
        const qsizetype display = from + i;
        const bool ourBreak = std::binary_search(m_displayBreaks.begin(), m_displayBreaks.end(), display);
        const qsizetype position = textPosition(int(display));
        const QChar expected = ourBreak ? QLatin1Char('\n')
            : position < m_text.size()  ? m_text[position]
                                        : QChar();
        const QChar actual = shown[i] == QChar::ParagraphSeparator ? QLatin1Char('\n') : shown[i];
        if (actual != expected)
            return false;
    }
    return true;
}

void CodeView::noteContentsChange(int from, int charsRemoved, int charsAdded)
{
    if (m_feeding)
        return;
    // A format change (a new font) reports as many characters removed as added, and so does
    // text replaced by text of the same length: only the characters tell them apart.
    if (m_exact && charsRemoved == charsAdded && documentStillShows(from, charsAdded))
        return;
    m_feeder.stop();
    m_exact = false;
    m_text.clear();
    m_pendingDisplay.clear();
    m_feedPosition = 0;
    m_displayBreaks.clear();
}

QString CodeView::text() const
{
    return m_exact ? m_text : toPlainText();
}

qsizetype CodeView::textPosition(int displayPosition) const
{
    // A position just before or just after one of our breaks is the same place in the text.
    const auto before
        = std::lower_bound(m_displayBreaks.begin(), m_displayBreaks.end(), qsizetype(displayPosition));
    return displayPosition - (before - m_displayBreaks.begin());
}

qsizetype CodeView::displayPosition(qsizetype textPosition) const
{
    // Break i stands before the text's character breaks[i] - i; those before the position move it.
    qsizetype low = 0;
    qsizetype high = qsizetype(m_displayBreaks.size());
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (m_displayBreaks[size_t(middle)] - middle < textPosition)
            low = middle + 1;
        else
            high = middle;
    }
    return textPosition + low;
}

bool CodeView::selectTextLine(int line)
{
    const QString whole = text();
    if (line < 1)
        return false;
    qsizetype start = 0;
    for (int i = 1; i < line; ++i) {
        start = whole.indexOf(QLatin1Char('\n'), start);
        if (start < 0)
            return false;
        ++start;
    }
    if (start > 0 && start == whole.size())
        return false; // after a final line break there is no line
    qsizetype end = whole.indexOf(QLatin1Char('\n'), start);
    if (end < 0)
        end = whole.size();

    // While a large text is still being handed over, the line may not be in the document yet.
    while (isLoading() && displayPosition(end) >= document()->characterCount() - 1)
        feedSlice();
    QTextCursor cursor(document());
    const qsizetype last = document()->characterCount() - 1;
    cursor.setPosition(int(std::min(m_exact ? displayPosition(start) : start, last)));
    cursor.setPosition(int(std::min(m_exact ? displayPosition(end) : end, last)), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    centerCursor();
    return true;
}

QString CodeView::selectedText() const
{
    const QTextCursor cursor = textCursor();
    if (!m_exact)
        return cursor.selection().toPlainText();
    const qsizetype start = textPosition(cursor.selectionStart());
    const qsizetype end = textPosition(cursor.selectionEnd());
    // The whole text is shared, not copied: copying all of a large file costs no memory.
    if (start == 0 && end == m_text.size())
        return m_text;
    return m_text.sliced(start, end - start);
}

QMimeData* CodeView::createMimeDataFromSelection() const
{
    // Plain text only: the rich-text copy Qt makes by default takes many times the text's size.
    auto* mime = new QMimeData;
    mime->setText(selectedText());
    return mime;
}

} // namespace zarnivo
