#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRect>
#include <QString>
#include <optional>

// What the main program and the zarnivo-preview helper say to each other over the helper's
// standard input and output. Qt Core only: the main program links it without the web engine.
//
// To the helper, one frame per page:  "page <id> <title bytes> <html bytes>\n" <title> <html>
// (both UTF-8, no terminator), optionally after a line "place <x y w h> <x y w h>\n" with the
// main window's frame and the screen's free area, so the preview can open beside the window.
// From the helper, one line per message:
//   "loaded <id> ok|failed"            the page with that id finished loading
//   "event <id> <kind> <line> <text>"  something the page did that the preview stopped or saw
//   "line <id> <line>"                 the user asked to see that line of the effect's code
//   "unused <id>"                      the window has been closed a while, and <id> was the last
//                                      page seen: the helper ends when its input is closed
//   "fatal <text>"                     the helper gives up (it exits next)
// Texts in lines have "\", CR and LF escaped as "\\", "\r" and "\n".

namespace zarnivo {

// Anything the effect did that the preview reports in its strip and the snippet check judges.
struct PreviewEvent {
    enum class Kind {
        ScriptError, // an error-level console message, an uncaught exception or rejection
        BlockedRequest, // a network or file request the page made, not served
        BlockedNavigation, // the page tried to go somewhere else (a link, a form, location)
        BlockedWindow, // window.open or a link to a new window
        Alert,
        Confirm,
        Prompt,
        Note, // anything else refused: downloads, permissions
    };

    Kind kind = Kind::Note;
    QString text;
    int line = 0; // for script errors, 1-based in the effect's code; 0 when unknown

    bool isDialog() const { return kind == Kind::Alert || kind == Kind::Confirm || kind == Kind::Prompt; }
    bool operator==(const PreviewEvent&) const = default;
};

// One line for the preview's strip and the check's report, in the program's language.
QString describePreviewEvent(const PreviewEvent& event);

// Where the main window is, the screen's area free for windows, and the part of the main window
// a preview may cover when there is no room beside it (the code window; empty: none given); all
// in screen pixels.
struct PreviewPlacement {
    QRect owner;
    QRect screen;
    QRect coverable = {};
    bool operator==(const PreviewPlacement&) const = default;
};

struct PreviewPageFrame {
    quint64 id = 0;
    QString title;
    QString html;
    std::optional<PreviewPlacement> placement = std::nullopt;
};

// The smallest and largest preview window that opens by itself beside the main window.
inline constexpr QSize PreviewMinimumSize { 320, 240 };
inline constexpr QSize PreviewMaximumSize { 1024, 768 };

// Where a preview window opens (its frame): beside the owner where the screen has room for it,
// to the right, else below; sized to that room within PreviewMinimumSize and PreviewMaximumSize,
// and kept on the screen. Without room beside, it covers the owner's coverable part (never its
// title bar, toolbar or catalogue), reaching past it only where the smallest window needs to,
// away from the rest of the owner; without a coverable part, the side with the most room.
QRect previewGeometryBeside(const PreviewPlacement& placement);

// Limits the helper enforces on frames. The effects are a few kilobytes; a page of megabytes is
// no effect, and would hold the engine (and the pipe) for seconds on every preview.
inline constexpr qsizetype PreviewMaxHtmlBytes = 2 * 1024 * 1024;
inline constexpr qsizetype PreviewMaxTitleBytes = 64 * 1024;

QByteArray encodePreviewPage(const PreviewPageFrame& frame);

// Collects page frames from the helper's standard input as the bytes arrive, in any pieces.
class PreviewFrameReader {
public:
    // Returns the frames completed by these bytes. After malformed input it returns nothing more
    // and error() says what was wrong.
    QList<PreviewPageFrame> feed(QByteArrayView bytes);
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    struct Header {
        quint64 id;
        qsizetype titleBytes;
        qsizetype htmlBytes;
    };
    std::optional<Header> m_header;
    std::optional<PreviewPlacement> m_placement;
    QByteArray m_buffer;
    QString m_error;
};

struct PreviewHelperMessage {
    enum class Type { Loaded, Event, ShowLine, Unused, Fatal };
    Type type = Type::Fatal;
    quint64 id = 0; // Loaded, Event; Unused: the last page seen
    bool ok = false; // Loaded
    PreviewEvent event; // Event
    int line = 0; // ShowLine, 1-based
    QString text; // Fatal
};

QByteArray encodePreviewLoaded(quint64 id, bool ok);
QByteArray encodePreviewEvent(quint64 id, const PreviewEvent& event);
QByteArray encodePreviewShowLine(quint64 id, int line);
QByteArray encodePreviewUnused(quint64 lastId);
QByteArray encodePreviewFatal(const QString& text);

// Parses one line (without its line feed); nothing for a line it does not understand.
std::optional<PreviewHelperMessage> parsePreviewHelperLine(QByteArrayView line);

} // namespace zarnivo
