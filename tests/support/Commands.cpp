#include "tests/support/Commands.h"

#include <QAction>
#include <QTest>
#include <QTreeWidget>

namespace zarnivo::test {

void triggerAction(QWidget* window, const char* actionName)
{
    auto* action = window->findChild<QAction*>(QLatin1String(actionName));
    QVERIFY2(action, actionName);
    action->trigger();
}

QTreeWidgetItem* catalogueEntry(QTreeWidget* tree, int category, const QString& name)
{
    QTreeWidgetItem* node = tree->topLevelItem(category);
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == name)
            return node->child(i);
    }
    return nullptr;
}

void doubleClickNode(QTreeWidget* tree, QTreeWidgetItem* node)
{
    tree->scrollToItem(node);
    const QPoint point = tree->visualItemRect(node).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, point);
}

} // namespace zarnivo::test
