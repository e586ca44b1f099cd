#include "Application.h"

#include "MessageDialogs.h"
#include "SkinnedMessageBox.h"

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
        SkinnedMessageBox::present(
            MessageDialogs::errorRequest(QStringLiteral("内存不足，操作没有完成。")), activeWindow());
    } catch (const std::exception& error) {
        SkinnedMessageBox::present(
            MessageDialogs::errorRequest(QString::fromUtf8(error.what())), activeWindow());
    } catch (...) {
        SkinnedMessageBox::present(
            MessageDialogs::errorRequest(QStringLiteral("发生未知错误，操作没有完成。")), activeWindow());
    }
    return false;
}

} // namespace zarnivo
