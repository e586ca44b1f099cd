#pragma once

#include "catalogue/CatalogueSearch.h"

#include <QHash>
#include <QIcon>
#include <QTreeWidget>
#include <optional>
#include <vector>

namespace zarnivo {

// The catalogue as a tree: the categories at the top level, their entries as children. Every
// node carries the two numbers that find its snippet: its kind (EntryNode or CategoryNode) and
// its category number, which names the data subfolder.
class CatalogueTree : public QTreeWidget {
    Q_OBJECT

public:
    // Node kinds as the catalogue has always numbered them.
    static constexpr int EntryNode = 0;
    static constexpr int CategoryNode = -1;

    enum Role {
        NodeKindRole = Qt::UserRole + 1,
        CategoryRole,
    };

    explicit CatalogueTree(QWidget* parent = nullptr);

    // The selected node, or null when nothing is selected.
    QTreeWidgetItem* selectedNode() const;

    // The hint for a point in the viewport: the tree's own hint, under the node's full name
    // when the tree is too narrow to show that name whole.
    QString hintAt(const QPoint& point) const;
    // Whether the tree cuts the node's name short ("…") at its present width.
    bool isCutShort(const QTreeWidgetItem* node) const;

    // Lists only these entries, in this order, at the top level above the categories, which
    // hide; an entry found only in its code is marked, and its hint says that its code holds
    // `text`. The selection stays on its entry when `keepSelection` and that entry is still
    // listed, else goes to the first. The tree's look before the first list is kept for showAll().
    void showOnly(const QList<EntryMatch>& entries, const QString& text, bool keepSelection);
    // The whole catalogue again, its categories open or closed as before the list, with the
    // selection from then, or the entry opened from the list since, shown in its category. A
    // selection is never left hidden in a closed category, where a later command would still act
    // on it.
    void showAll();
    bool isShowingOnly() const { return m_showingOnly; }
    // How the entry shown by the node was listed by showOnly(), while the list stands.
    std::optional<MatchKind> matchOf(const QTreeWidgetItem* node) const;
    // The selected entry, while only some are shown, becomes the one showAll() selects.
    void noteOpened();
    // The entries a user sees, top to bottom: those listed, or those of the open categories.
    QList<QTreeWidgetItem*> visibleEntries() const;

    static int nodeKind(const QTreeWidgetItem* node);
    static int categoryOf(const QTreeWidgetItem* node);
    static bool isEntry(const QTreeWidgetItem* node) { return nodeKind(node) == EntryNode; }

signals:
    // A double-click anywhere in the tree, on a node or on empty space, or Enter pressed.
    void openRequested();

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool isBelowNodes(const QPoint& point) const;
    // Puts every entry the list took out back into its category, as it was.
    void returnEntries();

    // Where each entry node lives, and its own hint; while listed, entries stand at the top level.
    struct Home {
        QTreeWidgetItem* category;
        int index;
        QString hint;
    };
    QHash<QTreeWidgetItem*, Home> m_homes;
    bool m_showingOnly = false;
    QList<EntryMatch> m_listed;
    std::vector<bool> m_savedExpanded;
    QTreeWidgetItem* m_savedSelection = nullptr;
    QTreeWidgetItem* m_opened = nullptr;
    QIcon m_codeMark;
};

} // namespace zarnivo
