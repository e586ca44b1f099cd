#pragma once

#include <QObject>

class QAbstractButton;

namespace zarnivo {

// Makes Enter (and Return) on a focused button click it, as Space already does. Picture buttons
// of a toolbar take no Enter of their own, yet users expect the key to run the command.
class EnterKeyClicks : public QObject {
    Q_OBJECT

public:
    explicit EnterKeyClicks(QObject* parent = nullptr);

    void watch(QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace zarnivo
