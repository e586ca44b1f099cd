// The program's windows as the window manager sees them: their captions, where they stand and
// how they are matched to the desktop entry. Starts the built program on the test's X server and
// asks xdotool and xprop, as a desktop would.
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QPoint positionOf(const QString& window)
{
    const QString shell = run("xdotool", { "getwindowgeometry", "--shell", window });
    const QRegularExpressionMatch x
        = QRegularExpression("^X=(\\d+)$", QRegularExpression::MultilineOption).match(shell);
    const QRegularExpressionMatch y
        = QRegularExpression("^Y=(\\d+)$", QRegularExpression::MultilineOption).match(shell);
    return { x.captured(1).toInt(), y.captured(1).toInt() };
}

// A property of a window as xprop prints it, e.g. `"Zarnivo--Kelvadri"` for _NET_WM_NAME.
QString propertyOf(const QString& window, const char* property)
{
    return run("xprop", { "-id", window, property }).section(QLatin1String(" = "), 1);
}

} // namespace

class TestProgramWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        m_program.setProgram(QStringLiteral(ZARNIVO_RUNTIME_DIR "/zarnivo"));
        m_program.setProcessChannelMode(QProcess::ForwardedChannels);
        m_program.start();
        QVERIFY(m_program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!(m_mainWindow = windowNamed("Zarnivo--Kelvadri")).isEmpty(), 15000);
    }

    void cleanupTestCase()
    {
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished();
        }
    }

    void captionIsTheWindowsOwn()
    {
        QCOMPARE(propertyOf(m_mainWindow, "_NET_WM_NAME"), QStringLiteral("\"Zarnivo--Kelvadri\""));
        QCOMPARE(run("xdotool", { "getwindowname", m_mainWindow }), QStringLiteral("Zarnivo--Kelvadri"));
    }

    // The desktop entry names the window class it starts, so the desktop can group the window
    // under the entry and its icon.
    void windowClassMatchesTheDesktopEntry()
    {
        QFile entry(QStringLiteral(ZARNIVO_SOURCE_DIR "/packaging/com.example.zarnivo.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString wmClass
            = QRegularExpression("^StartupWMClass=(.*)$", QRegularExpression::MultilineOption)
                  .match(QString::fromUtf8(entry.readAll()))
                  .captured(1);
        QVERIFY(!wmClass.isEmpty());
        QCOMPARE(propertyOf(m_mainWindow, "WM_CLASS"), QStringLiteral("\"%1\", \"%1\"").arg(wmClass));
    }

    // Where it was drawn, unless the screen is too small to hold it there.
    void mainWindowPosition_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("position");
        QTest::newRow("1280x1024") << QSize(1280, 1024) << QPoint(125, 148);
        QTest::newRow("800x600") << QSize(800, 600) << QPoint(125, 148);
        QTest::newRow("640x480: pulled in") << QSize(640, 480) << QPoint(640 - 627, 480 - 430);
    }
    void mainWindowPosition()
    {
        QFETCH(QSize, screen);
        QFETCH(QPoint, position);
        if (QGuiApplication::primaryScreen()->size() != screen)
            QSKIP("for another screen size");
        QTRY_COMPARE(positionOf(m_mainWindow), position);
        qInfo("main window at %d,%d", position.x(), position.y());
    }

    void studioWindowStandsOverTheMainWindow()
    {
        // The logo button, at the top right of the main window.
        run("xdotool", { "mousemove", "--window", m_mainWindow, "570", "55", "click", "1" });
        QString studio;
        QTRY_VERIFY_WITH_TIMEOUT(!(studio = windowNamed("Kelvadri")).isEmpty(), 10000);
        QCOMPARE(propertyOf(studio, "_NET_WM_NAME"), QStringLiteral("\"Kelvadri\""));
        QTRY_COMPARE(positionOf(studio) - positionOf(m_mainWindow), QPoint(256, 88));
        qInfo("studio window at %d,%d", positionOf(studio).x(), positionOf(studio).y());
        // Escape from the keyboard (a key sent to a window by name is not one the program takes).
        QTRY_COMPARE(run("xdotool", { "getactivewindow" }), studio);
        run("xdotool", { "key", "Escape" });
        QTRY_VERIFY_WITH_TIMEOUT(windowNamed("Kelvadri").isEmpty(), 10000);
    }

    void exitQuestionCaptionIsItsOwn()
    {
        // Once the studio window has gone, the main window takes the mouse again.
        QTRY_COMPARE(run("xdotool", { "getactivewindow" }), m_mainWindow);
        // The toolbar's Exit button.
        run("xdotool", { "mousemove", "--window", m_mainWindow, "493", "41", "click", "1" });
        QString question;
        QTRY_VERIFY_WITH_TIMEOUT(!(question = windowNamed("询  问")).isEmpty(), 10000);
        QCOMPARE(propertyOf(question, "_NET_WM_NAME"), QStringLiteral("\"询  问\""));
    }

private:
    // The program's shown window with exactly this caption, or an empty string.
    QString windowNamed(const QString& name)
    {
        const QStringList windows
            = run("xdotool", { "search", "--onlyvisible", "--pid", QString::number(m_program.processId()) })
                  .split('\n', Qt::SkipEmptyParts);
        for (const QString& window : windows) {
            if (run("xdotool", { "getwindowname", window }) == name)
                return window;
        }
        return {};
    }

    QProcess m_program;
    QString m_mainWindow;
};

QTEST_MAIN(TestProgramWindows)
#include "tst_programwindows.moc"
