#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTimer;
class QWidget;

namespace zarnivo::test {

// Handles a modal box the code under test is about to open, without hanging the test: once a
// modal widget shows, `handle` runs on it (typically to check it and close it). Should the box
// still be open after the time limit (a failed check, a wrong button), every modal widget is
// closed and the failure is recorded; `failed()`/`failure()` tell the test afterwards, and
// QVERIFY2(!watchdog.failed(), ...) reports it. Assertions inside `handle` that fail return from
// it early and leave the box open, which the watchdog then closes.
//
// `find`, when given, replaces "the active modal widget" as what to wait for and close, for a
// window that runs its own event loop whether or not it is modal.
class ModalWatchdog : public QObject {
    Q_OBJECT

public:
    using Finder = std::function<QWidget*()>;

    explicit ModalWatchdog(std::function<void(QWidget* modal)> handle, int limitMs = 10000, Finder find = {});
    ~ModalWatchdog() override;

    // Handles every box that shows while the watchdog lives, not only the first; the time limit
    // then counts for each box from when it was handled.
    void handleEach() { m_each = true; }

    bool failed() const { return !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

private:
    void poll();
    QWidget* find() const;

    std::function<void(QWidget*)> m_handle;
    Finder m_find;
    QTimer* m_timer;
    QElapsedTimer m_clock;
    int m_limitMs;
    bool m_handled = false;
    bool m_each = false;
    QPointer<QWidget> m_current; // the box handled last, while it is open
    QString m_failure;
};

} // namespace zarnivo::test
