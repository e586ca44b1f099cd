#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace zarnivo {

enum class MessageIcon { None, Warning, Stop, Information, Help };

// Results a message box returns; any other value (the box closed without a button) counts as No.
enum MessageResult { ResultNone = 0, ResultOk = 1, ResultYes = 6, ResultNo = 7 };

struct MessageButton {
    QString caption; // "&" marks the access key
    int result;
};

// Everything a modal message box shows. The two dialogs of the program and the error display
// are all described this way, so that one presenter can show them, and tests can answer them.
struct MessageRequest {
    MessageIcon icon = MessageIcon::None;
    QString caption;
    QString text;
    QList<MessageButton> buttons;
    Qt::CursorShape buttonCursor = Qt::ArrowCursor;
};

// Shows a request modally and returns the result of the button pressed.
using MessagePresenter = std::function<int(const MessageRequest&)>;

// The program's two message dialogs, the notice (file error report) and the question (exit
// question), plus the default error display for failures raised while handling an event.
class MessageDialogs {
public:
    explicit MessageDialogs(MessagePresenter presenter);

    // The file error report. It never names the file.
    void reportMissingFile() const;
    // The exit question; true only when the user answered yes.
    bool askExit() const;
    // The default error display: shows the message of a failure that ended a handler.
    void showError(const QString& message) const;
    // Says that the desktop could not open an address (no mail program, no browser) and offers
    // to copy it; true when the user wants it copied.
    bool offerToCopyAddress(const QString& problem, const QString& address) const;
    // Any other question a command asks; the result of the button pressed.
    int ask(const MessageRequest& request) const { return m_presenter(request); }

    static MessageRequest fileErrorRequest();
    static MessageRequest exitQuestionRequest();
    static MessageRequest errorRequest(const QString& message);
    static MessageRequest copyAddressRequest(const QString& problem, const QString& address);

private:
    MessagePresenter m_presenter;
};

} // namespace zarnivo
