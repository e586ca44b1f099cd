#pragma once

#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

namespace zarnivo::test {

// Runs a script in the page and waits for its value, for as long as a busy machine may need; a
// page that never answers gives an invalid value, with a warning naming the script.
inline QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool answered = false;
    page->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        answered = true;
    });
    if (!QTest::qWaitFor([&] { return answered; }, 15000))
        qWarning("no answer to %s", qPrintable(script));
    return result;
}

} // namespace zarnivo::test
