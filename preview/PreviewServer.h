#pragma once

#include "preview/PreviewProtocol.h"

#include <QObject>
#include <QSocketNotifier>

namespace zarnivo {

class PreviewWindow;

// The helper's side of the conversation with the main program: page frames come in on one file
// descriptor (standard input) and are shown in the window; what the pages do goes out on
// another (standard output). When the input closes, the main program has ended, and so does the
// application; malformed input ends it too.
class PreviewServer : public QObject {
    Q_OBJECT

public:
    PreviewServer(PreviewWindow* window, int input, int output, QObject* parent = nullptr);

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
};

} // namespace zarnivo
