/*
 * Catches any exception that escapes event delivery in notify and hands it to showError, so the
 * message loop keeps running after a failed handler.
 */
#include "app/Application.h"

#include <cstdio>
#include <new>

namespace zarnivo {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        showError(QStringLiteral("内存不足，操作没有完成。"));
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QStringLiteral("发生未知错误，操作没有完成。"));
    }
    // Reached only after a catch; false tells Qt the event was not handled.
    return false;
}

void Application::showError(const QString& message) const
{
    if (m_dialogs)
        m_dialogs->showError(message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace zarnivo
