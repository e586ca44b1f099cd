#include "catalogue/CatalogueTree.h"

#include "catalogue/Catalogue.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace zarnivo {

CatalogueTree::CatalogueTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(20);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(true);

    for (const Category& category : catalogue()) {
        auto* categoryNode = new QTreeWidgetItem(this, { category.name });
        categoryNode->setData(0, NodeKindRole, CategoryNode);
        categoryNode->setData(0, CategoryRole, category.number);
        for (const QString& entry : category.entries) {
            auto* entryNode = new QTreeWidgetItem(categoryNode, { entry });
            entryNode->setData(0, NodeKindRole, EntryNode);
            entryNode->setData(0, CategoryRole, category.number);
        }
    }
    // New items start collapsed; laying the tree out now would only measure it in a font that
    // the style sheet is about to replace.
}

QTreeWidgetItem* CatalogueTree::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

int CatalogueTree::nodeKind(const QTreeWidgetItem* node)
{
    return node->data(0, NodeKindRole).toInt();
}

int CatalogueTree::categoryOf(const QTreeWidgetItem* node)
{
    return node->data(0, CategoryRole).toInt();
}

void CatalogueTree::mousePressEvent(QMouseEvent* event)
{
    // A right click selects the node under the pointer before the context menu opens, so the
    // menu's commands act on what the user pointed at.
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* node = itemAt(event->position().toPoint())) {
            setCurrentItem(node);
            event->accept();
            return;
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CatalogueTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit openRequested();
}

void CatalogueTree::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        emit openRequested();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace zarnivo
