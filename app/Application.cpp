#include "Application.h"

#include "MessageDialogs.h"
#include "SkinnedMessageBox.h"

namespace zarnivo {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        SkinnedMessageBox::present(MessageDialogs::errorRequest(QString::fromUtf8(error.what())), activeWindow());
    } catch (...) {
        SkinnedMessageBox::present(MessageDialogs::errorRequest(QStringLiteral("Unknown error")), activeWindow());
    }
    return false;
}

} // namespace zarnivo
