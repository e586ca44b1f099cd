/*
 * Checks the catalogue tree built from catalogue(): seven category nodes in a fixed order, each
 * holding its entries in catalogue order, the node kind and category each node reports, how mouse
 * and keyboard gestures select and request openings, and how a search list shown by showOnly gives
 * way to the full tree again with showAll. Each test builds its own tree. Tests that send mouse
 * events first show the tree and wait until it is exposed, because visualItemRect only gives
 * usable points once the items are laid out.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueTree.h"

#include <QSignalSpy>
#include <QTest>

using namespace zarnivo;

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a category's top-level index, its caption, its entry count and its first and
    // last entry captions. The counts add up to the total checked in totals(): 17+13+15+14+6+11+26
    // = 102.
    void categories_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("0") << 0 << "背景类" << 17 << "按钮驱动背景"
                           << "背景图片自己选";
        QTest::newRow("1") << 1 << "页面类" << 13 << "字符从天而降"
                           << "炽热的文字特效";
        QTest::newRow("2") << 2 << "文字类" << 15 << "flash效果文字"
                           << "带超链接滚动字";
        QTest::newRow("3") << 3 << "鼠标类" << 14 << "非图片鼠标跟踪"
                           << "字符围绕鼠标";
        QTest::newRow("4") << 4 << "状态栏" << 6 << "文字从右弹出"
                           << "显示标准时钟";
        QTest::newRow("5") << 5 << "技巧类" << 11 << "更方便的单选框"
                           << "自动跳出Frame";
        QTest::newRow("6") << 6 << "综合类" << 26 << "计算器(一)"
                           << "综合的搜索引擎";
    }
    void categories()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);

        // Category nodes report kind -1 and their own index as category, are not entries, and
        // start collapsed; entry nodes below report kind 0 and have no children.
        CatalogueTree tree;
        QCOMPARE(tree.topLevelItemCount(), 7);
        const QTreeWidgetItem* category = tree.topLevelItem(number);
        QCOMPARE(category->text(0), name);
        QCOMPARE(CatalogueTree::nodeKind(category), -1);
        QCOMPARE(CatalogueTree::categoryOf(category), number);
        QVERIFY(!CatalogueTree::isEntry(category));
        QVERIFY(!category->isExpanded());
        QCOMPARE(category->childCount(), count);
        QCOMPARE(category->child(0)->text(0), first);
        QCOMPARE(category->child(count - 1)->text(0), last);

        // Collecting captions in tree order and comparing them with catalogue()[number].entries
        // proves the tree keeps the catalogue's order. The set size equal to the count proves that
        // no caption repeats within one category.
        QStringList names;
        for (int i = 0; i < count; ++i) {
            const QTreeWidgetItem* entry = category->child(i);
            QCOMPARE(CatalogueTree::nodeKind(entry), 0);
            QCOMPARE(CatalogueTree::categoryOf(entry), number);
            QCOMPARE(entry->childCount(), 0);
            names << entry->text(0);
        }
        QCOMPARE(names, catalogue()[number].entries);
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), count);
    }

    void totals()
    {
        int entries = 0;
        for (const Category& category : catalogue())
            entries += int(category.entries.size());
        QCOMPARE(entries, 102);
    }

    // The same caption is listed under categories 5 and 6. A recursive exact search finds two
    // separate items, in tree order, each knowing its own category.
    void sameNameInTwoCategoriesIsTwoEntries()
    {
        CatalogueTree tree;
        const auto found
            = tree.findItems(QStringLiteral("页面自动刷新"), Qt::MatchExactly | Qt::MatchRecursive);
        QCOMPARE(found.size(), 2);
        QCOMPARE(CatalogueTree::categoryOf(found[0]), 5);
        QCOMPARE(CatalogueTree::categoryOf(found[1]), 6);
    }

    // Nothing is selected at the start. The right click alone must make the third entry of
    // category 0 the selected node, so any action on it afterwards works on the entry under the
    // pointer.
    void rightClickSelectsTheNodeUnderThePointer()
    {
        CatalogueTree tree;
        tree.resize(200, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        tree.expandItem(tree.topLevelItem(0));
        QVERIFY(!tree.selectedNode());
        QTreeWidgetItem* entry = tree.topLevelItem(0)->child(2);
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(entry).center());
        QCOMPARE(tree.selectedNode(), entry);
    }

    // The "double-click empty" row clicks 5 pixels above the viewport's bottom. With only category
    // 4 (6 entries) expanded, the 13 rows end well above that point in a 400-pixel tree.
    void doubleClickAndEnterEachRequestOneOpening_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("double-click on an entry") << "double-click";
        QTest::newRow("double-click below the last node") << "double-click empty";
        QTest::newRow("enter") << "enter";
    }
    void doubleClickAndEnterEachRequestOneOpening()
    {
        QFETCH(QString, gesture);
        CatalogueTree tree;
        tree.resize(200, 400);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QSignalSpy opened(&tree, &CatalogueTree::openRequested);
        QTreeWidgetItem* category = tree.topLevelItem(4);
        tree.expandItem(category);
        const QPoint entryPoint = tree.visualItemRect(category->child(1)).center();
        // The single left click selects the entry first. Enter and the double-click below the
        // nodes act on that selection. A count of exactly 1 shows that a double-click does not
        // also open on its first click, and that clicking empty space keeps the selection.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, entryPoint);
        if (gesture == "enter") {
            QTest::keyClick(&tree, Qt::Key_Return);
        } else {
            const QPoint point
                = gesture == "double-click" ? entryPoint : QPoint(20, tree.viewport()->height() - 5);
            QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, point);
        }
        QCOMPARE(opened.count(), 1);
        QCOMPARE(tree.selectedNode(), category->child(1));
    }

    // A search's list stands alone at the top, marked where only the code matched; the whole
    // catalogue comes back as it was, with the entry opened from the list selected in its place.
    void listedThenGivenBack_data()
    {
        // openOne says whether Return is pressed on the code match before showAll; selected is the
        // caption expected to be selected afterwards; expanded is each category's expanded state.
        // Only category 0 is expanded beforehand, and opening the calculator also leaves category
        // 6 expanded.
        QTest::addColumn<bool>("openOne");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QList<bool>>("expanded");
        const QList<bool> before { true, false, false, false, false, false, false };
        QList<bool> withSix = before;
        withSix[6] = true;
        QTest::newRow("nothing opened") << false << "礼花背景" << before;
        QTest::newRow("the code match opened") << true << "计算器(一)" << withSix;
    }
    void listedThenGivenBack()
    {
        QFETCH(bool, openOne);
        QFETCH(QString, selected);
        QFETCH(QList<bool>, expanded);
        CatalogueTree tree;
        // Returns the entry with this caption and its index within the category, or {nullptr, -1}
        // if there is none.
        const auto entryOf = [&tree](int category, const QString& name) {
            QTreeWidgetItem* node = tree.topLevelItem(category);
            for (int i = 0; i < node->childCount(); ++i) {
                if (node->child(i)->text(0) == name)
                    return std::pair { node->child(i), i };
            }
            return std::pair<QTreeWidgetItem*, int> { nullptr, -1 };
        };
        const auto [follower, followerIndex] = entryOf(3, QStringLiteral("鼠标跟踪器"));
        const auto [calculator, calculatorIndex] = entryOf(6, QStringLiteral("计算器(一)"));
        // The tooltip is saved before the search so that showAll can be checked to restore it
        // exactly.
        const QString hint = calculator->toolTip(0);
        tree.expandItem(tree.topLevelItem(0));
        tree.setCurrentItem(entryOf(0, QStringLiteral("礼花背景")).first);

        // Each match gives a category, an index within it and a kind. Only the Code match is
        // expected to gain an icon and a tooltip that quotes the text.
        const QList<EntryMatch> list { { 3, followerIndex, MatchKind::NameStart },
            { 6, calculatorIndex, MatchKind::Code } };
        tree.showOnly(list, QStringLiteral("鼠标跟踪"), false);
        QVERIFY(tree.isShowingOnly());
        // visibleEntries follows the list's order, and the first listed entry becomes the selected
        // node.
        QCOMPARE(tree.visibleEntries(), (QList<QTreeWidgetItem*> { follower, calculator }));
        QCOMPARE(tree.selectedNode(), follower);
        QVERIFY(follower->icon(0).isNull());
        QVERIFY(!calculator->icon(0).isNull());
        QVERIFY2(calculator->toolTip(0).contains(QStringLiteral("代码中含有“鼠标跟踪”")),
            qPrintable(calculator->toolTip(0)));
        QCOMPARE(tree.matchOf(calculator), std::optional(MatchKind::Code));
        // The same list again, as the code search reports: the selection stays.
        tree.setCurrentItem(calculator);
        // Showing the same list again with true keeps the current item (the calculator) rather
        // than selecting the first entry again.
        tree.showOnly(list, QStringLiteral("鼠标跟踪"), true);
        QCOMPARE(tree.selectedNode(), calculator);
        if (openOne)
            QTest::keyClick(&tree, Qt::Key_Return);

        // After showAll every category is visible again and all 102 entries are back. The
        // calculator returns to its original parent and index, with its tooltip restored and its
        // icon and match cleared.
        tree.showAll();
        QVERIFY(!tree.isShowingOnly());
        QList<bool> open;
        int entries = 0;
        for (int i = 0; i < tree.topLevelItemCount(); ++i) {
            open << tree.topLevelItem(i)->isExpanded();
            QVERIFY(!tree.topLevelItem(i)->isHidden());
            entries += tree.topLevelItem(i)->childCount();
        }
        QCOMPARE(open, expanded);
        QCOMPARE(entries, 102);
        QCOMPARE(tree.selectedNode()->text(0), selected);
        QCOMPARE(calculator->parent(), tree.topLevelItem(6));
        QCOMPARE(tree.topLevelItem(6)->indexOfChild(calculator), calculatorIndex);
        QCOMPARE(calculator->toolTip(0), hint);
        QVERIFY(calculator->icon(0).isNull());
        QCOMPARE(tree.matchOf(calculator), std::nullopt);
    }
};

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
