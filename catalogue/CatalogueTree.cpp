#include "catalogue/CatalogueTree.h"

#include "catalogue/Catalogue.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace zarnivo {
namespace {

// The mark of an entry found only in its code: "</>" in a small box.
QIcon codeMarkIcon(const QFont& font)
{
    QIcon icon;
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap picture(QSize(22, 16) * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0x1F, 0x5F, 0xA8));
        painter.drawRoundedRect(QRectF(0.5, 1.5, 21, 13), 2, 2);
        QFont small = font;
        small.setPixelSize(10);
        small.setBold(true);
        painter.setFont(small);
        painter.drawText(QRectF(0, 1, 22, 14), Qt::AlignCenter, QStringLiteral("</>"));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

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
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = topLevelItem(i);
        for (int j = 0; j < category->childCount(); ++j)
            m_homes.insert(category->child(j), { category, j, category->child(j)->toolTip(0) });
    }
    connect(this, &CatalogueTree::openRequested, this, &CatalogueTree::noteOpened);
    // New items start collapsed; laying the tree out now would only measure it in a font that
    // the style sheet is about to replace.
}

QTreeWidgetItem* CatalogueTree::selectedNode() const
{
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

std::optional<MatchKind> CatalogueTree::matchOf(const QTreeWidgetItem* node) const
{
    const auto home = m_homes.constFind(const_cast<QTreeWidgetItem*>(node));
    if (!m_showingOnly || home == m_homes.cend())
        return std::nullopt;
    const int category = categoryOf(node);
    for (const EntryMatch& match : m_listed) {
        if (match.category == category && match.index == home->index)
            return match.kind;
    }
    return std::nullopt;
}

void CatalogueTree::noteOpened()
{
    QTreeWidgetItem* node = selectedNode();
    if (m_showingOnly && node && isEntry(node) && !node->isHidden())
        m_opened = node;
}

void CatalogueTree::returnEntries()
{
    // Taken out first, then put back in their places from the first: each then finds the
    // entries before it already there.
    QList<QTreeWidgetItem*> taken;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) {
        if (m_homes.contains(topLevelItem(i)))
            taken.append(takeTopLevelItem(i));
    }
    std::sort(taken.begin(), taken.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return m_homes.value(a).index < m_homes.value(b).index;
    });
    for (QTreeWidgetItem* entry : std::as_const(taken)) {
        const Home home = m_homes.value(entry);
        home.category->insertChild(home.index, entry);
    }
}

void CatalogueTree::showOnly(const QList<EntryMatch>& entries, const QString& text, bool keepSelection)
{
    if (!m_showingOnly) {
        m_showingOnly = true;
        m_opened = nullptr;
        m_savedExpanded.clear();
        for (int i = 0; i < topLevelItemCount(); ++i)
            m_savedExpanded.push_back(topLevelItem(i)->isExpanded());
        m_savedSelection = selectedNode();
    }
    if (m_codeMark.isNull())
        m_codeMark = codeMarkIcon(font());
    m_listed = entries;
    setUpdatesEnabled(false);
    QTreeWidgetItem* selected = selectedNode();
    returnEntries();
    QList<QTreeWidgetItem*> found;
    for (const EntryMatch& match : entries) {
        for (int i = 0; i < topLevelItemCount(); ++i) {
            QTreeWidgetItem* category = topLevelItem(i);
            if (categoryOf(category) != match.category || match.index >= category->childCount())
                continue;
            QTreeWidgetItem* entry = category->child(match.index);
            // Out of its category, the entry's hint names it.
            QStringList hint { category->text(0) };
            if (!m_homes.value(entry).hint.isEmpty())
                hint << m_homes.value(entry).hint;
            if (match.kind == MatchKind::Code)
                hint << QStringLiteral("名称中没有，代码中含有“%1”").arg(text);
            entry->setIcon(0, match.kind == MatchKind::Code ? m_codeMark : QIcon());
            entry->setToolTip(0, hint.join(QStringLiteral(" · ")));
            found.append(entry);
            break;
        }
    }
    for (int i = 0; i < topLevelItemCount(); ++i)
        topLevelItem(i)->setHidden(true);
    for (QTreeWidgetItem* entry : std::as_const(found)) {
        m_homes.value(entry).category->removeChild(entry);
        entry->setHidden(false);
        addTopLevelItem(entry);
    }
    const bool keep = keepSelection && selected && found.contains(selected);
    QTreeWidgetItem* current = keep ? selected : found.value(0);
    clearSelection();
    setCurrentItem(current);
    if (!current)
        clearSelection();
    setUpdatesEnabled(true);
    if (current)
        scrollToItem(current);
}

void CatalogueTree::showAll()
{
    if (!m_showingOnly)
        return;
    m_showingOnly = false;
    m_listed.clear();
    setUpdatesEnabled(false);
    returnEntries();
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = topLevelItem(i);
        category->setHidden(false);
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem* entry = category->child(j);
            entry->setHidden(false);
            entry->setToolTip(0, m_homes.value(entry).hint);
            entry->setIcon(0, QIcon());
        }
    }
    for (int i = 0; i < topLevelItemCount() && size_t(i) < m_savedExpanded.size(); ++i)
        topLevelItem(i)->setExpanded(m_savedExpanded[size_t(i)]);
    QTreeWidgetItem* selection = m_opened ? m_opened : m_savedSelection;
    if (m_opened && m_opened->parent())
        m_opened->parent()->setExpanded(true);
    if (selection && selection->parent() && !selection->parent()->isExpanded())
        selection = nullptr;
    clearSelection();
    setCurrentItem(selection);
    if (!selection)
        clearSelection();
    setUpdatesEnabled(true);
    if (selection)
        scrollToItem(selection);
    m_savedSelection = nullptr;
    m_opened = nullptr;
}

QList<QTreeWidgetItem*> CatalogueTree::visibleEntries() const
{
    QList<QTreeWidgetItem*> entries;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = topLevelItem(i);
        if (node->isHidden())
            continue;
        if (isEntry(node)) {
            entries.append(node);
            continue;
        }
        if (!node->isExpanded())
            continue;
        for (int j = 0; j < node->childCount(); ++j) {
            if (!node->child(j)->isHidden())
                entries.append(node->child(j));
        }
    }
    return entries;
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
