/*
 * An event filter installed on each button passed to watch() turns a plain Enter or Return press
 * on an enabled button into an animated click and consumes the key. All other events, and any key
 * it does not accept, pass through.
 */
#include "mainwindow/EnterKeyClicks.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace zarnivo {

EnterKeyClicks::EnterKeyClicks(QObject* parent)
    : QObject(parent)
{
}

void EnterKeyClicks::watch(QAbstractButton* button)
{
    button->installEventFilter(this);
}

bool EnterKeyClicks::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // The keypad modifier is dropped so that the number pad's Enter counts as unmodified.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    // Auto-repeat is refused so that holding the key down clicks only once.
    if (!enter || modifiers != Qt::NoModifier || !button || !button->isEnabled() || key->isAutoRepeat())
        return false;
    // Clicked once the key is handled: the command may open a modal box.
    button->animateClick();
    return true;
}

} // namespace zarnivo
