#pragma once

#include <QTreeWidget>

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
};

} // namespace zarnivo
