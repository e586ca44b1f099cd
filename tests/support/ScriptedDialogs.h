#pragma once

#include "core/MessageDialogs.h"

#include <QList>
#include <QStringList>

namespace zarnivo::test {

// Answers the program's message boxes without showing them, and remembers what was asked.
struct ScriptedDialogs {
    QList<MessageRequest> shown;
    // Taken in order; a box asked with none left is closed without a button.
    QList<int> answers;

    MessageDialogs dialogs()
    {
        return MessageDialogs([this](const MessageRequest& request) {
            shown.append(request);
            return answers.isEmpty() ? int(ResultNone) : answers.takeFirst();
        });
    }
    QStringList captions() const
    {
        QStringList list;
        for (const MessageRequest& request : shown)
            list << request.caption;
        return list;
    }
};

} // namespace zarnivo::test
