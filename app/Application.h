#pragma once

#include <QApplication>

namespace zarnivo {

// The application object. A failure that escapes an event handler stops at the event boundary
// and is shown in the default error display; the message loop goes on.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace zarnivo
