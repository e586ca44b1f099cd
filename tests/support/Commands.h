#pragma once

#include <QTreeWidgetItem>
#include <source_location>

class QWidget;
class QTreeWidget;

namespace zarnivo::test {

// Triggers a window's command the way the user does, through its named action; fails the test,
// at the caller's line, when there is no such action or it is disabled (a user could not
// trigger it, and QAction would silently do nothing).
void triggerAction(
    QWidget* window, const char* actionName, std::source_location caller = std::source_location::current());

// The entry of a category in the catalogue tree, or null.
QTreeWidgetItem* catalogueEntry(QTreeWidget* tree, int category, const QString& name);

// Where the mouse hits a node, in the tree's viewport: its category unfolded and the node
// scrolled into view, on its text near the left end, since a long name's row reaches past the
// viewport's right edge.
QPoint nodePoint(QTreeWidget* tree, QTreeWidgetItem* node);

// A click, then a double-click, on a node, as a mouse does it.
void doubleClickNode(QTreeWidget* tree, QTreeWidgetItem* node);

} // namespace zarnivo::test
