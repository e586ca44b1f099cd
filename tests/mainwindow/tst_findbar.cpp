/*
 * Tests the main window's find bar: where it sits, Ctrl+F, filtering the catalogue tree by name,
 * pinyin or code, the order of matches, opening matches with Enter, F3 in the code window and how
 * Esc restores the tree. Each test starts from a fresh program folder and window from
 * MainWindowFixture, plus a file in category 0 whose code contains "canvas". Results can arrive
 * after typing ends. The tests therefore wait with QTRY until the list settles and isSearchingCode
 * is false, then compare again. The helpers read the tree back as "category/name" strings so whole
 * lists can be compared.
 */
#include "catalogue/CatalogueTree.h"
#include "mainwindow/CodeView.h"
#include "mainwindow/FindBar.h"
#include "mainwindow/MainWindow.h"
#include "skin/Skin.h"
#include "tests/support/Commands.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <memory>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// The entries the tree shows, as "category/name", in tree order: the matches listed on their own
// while searching, else those of the open categories.
QStringList shownEntries(QTreeWidget* tree)
{
    QStringList shown;
    const auto name = [](const QTreeWidgetItem* node) {
        return QStringLiteral("%1/%2").arg(CatalogueTree::categoryOf(node)).arg(node->text(0));
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = tree->topLevelItem(i);
        if (node->isHidden())
            continue;
        // A top-level node that is an entry rather than a category is a search result listed on
        // its own.
        if (CatalogueTree::isEntry(node)) {
            shown << name(node);
            continue;
        }
        // Outside a search, entries count only under an open category.
        if (!node->isExpanded())
            continue;
        for (int j = 0; j < node->childCount(); ++j) {
            if (!node->child(j)->isHidden())
                shown << name(node->child(j));
        }
    }
    return shown;
}

// Entries shown with the mark of a match found only in their code.
QStringList markedEntries(QTreeWidget* tree)
{
    QStringList marked;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* node = tree->topLevelItem(i);
        // A non-null icon is the mark that a code-only match carries.
        if (!node->isHidden() && CatalogueTree::isEntry(node) && !node->icon(0).isNull())
            marked << node->text(0);
    }
    return marked;
}

QString selectedEntry(CatalogueTree* tree)
{
    const QTreeWidgetItem* node = tree->selectedNode();
    // Gives an empty string when nothing is selected, which is what rows without matches expect.
    return node ? QStringLiteral("%1/%2").arg(CatalogueTree::categoryOf(node)).arg(node->text(0)) : QString();
}

// Types a text key by key, as an input method hands Chinese text over.
void type(QWidget* widget, const QString& text)
{
    // Each character goes as Key_unknown carrying only its text, one event per character, so
    // nothing is taken as a shortcut.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QList<bool> expandedCategories(QTreeWidget* tree)
{
    QList<bool> expanded;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        expanded << (tree->topLevelItem(i)->isExpanded() && !tree->topLevelItem(i)->isHidden());
    return expanded;
}

} // namespace

// Inherits the fixture's program folder, window and scripted dialogs as m_program, m_window and
// m_script.
class TestFindBar : public QObject, public MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initSkin(); }

    void init()
    {
        // Each test gets a new program folder, and this file gives category 0 code that contains
        // "canvas".
        newProgram();
        m_program->write("dat/0/礼花背景.wz", "<script>\nvar c = 'canvas';\n</script>\n<canvas></canvas>");
        createWindow().show();
        // Key clicks reach the active window, so the test waits for it.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        // The bar is found by object name, and both pointers are set again before every test.
        m_bar = m_window->findChild<FindBar*>(QStringLiteral("findBar"));
        QVERIFY(m_bar);
        m_tree = m_window->catalogueTree();
    }
    void cleanup() { dropWindow(); }

    void barStandsInTheFreeBand()
    {
        QCOMPARE(m_bar->editor()->placeholderText(), QStringLiteral("查找特效：名称、拼音或代码（Ctrl+F）"));
        const QRect bar(m_bar->mapTo(m_window.get(), QPoint(0, 0)), m_bar->size());
        // The bar must lie within a fixed band of window coordinates; on failure its geometry is
        // printed.
        QVERIFY2(bar.top() >= 393 && bar.bottom() < 429 && bar.left() >= 8 && bar.right() < 606,
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(bar.x()).arg(bar.y()).arg(bar.width()).arg(bar.height())));
        QVERIFY(m_bar->isVisible());
    }

    void ctrlFFocusesTheBar_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("catalogue") << "catalogueTree";
        QTest::newRow("code window") << "codeView";
    }
    void ctrlFFocusesTheBar()
    {
        QFETCH(QString, from);
        auto* widget = m_window->findChild<QWidget*>(from);
        widget->setFocus();
        QTRY_VERIFY(widget->hasFocus());
        // Ctrl+F is sent to whichever widget has focus, here the tree or the code view.
        QTest::keyClick(widget, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(m_bar->editor()->hasFocus());
    }

    void typingFiltersTheTree_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("name") << "鼠标点" << QStringList { "3/鼠标点击效果" };
        // The pinyin initials of the name.
        QTest::newRow("initials") << "sbdj" << QStringList { "3/鼠标点击效果" };
        QTest::newRow("full pinyin with spaces") << "Shu Biao Dian" << QStringList { "3/鼠标点击效果" };
        QTest::newRow("same name in two categories")
            << "页面自动刷新" << QStringList { "5/页面自动刷新", "6/页面自动刷新" };
        // Upper case still finds the lower-case "canvas" in the file written in init.
        QTest::newRow("code") << "CANVAS" << QStringList { "0/礼花背景" };
        QTest::newRow("nothing") << "zzzzz" << QStringList();
    }
    void typingFiltersTheTree()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        // Opens category 2 and selects its second entry, the state that Esc must give back.
        m_tree->expandItem(m_tree->topLevelItem(2));
        const QList<bool> before = expandedCategories(m_tree);
        m_tree->setCurrentItem(m_tree->topLevelItem(2)->child(1));

        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        type(m_bar->editor(), text);
        // Pinyin and code matches arrive from other threads.
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(m_tree), shown, 20000);
        QTRY_VERIFY(!m_bar->isSearchingCode());
        QCOMPARE(shownEntries(m_tree), shown);
        // The first match becomes the selection; with no matches, value(0) is the same empty
        // string that selectedEntry gives.
        QCOMPARE(selectedEntry(m_tree), shown.value(0));
        QCOMPARE(m_bar->findChild<QLabel*>("findStatus")->text().isEmpty(), false);

        // Esc gives the tree back as it was, with the focus.
        QTest::keyClick(m_bar->editor(), Qt::Key_Escape);
        QVERIFY(m_bar->editor()->text().isEmpty());
        QTRY_VERIFY(m_tree->hasFocus());
        QCOMPARE(expandedCategories(m_tree), before);
        int entries = 0;
        // Every category must be shown again, with its visible entries counted: 102 in all.
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            QVERIFY(!m_tree->topLevelItem(i)->isHidden());
            for (int j = 0; j < m_tree->topLevelItem(i)->childCount(); ++j)
                entries += m_tree->topLevelItem(i)->child(j)->isHidden() ? 0 : 1;
        }
        QCOMPARE(entries, 102);
        // Nothing was opened from the results: the selection from before.
        QCOMPARE(selectedEntry(m_tree), QStringLiteral("2/爆炸式效果"));
        QVERIFY(markedEntries(m_tree).isEmpty());
        // No dialog was shown.
        QVERIFY(m_script.shown.isEmpty());
    }

    void downAndEnterOpenTheMatch()
    {
        m_bar->setFocus();
        type(m_bar->editor(), "页面自动刷新");
        QCOMPARE(selectedEntry(m_tree), QStringLiteral("5/页面自动刷新"));
        QTest::keyClick(m_bar->editor(), Qt::Key_Down);
        // Down moves to the next match and stays on the last one.
        QCOMPARE(selectedEntry(m_tree), QStringLiteral("6/页面自动刷新"));
        QTest::keyClick(m_bar->editor(), Qt::Key_Down);
        QCOMPARE(selectedEntry(m_tree), QStringLiteral("6/页面自动刷新"));
        QTest::keyClick(m_bar->editor(), Qt::Key_Return);
        // Return opens the selected match in the code window; the expected texts are those of the
        // fixture's files.
        QCOMPARE(m_window->codeView()->text(), QStringLiteral("综合类的刷新"));
        QTest::keyClick(m_bar->editor(), Qt::Key_Up);
        // Up moves back, and keypad Enter opens the match just as Return does.
        QTest::keyClick(m_bar->editor(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(m_window->codeView()->text(), QStringLiteral("技巧类的刷新"));
        QVERIFY(m_script.shown.isEmpty());
    }

    void enterOnAMissingFileReportsIt()
    {
        // The file is removed after the catalogue is built, so Return finds it missing.
        m_program->remove("dat/3/鼠标点击效果.wz");
        m_bar->setFocus();
        type(m_bar->editor(), "鼠标点击");
        QTest::keyClick(m_bar->editor(), Qt::Key_Return);
        // The scripted dialogs catch the warning, and the code window keeps the about text.
        QCOMPARE(m_script.captions(), QStringList { QStringLiteral("警 告") });
        QCOMPARE(m_window->codeView()->text(), ProgramFolder::AboutText);
    }

    void enterAfterACodeMatchSelectsTheText()
    {
        m_bar->setFocus();
        type(m_bar->editor(), "CANVAS");
        QTRY_COMPARE_WITH_TIMEOUT(selectedEntry(m_tree), QStringLiteral("0/礼花背景"), 20000);
        // The tooltip names the code match.
        QVERIFY2(m_tree->selectedNode()->toolTip(0).contains(QStringLiteral("代码中含有“CANVAS”")),
            qPrintable(m_tree->selectedNode()->toolTip(0)));
        QCOMPARE(markedEntries(m_tree), QStringList { "礼花背景" });
        QTest::keyClick(m_bar->editor(), Qt::Key_Return);
        const QTextCursor cursor = m_window->codeView()->textCursor();
        // Opening selects the first occurrence, found case-insensitively, in the lower case the
        // file holds.
        QCOMPARE(cursor.selectedText(), QStringLiteral("canvas"));
        QCOMPARE(cursor.selectionStart(), m_window->codeView()->text().indexOf("canvas"));
    }

    // F3 and Shift+F3 walk through the code window, from the other end when they run out.
    void findInTheCodeWindow()
    {
        // "a canvas\n" is 9 characters, so the matches start at 2 and 11.
        m_window->codeView()->setText(QStringLiteral("a canvas\nb Canvas\nc"));
        m_bar->editor()->setText(QStringLiteral("canvas"));
        m_window->codeView()->setFocus();
        const auto selection = [this] { return m_window->codeView()->textCursor().selectionStart(); };
        QList<int> seen;
        for (const auto& [key, modifiers] :
            { std::pair { Qt::Key_F3, Qt::NoModifier }, { Qt::Key_F3, Qt::NoModifier },
                { Qt::Key_F3, Qt::NoModifier }, { Qt::Key_F3, Qt::ShiftModifier } }) {
            QTest::keyClick(m_window->codeView(), key, modifiers);
            seen << selection();
        }
        // F3 goes to 2, then 11, then round to 2; Shift+F3 from 2 goes back round to 11.
        QCOMPARE(seen, QList<int>({ 2, 11, 2, 11 }));
        // Matching ignores case, so the selection is "Canvas".
        QCOMPARE(m_window->codeView()->textCursor().selectedText(), QStringLiteral("Canvas"));

        m_bar->editor()->setText(QStringLiteral("svg"));
        QTest::keyClick(m_window->codeView(), Qt::Key_F3);
        // With no match, the selection stays where it was.
        QCOMPARE(selection(), 11);
        QCOMPARE(m_bar->findChild<QLabel*>("findStatus")->text(), QStringLiteral("代码窗口中没有“svg”"));
    }

    // The whole name first, then names that start with the text, then those that contain it;
    // entries found only in their code last, marked in the tree.
    void matchesAreListedBestFirst_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("name start, name inside, code")
            << "鼠标跟踪" << QStringList { "3/鼠标跟踪器", "3/非图片鼠标跟踪", "6/计算器(一)" }
            << QStringList { "计算器(一)" };
        QTest::newRow("pinyin start before inside")
            << "shubiaogenzong" << QStringList { "3/鼠标跟踪器", "3/非图片鼠标跟踪" } << QStringList {};
        // Both words must match the same name.
        QTest::newRow("several words, each must match")
            << "鼠标 点击" << QStringList { "3/鼠标点击效果" } << QStringList {};
        QTest::newRow("exact name first") << "计算器(一)" << QStringList { "6/计算器(一)" } << QStringList {};
    }
    void matchesAreListedBestFirst()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, marked);
        // The written file has the search text only inside a comment.
        m_program->write("dat/6/计算器(一).wz", "<!-- 不是鼠标跟踪 -->");
        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        type(m_bar->editor(), text);
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(m_tree), shown, 20000);
        QTRY_VERIFY(!m_bar->isSearchingCode());
        QCOMPARE(shownEntries(m_tree), shown);
        QCOMPARE(markedEntries(m_tree), marked);
        QCOMPARE(selectedEntry(m_tree), shown.value(0));
    }

    // Esc after a search: the tree as it was, plus the entry opened from the results, in view;
    // never a selection hidden in a closed category for a later Preview to act on.
    void escapeGivesTheTreeBack_data()
    {
        QTest::addColumn<bool>("collapseFirst"); // the selection's category closed before searching
        QTest::addColumn<bool>("openOne");
        QTest::addColumn<QString>("selected");
        QTest::newRow("nothing opened") << false << false << "0/礼花背景";
        // With the selection's category closed before searching, Esc leaves nothing selected.
        QTest::newRow("nothing opened, selection out of sight") << true << false << "";
        QTest::newRow("one opened") << false << true << "3/鼠标跟踪器";
        // The opened entry's category is opened even though it was closed before.
        QTest::newRow("one opened, its category was closed") << true << true << "3/鼠标跟踪器";
    }
    void escapeGivesTheTreeBack()
    {
        QFETCH(bool, collapseFirst);
        QFETCH(bool, openOne);
        QFETCH(QString, selected);
        m_tree->setCurrentItem(catalogueEntry(m_tree, 0, QStringLiteral("礼花背景")));
        m_tree->expandItem(m_tree->topLevelItem(2));
        if (collapseFirst)
            m_tree->collapseItem(m_tree->topLevelItem(0));
        QList<bool> before = expandedCategories(m_tree);

        QTest::keyClick(m_window.get(), Qt::Key_F, Qt::ControlModifier);
        type(m_bar->editor(), QStringLiteral("鼠标跟踪"));
        QTRY_VERIFY(!m_bar->isSearchingCode());
        if (openOne)
            QTest::keyClick(m_bar->editor(), Qt::Key_Return);
        // Down moves the selection off the opened entry, and Esc must not keep that move.
        QTest::keyClick(m_bar->editor(), Qt::Key_Down);
        QTest::keyClick(m_bar->editor(), Qt::Key_Escape);

        // Opening an entry of category 3 opens that category, so it is expected open afterwards.
        if (openOne)
            before[3] = true;
        QCOMPARE(expandedCategories(m_tree), before);
        QCOMPARE(selectedEntry(m_tree), selected);
        // Any selection left must be visible inside an open category.
        if (const QTreeWidgetItem* node = m_tree->selectedNode())
            QVERIFY(node->parent()->isExpanded());
    }

    // A place found in the code window stands in the middle of the view; F3 says when it goes
    // round to the top.
    void foundPlaceIsCentred()
    {
        QStringList lines;
        for (int i = 0; i < 300; ++i)
            lines << (i == 150 || i == 250 ? QStringLiteral("target %1").arg(i)
                                           : QStringLiteral("line %1").arg(i));
        m_window->codeView()->setText(lines.join('\n'));
        QTRY_VERIFY(!m_window->codeView()->isLoading());
        m_bar->editor()->setText(QStringLiteral("target"));
        m_window->codeView()->setFocus();
        auto* status = m_bar->findChild<QLabel*>("findStatus");
        const auto offCentre = [this] {
            const CodeView* view = m_window->codeView();
            // The distance in pixels between the cursor's centre and the middle of the viewport.
            return std::abs(view->cursorRect().center().y() - view->viewport()->height() / 2);
        };
        const int lineHeight = m_window->codeView()->fontMetrics().height();

        QTest::keyClick(m_window->codeView(), Qt::Key_F3);
        QVERIFY(m_window->codeView()->textCursor().block().text().startsWith("target 150"));
        // The found line must lie within one line height of the centre.
        QVERIFY2(offCentre() <= lineHeight, qPrintable(QString::number(offCentre())));
        // The first find gives no wrap notice.
        QVERIFY(!status->text().contains(QStringLiteral("开头")));
        QTest::keyClick(m_window->codeView(), Qt::Key_F3);
        QVERIFY(m_window->codeView()->textCursor().block().text().startsWith("target 250"));
        QTest::keyClick(m_window->codeView(), Qt::Key_F3);
        QVERIFY(m_window->codeView()->textCursor().block().text().startsWith("target 150"));
        QCOMPARE(status->text(), QStringLiteral("已到代码末尾，从开头继续查找"));
        QVERIFY2(offCentre() <= lineHeight, qPrintable(QString::number(offCentre())));
    }

    void codeSearchSeesChangedFiles()
    {
        m_bar->setFocus();
        type(m_bar->editor(), "webgl");
        QTRY_VERIFY(!m_bar->isSearchingCode());
        QCOMPARE(shownEntries(m_tree), QStringList());
        // The file is written after the first search found nothing.
        m_program->write("dat/1/页面掉下去.wz", "getContext('webgl')");
        m_bar->editor()->clear();
        // Clearing and retyping starts a new search, which must read the changed file.
        type(m_bar->editor(), "webgl");
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(m_tree), QStringList { "1/页面掉下去" }, 20000);
    }

private:
    // Set in init for each test.
    FindBar* m_bar = nullptr;
    CatalogueTree* m_tree = nullptr;
};

QTEST_MAIN(TestFindBar)
#include "tst_findbar.moc"
