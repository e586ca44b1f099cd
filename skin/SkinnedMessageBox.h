#pragma once

#include "core/MessageDialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace zarnivo {

// The message box of the WinXP skin: a fresh modal window for every showing, centred on the
// screen, with the caption in its title bar, the icon at the left, the text beside it and the
// buttons along the bottom. The first button has the initial focus; Enter presses the focused
// button, and a button's access key answers with or without Alt, as the desktop's own boxes do.
class SkinnedMessageBox : public QDialog {
    Q_OBJECT

public:
    explicit SkinnedMessageBox(const MessageRequest& request, QWidget* parent = nullptr);

    // Shows a request modally and returns the result of the button pressed, or ResultNone when
    // the box was closed another way.
    static int present(const MessageRequest& request, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QPushButton*> m_buttons;
};

} // namespace zarnivo
