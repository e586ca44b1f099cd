#pragma once

#include <QPixmap>
#include <QWidget>

class QAbstractButton;

namespace zarnivo {

// The program's own window frame: a title bar drawn from the skin's pictures, with the
// window-menu, minimize, maximize/restore and close buttons, a 1 px black border and the
// skin's body colour. It goes inside a frameless top-level window and fills it. Dragging the
// title moves the window; double-clicking it switches between maximized and normal size.
// Close asks the window to close, so that the window's own close handling decides.
class SkinFrame : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
    Q_PROPERTY(QString skinStyle READ skinStyle WRITE setSkinStyle)

public:
    static constexpr int TitleHeight = 23;

    explicit SkinFrame(QWidget* parent = nullptr);

    QString caption() const { return m_caption; }
    void setCaption(const QString& caption);

    // "DeepBlue" (the default), "Protein" or "WinXP".
    QString skinStyle() const { return m_style; }
    void setSkinStyle(const QString& style);

    void setCaptionFont(const QFont& font);

    QAbstractButton* titleButton(const QString& role) const;
    // Which title-bar buttons show: "menu", "min", "max", "close" (all by default).
    void setTitleButtons(const QStringList& roles);
    // Lets the user resize the window by dragging its edges and corners, as with a window
    // manager's frame; the window's minimum size still holds. Off by default.
    void setResizable(bool resizable);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The window's edges at a point of the screen, near enough to grip.
    Qt::Edges edgesAt(const QPoint& global) const;
    void showEdgeCursor(Qt::Edges edges);
    void toggleMaximized();
    void updateButtons();
    void placeButtons();
    QString ownPicture(const QString& name) const;
    QString picture(const QString& name) const;

    QString m_caption;
    QString m_style = QStringLiteral("DeepBlue");
    QFont m_captionFont;
    QAbstractButton* m_menuButton;
    QAbstractButton* m_minimizeButton;
    QAbstractButton* m_maximizeButton;
    QAbstractButton* m_closeButton;
    QPixmap m_titleCache;
    bool m_resizable = false;
    bool m_edgeCursorShown = false;
    // Resizing by hand, where the window system cannot do it: the edges held and where from.
    Qt::Edges m_resizing;
    QPoint m_resizeFrom;
    QRect m_resizeStart;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace zarnivo
