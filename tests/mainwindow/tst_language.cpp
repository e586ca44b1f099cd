// Qt's own menus in the main window (the code window's, the find bar's) speak the program's
// language once the program has loaded Qt's Chinese translations, whatever the locale; opened
// from the keyboard's menu key, also on a real X server.

#include "core/InterfaceLanguage.h"
#include "mainwindow/MainWindow.h"
#include "skin/Skin.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>

using namespace zarnivo;
using namespace zarnivo::test;

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initSkin();
        // As the program does at start.
        QCOMPARE(installQtChineseTranslations(qApp, { QStringLiteral("qtbase") }).size(), 1);
    }

    void standardMenusAreChinese_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("code window") << "codeView" << QStringList { "复制", "全选" };
        QTest::newRow("find bar") << "findEditor"
                                  << QStringList { "撤消", "剪切", "复制", "粘贴", "删除", "全选" };
    }
    void standardMenusAreChinese()
    {
        QFETCH(QString, widget);
        QFETCH(QStringList, expected);
        ProgramFolder program;
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs(), testParts());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* target = window.findChild<QWidget*>(widget);
        QVERIFY(target);
        target->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(target->hasFocus());

        // The menu key: through the X server where there is one; else the menu request it makes.
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            QProcess tool;
            tool.start(QStringLiteral("xdotool"), { "key", "Menu" });
            QVERIFY(tool.waitForFinished(10000) && tool.exitCode() == 0);
        } else {
            QContextMenuEvent request(
                QContextMenuEvent::Keyboard, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(target, &request);
        }
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        menu->close();
        const QString all = texts.join(QLatin1Char('|'));
        for (const QString& word : expected)
            QVERIFY2(all.contains(word), qPrintable(all));
        for (const char* english : { "Copy", "Select All", "Undo", "Paste" })
            QVERIFY2(!all.contains(QLatin1String(english)), qPrintable(all));
    }
};

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
