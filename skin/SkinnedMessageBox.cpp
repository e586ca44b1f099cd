/*
 * Builds the WinXP skin's modal message box from a MessageRequest and runs it. The dialog is
 * frameless: a SkinFrame fills it, carrying the caption and a close button, and holds the icon,
 * the wrapped text and one button per choice below its title bar. Each button ends the dialog with
 * its choice's result, which present returns from exec.
 */
#include "skin/SkinnedMessageBox.h"

#include "skin/Skin.h"
#include "skin/SkinFrame.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace zarnivo {
namespace {

// Warning and Information come from the skin's own SVG resources, Stop and Help from the current
// style's standard icons; None gives a null icon, so the label stays empty.
QIcon iconFor(MessageIcon icon, const QStyle* style)
{
    switch (icon) {
    case MessageIcon::Warning:
        return QIcon(QStringLiteral(":/skin/winxp/icon-warning.svg"));
    case MessageIcon::Information:
        return QIcon(QStringLiteral(":/skin/winxp/icon-information.svg"));
    case MessageIcon::Stop:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case MessageIcon::Help:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case MessageIcon::None:
        break;
    }
    return {};
}

} // namespace

SkinnedMessageBox::SkinnedMessageBox(const MessageRequest& request, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SkinnedMessageBox"));
    setWindowTitle(request.caption);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    setStyleSheet(skinStyleSheet(QStringLiteral("winxp")));
    // present keeps the box on its stack, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    if (const QIcon icon = iconFor(request.icon, style()); !icon.isNull())
        iconLabel->setPixmap(icon.pixmap(32, 32));
    auto* textLabel = new QLabel(request.text, this);
    textLabel->setObjectName(QStringLiteral("text"));
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    textLabel->setMinimumWidth(250);

    auto* body = new QHBoxLayout;
    body->setSpacing(14);
    body->addWidget(iconLabel, 0, Qt::AlignTop);
    body->addWidget(textLabel, 1, Qt::AlignVCenter);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    QPushButton* first = nullptr;
    for (const MessageButton& choice : request.buttons) {
        auto* button = new QPushButton(choice.caption, this);
        // Named after its result: a choice with result 2 gives "button2".
        button->setObjectName(QStringLiteral("button%1").arg(choice.result));
        button->setCursor(request.buttonCursor);
        button->setMinimumWidth(75);
        // Without autoDefault, moving focus between buttons does not move the default, so Enter
        // keeps pressing the first button.
        button->setAutoDefault(false);
        const int result = choice.result;
        // The result is captured by value, and done() ends exec() with it.
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        buttonRow->addWidget(button);
        if (!first)
            first = button;
    }
    buttonRow->addStretch();

    // The WinXP skin's own frame and title bar carry the caption.
    auto* frame = new SkinFrame(this);
    frame->setSkinStyle(QStringLiteral("WinXP"));
    frame->setCaption(request.caption);
    frame->setTitleButtons({ QStringLiteral("close") });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto* layout = new QVBoxLayout(frame);
    // The top margin clears the frame's painted title bar: 23 + 14 = 37 px.
    layout->setContentsMargins(18, SkinFrame::TitleHeight + 14, 18, 12);
    layout->setSpacing(16);
    layout->addLayout(body);
    layout->addLayout(buttonRow);
    // Fixes the dialog at its size hint, so it fits its text and cannot be resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // With no buttons, no default is set.
    if (first) {
        first->setDefault(true);
        first->setFocus();
    }
}

void SkinnedMessageBox::showEvent(QShowEvent* event)
{
    // This runs after the base showEvent, so the position it sets here is the final one.
    QDialog::showEvent(event);
    // Centre of the screen, not of the owner.
    if (const QScreen* screen = this->screen()) {
        QRect box = frameGeometry();
        // Keeps the box's size and centres it on the screen's available area.
        box.moveCenter(screen->availableGeometry().center());
        move(box.topLeft());
    }
}

int SkinnedMessageBox::present(const MessageRequest& request, QWidget* parent)
{
    SkinnedMessageBox box(request, parent);
    const int result = box.exec();
    // exec() yields Rejected (0) when the box is closed from its title bar or with Esc.
    return result;
}

} // namespace zarnivo
