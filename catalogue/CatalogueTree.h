#pragma once

#include <QTreeWidget>

namespace zarnivo {

// The catalogue as a tree: the categories at the top level, their entries as children. Every
// node carries the two numbers that find its snippet: ImageIndex (0 on an entry, -1 on a
// category) and StateIndex (the category number).
class CatalogueTree : public QTreeWidget {
    Q_OBJECT

public:
    enum Role {
        ImageIndexRole = Qt::UserRole + 1,
        StateIndexRole,
    };

    explicit CatalogueTree(QWidget* parent = nullptr);

    // The selected node, or null when nothing is selected.
    QTreeWidgetItem* selectedNode() const;

    static int imageIndex(const QTreeWidgetItem* node);
    static int stateIndex(const QTreeWidgetItem* node);
    static bool isEntry(const QTreeWidgetItem* node) { return imageIndex(node) == 0; }

signals:
    // A double-click anywhere in the tree, on a node or on empty space, or Enter pressed.
    void openRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zarnivo
