#pragma once

#include "core/MessageDialogs.h"

#include <QDialog>

class QLabel;

namespace zarnivo {

// The message box of the WinXP skin: a fresh modal window for every showing, centred on the
// screen, with the caption in its title bar, the icon at the left, the text beside it and the
// buttons along the bottom. The first button has the initial focus.
class SkinnedMessageBox : public QDialog {
    Q_OBJECT

public:
    explicit SkinnedMessageBox(const MessageRequest& request, QWidget* parent = nullptr);

    // Shows a request modally and returns the result of the button pressed, or ResultNone when
    // the box was closed another way.
    static int present(const MessageRequest& request, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace zarnivo
