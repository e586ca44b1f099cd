/*
 * Drives the program's widgets as a user would. triggerAction fires a named QAction, and fails the
 * test through failFixture when the action is missing or disabled. catalogueEntry finds an entry
 * by its category and text. doubleClickNode relies on nodePoint to unfold and scroll the tree
 * before it clicks.
 */
#include "tests/support/Commands.h"

#include "tests/support/Files.h"

#include <QAction>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

namespace zarnivo::test {

void triggerAction(QWidget* window, const char* actionName, std::source_location caller)
{
    // findChild searches all descendants for the object name.
    auto* action = window->findChild<QAction*>(QLatin1String(actionName));
    if (!action) {
        // failFixture returns inside a test function after recording the failure, so the early
        // return keeps a null action from being used.
        failFixture(QStringLiteral("no action %1").arg(QLatin1String(actionName)), caller);
        return;
    }
    if (!action->isEnabled()) {
        failFixture(QStringLiteral("action %1 is disabled").arg(QLatin1String(actionName)), caller);
        return;
    }
    action->trigger();
}

QTreeWidgetItem* catalogueEntry(QTreeWidget* tree, int category, const QString& name)
{
    // An out-of-range category gives a null node, and the loop guard then returns null. Among
    // duplicate names, the first wins.
    QTreeWidgetItem* node = tree->topLevelItem(category);
    for (int i = 0; node && i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == name)
            return node->child(i);
    }
    return nullptr;
}

QPoint nodePoint(QTreeWidget* tree, QTreeWidgetItem* node)
{
    if (node->parent())
        tree->expandItem(node->parent());
    tree->scrollToItem(node);
    const QRect rect = tree->visualItemRect(node);
    const int width = tree->viewport()->width();
    // The point is 12 px in from the row's left, clamped within 2 px of the viewport's edges. A
    // row scrolled to start at -30 gives -18, clamped to 2.
    return { std::clamp(rect.left() + 12, 2, width - 2), rect.center().y() };
}

void doubleClickNode(QTreeWidget* tree, QTreeWidgetItem* node)
{
    const QPoint point = nodePoint(tree, node);
    // A plain click first, as a real mouse sends one before the double-click.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, point);
}

} // namespace zarnivo::test
