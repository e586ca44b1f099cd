/*
 * Builds the descriptions of the program's message boxes (a notice, the exit question, the error
 * display and the copy-address question) and shows each through the presenter given at
 * construction. The builders are static, so each request can be built and inspected without any
 * presenter. Each showing method hands its request to the presenter. The yes/no questions compare
 * the presenter's result with ResultYes, so ResultNo, or any value from a box closed without a
 * button, reads as false.
 */
#include "core/MessageDialogs.h"

#include <utility>

namespace zarnivo {
namespace {

// The notice dialog: one button, crosshair over it.
MessageRequest notice(MessageIcon icon, const QString& caption, const QString& text)
{
    return { icon, caption, text, { { QStringLiteral("确 定"), ResultOk } }, Qt::CrossCursor };
}

} // namespace

// The presenter is kept for the object's lifetime, and every dialog shown goes through it.
MessageDialogs::MessageDialogs(MessagePresenter presenter)
    : m_presenter(std::move(presenter))
{
}

MessageRequest MessageDialogs::fileErrorRequest()
{
    return notice(
        MessageIcon::Warning, QStringLiteral("警 告"), QStringLiteral("错误：某文件被改名、移走或删除！"));
}

MessageRequest MessageDialogs::exitQuestionRequest()
{
    return { MessageIcon::Information, QStringLiteral("询  问"),
        QStringLiteral("你确定要退出【Zarnivo】吗？"),
        { { QStringLiteral("是(&Y)"), ResultYes }, { QStringLiteral("否(&N)"), ResultNo } },
        Qt::PointingHandCursor };
}

MessageRequest MessageDialogs::errorRequest(const QString& message)
{
    // The caption is the program's name; the message is shown unchanged as the whole text.
    return { MessageIcon::Stop, QStringLiteral("Zarnivo"), message, { { QStringLiteral("确定"), ResultOk } },
        Qt::ArrowCursor };
}

MessageRequest MessageDialogs::copyAddressRequest(const QString& problem, const QString& address)
{
    return { MessageIcon::Information, QStringLiteral("Zarnivo"),
        QStringLiteral("%1\n\n%2\n\n要把这个地址复制到剪贴板吗？").arg(problem, address),
        { { QStringLiteral("复制地址(&C)"), ResultYes }, { QStringLiteral("取消"), ResultNo } },
        Qt::ArrowCursor };
}

bool MessageDialogs::offerToCopyAddress(const QString& problem, const QString& address) const
{
    // Only the copy button's ResultYes gives true.
    return m_presenter(copyAddressRequest(problem, address)) == ResultYes;
}

void MessageDialogs::reportMissingFile() const
{
    m_presenter(fileErrorRequest());
}

bool MessageDialogs::askExit() const
{
    return m_presenter(exitQuestionRequest()) == ResultYes;
}

void MessageDialogs::showError(const QString& message) const
{
    m_presenter(errorRequest(message));
}

} // namespace zarnivo
