// What a real mouse does to the catalogue, through the X server: xdotool moves and clicks, the
// window manager is running. Offscreen runs miss this: the test's own events differ from what a
// mouse sends (a press below the last node clears the selection only with real events).
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueTree.h"
#include "mainwindow/MainWindow.h"
#include "skin/Skin.h"
#include "tests/support/Commands.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <memory>
#include <optional>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

const QString StatusEffect = QStringLiteral("<!-- status bar -->");

// xdotool with the pointer placed at `point` of `widget`, relative to its top-level window.
void xdotool(QWidget* widget, QPoint point, const QStringList& then)
{
    const QPoint inWindow = widget->mapTo(widget->window(), point);
    QProcess tool;
    tool.start(QStringLiteral("xdotool"),
        QStringList { "mousemove", "--window", QString::number(widget->window()->winId()),
            QString::number(inWindow.x()), QString::number(inWindow.y()) }
            + then);
    QVERIFY2(tool.waitForFinished(10000) && tool.exitCode() == 0, tool.readAllStandardError().constData());
}

void click(QWidget* widget, QPoint point)
{
    xdotool(widget, point, { "click", "1" });
}

void doubleClick(QWidget* widget, QPoint point)
{
    xdotool(widget, point, { "click", "--repeat", "2", "--delay", "80", "1" });
}

} // namespace

class TestRealMouse : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        initSkin();
    }

    // A double-click below the last node acts on the selected node, as the tree left it.
    void doubleClickBelowTheLastNode_data()
    {
        QTest::addColumn<QString>("before"); // what the mouse did first
        QTest::addColumn<QString>("text");
        QTest::newRow("entry selected: opened again") << "click entry" << StatusEffect;
        QTest::newRow("entry opened: opened again") << "double-click entry" << StatusEffect;
        QTest::newRow("category selected: nothing") << "click category" << ProgramFolder::AboutText;
        QTest::newRow("nothing selected: nothing") << "" << ProgramFolder::AboutText;
    }
    void doubleClickBelowTheLastNode()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        ProgramFolder program;
        program.write(QStringLiteral("dat/4/文字从右弹出.wz"), StatusEffect);
        ScriptedDialogs script;
        MainWindow window(program.folder(), script.dialogs(), testParts());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CatalogueTree* tree = window.catalogueTree();
        QTreeWidgetItem* category = tree->topLevelItem(4);
        tree->expandItem(category);
        QTreeWidgetItem* entry = catalogueEntry(tree, 4, QStringLiteral("文字从右弹出"));
        QWidget* viewport = tree->viewport();
        const QPoint below(40, viewport->height() - 6);
        QVERIFY(!tree->itemAt(below));

        if (before == "click entry") {
            click(viewport, tree->visualItemRect(entry).center());
            QTRY_COMPARE(tree->selectedNode(), entry);
        } else if (before == "double-click entry") {
            doubleClick(viewport, tree->visualItemRect(entry).center());
            QTRY_COMPARE(window.codeView()->toPlainText(), StatusEffect);
            triggerAction(&window, "aboutAction");
            QCOMPARE(window.codeView()->toPlainText(), ProgramFolder::AboutText);
        } else if (before == "click category") {
            click(viewport, tree->visualItemRect(category).center());
            QTRY_COMPARE(tree->selectedNode(), category);
        }

        QSignalSpy requests(tree, &CatalogueTree::openRequested);
        doubleClick(viewport, below);
        QTRY_COMPARE(requests.size(), 1);
        QCOMPARE(window.codeView()->toPlainText(), text);
        QVERIFY(script.shown.isEmpty());
    }

    // Pressing below the last node must not take over a press on a node's expand arrow.
    void arrowStillOpensACategory()
    {
        MainWindow& window = showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CatalogueTree* tree = window.catalogueTree();
        QTreeWidgetItem* category = tree->topLevelItem(4);
        const QRect row = tree->visualItemRect(category);
        // The arrow stands in the indentation left of the category's text.
        click(tree->viewport(), QPoint(row.left() - tree->indentation() / 2, row.center().y()));
        QTRY_VERIFY(category->isExpanded());
    }

    void pointerOverANameCutShortShowsItWhole()
    {
        MainWindow& window = showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CatalogueTree* tree = window.catalogueTree();
        tree->expandItem(tree->topLevelItem(3));
        QTreeWidgetItem* entry = catalogueEntry(tree, 3, QStringLiteral("禁用右键并自动导航"));
        tree->scrollToItem(entry);
        QTRY_VERIFY(tree->isCutShort(entry));
        const QPoint centre = tree->visualItemRect(entry).center();
        xdotool(tree->viewport(), centre - QPoint(4, 0), {});
        xdotool(tree->viewport(), centre, {});
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("禁用右键并自动导航\n双击显示代码"));
    }

    // A right-click on one entry while another is shown, then 复制代码 in the menu: the entry
    // under the pointer is opened and copied whole. On a category the item is disabled.
    void contextMenuCopiesTheEntryUnderThePointer_data()
    {
        QTest::addColumn<bool>("onCategory");
        QTest::newRow("entry") << false;
        QTest::newRow("category") << true;
    }
    void contextMenuCopiesTheEntryUnderThePointer()
    {
        QFETCH(bool, onCategory);
        MainWindow& window = showWindow();
        m_program->write(QStringLiteral("dat/4/文字从右弹出.wz"), StatusEffect);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CatalogueTree* tree = window.catalogueTree();
        QTreeWidgetItem* shown = catalogueEntry(tree, 3, QStringLiteral("鼠标点击效果"));
        QTreeWidgetItem* target
            = onCategory ? tree->topLevelItem(4) : catalogueEntry(tree, 4, QStringLiteral("文字从右弹出"));
        tree->expandItem(shown->parent());
        tree->expandItem(tree->topLevelItem(4));
        doubleClick(tree->viewport(), nodePoint(tree, shown));
        QTRY_COMPARE(window.codeView()->toPlainText(), ProgramFolder::ClickEffect);
        QApplication::clipboard()->setText(QStringLiteral("previous clipboard"));

        xdotool(tree->viewport(), nodePoint(tree, target), { "click", "3" });
        QMenu* menu = window.contextMenu();
        QTRY_VERIFY(menu->isVisible());
        auto* copy = window.findChild<QAction*>(QStringLiteral("copyAction"));
        QCOMPARE(copy->isEnabled(), !onCategory);
        if (onCategory) {
            QTest::keyClick(menu, Qt::Key_Escape);
            QTRY_VERIFY(!menu->isVisible());
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("previous clipboard"));
            QCOMPARE(window.codeView()->toPlainText(), ProgramFolder::ClickEffect);
        } else {
            click(menu, menu->actionGeometry(copy).center());
            QTRY_COMPARE(window.codeView()->toPlainText(), StatusEffect);
            QTRY_COMPARE(QApplication::clipboard()->text(), StatusEffect);
            QCOMPARE(window.noteLabel()->text(), QStringLiteral("已复制全部代码（1 行）"));
        }
        QTRY_VERIFY(copy->isEnabled());
    }

    // The window's edges resize it, as a window manager's frame would; never below the size it
    // was drawn at. The two 页面自动刷新 name what sets them apart under the pointer.
    void edgesResizeTheWindow_data()
    {
        QTest::addColumn<int>("dx"); // the right edge dragged by
        QTest::addColumn<int>("dy"); // the bottom edge dragged by
        QTest::newRow("wider and taller") << 120 << 80;
        QTest::newRow("not below the drawn size") << -200 << -150;
    }
    void edgesResizeTheWindow()
    {
        QFETCH(int, dx);
        QFETCH(int, dy);
        MainWindow& window = showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QSize drawn = window.size();
        QCOMPARE(window.minimumSize(), drawn);
        // The bottom right corner, just inside the window.
        const QPoint corner = window.mapToGlobal(QPoint(window.width() - 2, window.height() - 2));
        const auto at = [](QPoint point) {
            return QStringList { QString::number(point.x()), QString::number(point.y()) };
        };
        QProcess tool;
        tool.start(QStringLiteral("xdotool"),
            QStringList { "mousemove", "--sync" } + at(corner)
                + QStringList { "sleep", "0.3", "mousedown", "1", "sleep", "0.3", "mousemove" }
                + at(corner + QPoint(dx / 2, dy / 2)) + QStringList { "sleep", "0.3", "mousemove" }
                + at(corner + QPoint(dx, dy)) + QStringList { "sleep", "0.3", "mouseup", "1" });
        QVERIFY2(
            tool.waitForFinished(20000) && tool.exitCode() == 0, tool.readAllStandardError().constData());
        const QSize expected = (drawn + QSize(dx, dy)).expandedTo(drawn);
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(window.width() - expected.width()) <= 2
                && std::abs(window.height() - expected.height()) <= 2,
            qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())), 10000);
        QTest::qWait(200);
        QVERIFY(window.width() >= drawn.width() && window.height() >= drawn.height());
    }

    void namesakesSayWhatDiffers()
    {
        MainWindow& window = showWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        CatalogueTree* tree = window.catalogueTree();
        for (const int category : { 5, 6 }) {
            tree->expandItem(tree->topLevelItem(category));
            QTreeWidgetItem* entry = catalogueEntry(tree, category, QStringLiteral("页面自动刷新"));
            tree->scrollToItem(entry);
            const QPoint centre = tree->visualItemRect(entry).center();
            xdotool(tree->viewport(), centre - QPoint(4, 0), {});
            xdotool(tree->viewport(), centre, {});
            QTRY_VERIFY2(QToolTip::text().contains(entryNote(category, QStringLiteral("页面自动刷新"))),
                qPrintable(QToolTip::text()));
            QToolTip::hideText();
            tree->collapseItem(tree->topLevelItem(category));
        }
        QVERIFY(entryNote(5, QStringLiteral("页面自动刷新")) != entryNote(6, QStringLiteral("页面自动刷新")));
    }

private:
    // A main window on a fresh program folder, shown; it lives until the next one.
    MainWindow& showWindow()
    {
        newProgram();
        MainWindow& window = createWindow();
        window.show();
        return window;
    }
};

QTEST_MAIN(TestRealMouse)
#include "tst_realmouse.moc"
