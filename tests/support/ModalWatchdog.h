#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QTimer;

namespace zarnivo::test {

// Handles a modal box the code under test is about to open, without hanging the test: once a
// modal widget shows, `handle` runs on it (typically to check it and close it). Should the box
// still be open after the time limit (a failed check, a wrong button), every modal widget is
// closed and the failure is recorded; `failed()`/`failure()` tell the test afterwards, and
// QVERIFY2(!watchdog.failed(), ...) reports it. Assertions inside `handle` that fail return from
// it early and leave the box open, which the watchdog then closes.
class ModalWatchdog : public QObject {
    Q_OBJECT

public:
    explicit ModalWatchdog(std::function<void(QWidget* modal)> handle, int limitMs = 10000);
    ~ModalWatchdog() override;

    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

private:
    void poll();

    std::function<void(QWidget*)> m_handle;
    QTimer* m_timer;
    int m_elapsedMs = 0;
    int m_limitMs;
    bool m_handled = false;
    QString m_failure;
};

} // namespace zarnivo::test
