#pragma once

#include "core/MessageDialogs.h"

#include <QApplication>
#include <optional>

namespace zarnivo {

// The application object. A failure that escapes an event handler stops at the event boundary
// and is shown in the default error display; the message loop goes on. Handlers catch their
// own failures; this is only the last resort.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    // Where the last resort shows its message: the same dialogs the main window speaks through.
    // Until they are set, the message goes to the standard error stream.
    void setDialogs(MessageDialogs dialogs) { m_dialogs = std::move(dialogs); }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void showError(const QString& message) const;

    std::optional<MessageDialogs> m_dialogs;
};

} // namespace zarnivo
