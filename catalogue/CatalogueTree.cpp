#include "catalogue/CatalogueTree.h"

#include "catalogue/Catalogue.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>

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
            entryNode->setToolTip(0, entryNote(category.number, entry));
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

bool CatalogueTree::isBelowNodes(const QPoint& point) const
{
    // The right end of the column always belongs to the row at that height, whereas the
    // indentation and the expand arrow left of a node are "no item" to itemAt().
    const int rowEnd = header()->sectionViewportPosition(0) + header()->sectionSize(0) - 1;
    return !itemAt(QPoint(rowEnd, point.y()));
}

QString CatalogueTree::hintAt(const QPoint& point) const
{
    // A name cut short by the narrow tree is given in full above the hint.
    // The node's own hint (what sets it apart, how the search found it) comes before the tree's.
    const QTreeWidgetItem* node = itemAt(point);
    QStringList lines;
    if (node && isCutShort(node))
        lines << node->text(0);
    if (node && !node->toolTip(0).isEmpty())
        lines << node->toolTip(0);
    if (!toolTip().isEmpty())
        lines << toolTip();
    return lines.join(QLatin1Char('\n'));
}

bool CatalogueTree::isCutShort(const QTreeWidgetItem* node) const
{
    const QModelIndex index = indexFromItem(node);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    option.text = node->text(0);
    option.features |= QStyleOptionViewItem::HasDisplay;
    if (!node->icon(0).isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.icon = node->icon(0);
    }
    // The same room and margins the style gives the text when it draws the node.
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return option.fontMetrics.horizontalAdvance(option.text) > textRect.width() - 2 * margin;
}

bool CatalogueTree::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), hintAt(help->pos()), viewport());
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}

void CatalogueTree::mousePressEvent(QMouseEvent* event)
{
    // A press on the empty space below the last node keeps the selection (the view's own
    // handling clears it), so a double-click there opens the selected entry again.
    if (isBelowNodes(event->position().toPoint())) {
        event->accept();
        return;
    }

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
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter opens an entry, and opens or closes a category, as a double-click does.
        if (QTreeWidgetItem* node = selectedNode(); node && !isEntry(node))
            node->setExpanded(!node->isExpanded());
        emit openRequested();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace zarnivo
