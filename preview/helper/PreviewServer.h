#pragma once

#include "preview/PreviewProtocol.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

namespace zarnivo {

class PreviewWindow;

// The helper's side of the conversation with the main program: page frames come in on one file
// descriptor (standard input) and are shown in the window; what the pages do goes out on
// another (standard output). When the input closes, the main program has ended, and so does the
// application; malformed input ends it too. A helper whose window has been closed for a while
// offers to end (the engine holds hundreds of megabytes for nothing), and ends when the main
// program agrees by closing the input.
class PreviewServer : public QObject {
    Q_OBJECT

public:
    // How long after its window was closed an unused helper offers to end.
    static constexpr int UnusedQuitMs = 3 * 60 * 1000;

    PreviewServer(PreviewWindow* window, int input, int output, QObject* parent = nullptr);

    void setUnusedQuitMs(int ms) { m_unused.setInterval(ms); }
    // Said in the strip with the first page shown, and only then.
    void setFirstPageNote(const QString& note) { m_firstPageNote = note; }

private:
    void readInput();
    void send(const QByteArray& line);
    void stop(int exitCode);

    PreviewWindow* m_window;
    int m_input;
    int m_output;
    QSocketNotifier m_inputNotifier;
    PreviewFrameReader m_reader;
    quint64 m_shown = 0;
    QTimer m_unused;
    QString m_firstPageNote;
};

} // namespace zarnivo
