/*
 * Draws a frameless window's own chrome: a cached title bar made from the current skin's SVG
 * pictures over a blue gradient, a caption, four picture buttons, a menu-bar line for most skins,
 * and a black outline. Button pictures are looked up under the skin's name, with DeepBlue's as the
 * fallback. Dragging the title bar moves the window. After setResizable(true) installs the frame
 * as an application-wide event filter, dragging within 5 px of an edge resizes it, with a matching
 * cursor.
 */
#include "skin/SkinFrame.h"

#include "skin/SvgPictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <memory>

namespace zarnivo {
namespace {

// Title buttons are 16 px square, sit 2 px below the top and are spaced 2 px apart.
constexpr int ButtonSize = 16;
constexpr int ButtonTop = 2;
// Height of the menu-bar strip; its bottom line is drawn at TitleHeight + 22.
constexpr int MenuBarHeight = 22;

void paintPicture(QPainter& painter, const QString& path, const QRectF& target)
{
    // Nothing is drawn when svgPicture gives no renderer.
    if (QSvgRenderer* picture = svgPicture(path))
        picture->render(&painter, target);
}

qreal pictureWidth(const QString& path)
{
    const QSvgRenderer* picture = svgPicture(path);
    // A missing picture has zero width, so it takes no room in the title bar.
    return picture ? picture->defaultSize().width() : 0;
}

// A title-bar button: the skin's picture for its state (normal, under the pointer, pressed),
// drawn over the whole button, with no bevel of its own.
class TitleButton : public QAbstractButton {
public:
    // role names the pictures ("btn-<role>-<state>") and is stored as the property that
    // titleButton and setTitleButtons match on; picture maps a picture name to a resource path.
    TitleButton(const QString& role, std::function<QString(const QString&)> picture, QWidget* parent)
        : QAbstractButton(parent)
        , m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("title-") + role);
        setProperty("role", role);
        // NoFocus keeps a click from taking focus from the window's controls, and WA_Hover
        // repaints on enter and leave so the hover picture shows.
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setFixedSize(ButtonSize, ButtonSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QString role = property("role").toString();
        // The maximize button shows the restore pictures while the window is maximized.
        if (role == QLatin1String("max") && window()->isMaximized())
            role = QStringLiteral("restore");
        const QString state = isDown() ? QStringLiteral("pressed")
            : underMouse()             ? QStringLiteral("hover")
                                       : QStringLiteral("normal");
        QPainter painter(this);
        // For example, the close button under the pointer paints "btn-close-hover".
        svgIcon(m_picture(QStringLiteral("btn-%1-%2").arg(role, state))).paint(&painter, rect());
    }

private:
    std::function<QString(const QString&)> m_picture;
};

} // namespace

SkinFrame::SkinFrame(QWidget* parent)
    : QWidget(parent)
{
    // Buttons resolve pictures through this frame, so a later setSkinStyle changes them without
    // recreating the buttons.
    const auto picture = [this](const QString& name) { return this->picture(name); };
    m_menuButton = new TitleButton(QStringLiteral("menu"), picture, this);
    m_minimizeButton = new TitleButton(QStringLiteral("min"), picture, this);
    m_maximizeButton = new TitleButton(QStringLiteral("max"), picture, this);
    m_closeButton = new TitleButton(QStringLiteral("close"), picture, this);
    setAttribute(Qt::WA_StyledBackground, false);
    m_captionFont.setBold(true);
    m_captionFont.setPixelSize(14);

    m_minimizeButton->setToolTip(QStringLiteral("最小化"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    // The window-menu button has no menu: it is there for the look only.
    connect(m_minimizeButton, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximizeButton, &QAbstractButton::clicked, this, &SkinFrame::toggleMaximized);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
    updateButtons();
}

void SkinFrame::setCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void SkinFrame::setSkinStyle(const QString& style)
{
    m_style = style;
    // Clearing the cache makes the next paint rebuild the title bar from the new skin's pictures.
    m_titleCache = QPixmap();
    updateButtons();
    update();
}

void SkinFrame::setCaptionFont(const QFont& font)
{
    m_captionFont = font;
    update();
}

QAbstractButton* SkinFrame::titleButton(const QString& role) const
{
    for (QAbstractButton* button : { m_menuButton, m_minimizeButton, m_maximizeButton, m_closeButton }) {
        if (button->property("role").toString() == role)
            return button;
    }
    // Reached for a role no button has.
    return nullptr;
}

QString SkinFrame::ownPicture(const QString& name) const
{
    // The skin name is lower-cased to find its folder: "WinXP" looks in ":/skin/winxp/". The
    // result is empty when that skin lacks the picture.
    const QString path = QStringLiteral(":/skin/%1/%2.svg").arg(m_style.toLower(), name);
    return QFile::exists(path) ? path : QString();
}

QString SkinFrame::picture(const QString& name) const
{
    // A skin without a picture of its own borrows DeepBlue's.
    const QString own = ownPicture(name);
    return own.isEmpty() ? QStringLiteral(":/skin/deepblue/%1.svg").arg(name) : own;
}

void SkinFrame::setTitleButtons(const QStringList& roles)
{
    // Roles not listed are hidden; placeButtons still positions every button.
    for (QAbstractButton* button : { m_menuButton, m_minimizeButton, m_maximizeButton, m_closeButton })
        button->setVisible(roles.contains(button->property("role").toString()));
    placeButtons();
}

void SkinFrame::updateButtons()
{
    const bool maximized = window()->isMaximized();
    m_maximizeButton->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
    m_maximizeButton->update();
}

void SkinFrame::placeButtons()
{
    // Places buttons right to left from 4 px inside the right edge (close, maximize, minimize),
    // each 18 px further left; with width 400 they sit at 380, 362 and 344. The menu button goes
    // at the left.
    int x = width() - 4 - ButtonSize;
    for (QAbstractButton* button : { m_closeButton, m_maximizeButton, m_minimizeButton }) {
        button->move(x, ButtonTop);
        x -= ButtonSize + 2;
    }
    m_menuButton->move(4, ButtonTop);
}

void SkinFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString style = m_style.toLower();
    // Any skin name other than these two gets the default grey.
    const QColor body = style == QLatin1String("protein") ? QColor(0xFB, 0xFB, 0xFB)
        : style == QLatin1String("winxp")                 ? QColor(0xEC, 0xE9, 0xD8)
                                                          : QColor(0xE8, 0xE8, 0xE8);
    painter.fillRect(rect(), body);

    // Title bar: the left and right pictures at their own widths, the middle one stretched.
    // Parsing the pictures costs more than drawing them, so the bar is drawn once per size.
    const qreal ratio = devicePixelRatioF();
    // The cache is sized in device pixels, so at ratio 2 a 400 px wide frame keeps an 800 px wide
    // pixmap. It is rebuilt only when the width or ratio changes, or after setSkinStyle clears it.
    if (m_titleCache.size() != QSize(width(), TitleHeight) * ratio) {
        m_titleCache = QPixmap(QSize(width(), TitleHeight) * ratio);
        m_titleCache.setDevicePixelRatio(ratio);
        QPainter title(&m_titleCache);
        // Skins drawn without title pictures (WinXP) get a gradient of their blues.
        QLinearGradient gradient(0, 0, 0, TitleHeight);
        gradient.setColorAt(0, QColor(0x3D, 0x95, 0xFF));
        gradient.setColorAt(0.15, QColor(0x00, 0x58, 0xEE));
        gradient.setColorAt(0.85, QColor(0x00, 0x4C, 0xDA));
        gradient.setColorAt(1, QColor(0x00, 0x3D, 0xB8));
        title.fillRect(QRect(0, 0, width(), TitleHeight), gradient);
        // Only the skin's own pictures are used, not DeepBlue's fallback, so a skin without title
        // pictures keeps the gradient.
        const QString left = ownPicture(QStringLiteral("title-left"));
        const QString right = ownPicture(QStringLiteral("title-right"));
        // The left picture is capped at half the width. The middle part fills what the two ends
        // leave and is painted first, so the ends draw over it.
        const qreal leftWidth = std::min<qreal>(pictureWidth(left), width() / 2.0);
        const qreal rightWidth = pictureWidth(right);
        paintPicture(title, ownPicture(QStringLiteral("title-middle")),
            QRectF(leftWidth, 0, width() - leftWidth - rightWidth, TitleHeight));
        paintPicture(title, left, QRectF(0, 0, pictureWidth(left), TitleHeight));
        paintPicture(title, right, QRectF(width() - rightWidth, 0, rightWidth, TitleHeight));
    }
    painter.drawPixmap(0, 0, m_titleCache);

    // The window skins keep an empty menu-bar strip under the title; dialogs have none.
    if (style != QLatin1String("winxp")) {
        painter.setPen(body.darker(108));
        painter.drawLine(1, TitleHeight + MenuBarHeight, width() - 2, TitleHeight + MenuBarHeight);
    }

    painter.setFont(m_captionFont);
    painter.setPen(Qt::white);
    const int textLeft = 4 + ButtonSize + 6;
    // The caption runs from after the menu button to before the three right buttons: with width
    // 400, from 26 to 338.
    const int textRight = width() - 3 * (ButtonSize + 2) - 8;
    painter.drawText(
        QRect(textLeft, 0, textRight - textLeft, TitleHeight), Qt::AlignVCenter | Qt::AlignLeft, m_caption);

    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // The -1 keeps the 1 px outline on the last pixel row and column.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void SkinFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeButtons();
    updateButtons();
}

void SkinFrame::mousePressEvent(QMouseEvent* event)
{
    // Only a left press in the title band of a window that is not maximized starts a move.
    if (event->button() == Qt::LeftButton && event->position().y() < TitleHeight
        && !window()->isMaximized()) {
        // Let the window system move the window where it can; otherwise move it ourselves.
        if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
        m_dragging = true;
        // The pointer's offset from the frame's corner is kept, so the window follows the pointer
        // without jumping.
        m_dragOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void SkinFrame::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void SkinFrame::mouseReleaseEvent(QMouseEvent* event)
{
    // Any release ends a manual drag.
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void SkinFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only toggles when the maximize button is shown, so windows without it cannot be maximized
    // this way.
    if (event->button() == Qt::LeftButton && event->position().y() < TitleHeight
        && !m_maximizeButton->isHidden()) {
        toggleMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void SkinFrame::setResizable(bool resizable)
{
    // A repeated call with the same value does nothing, so the filter is never installed twice.
    if (resizable == m_resizable)
        return;
    m_resizable = resizable;
    // The edges are covered by the window's own controls: their mouse events are looked at on
    // the way to them.
    if (resizable)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

Qt::Edges SkinFrame::edgesAt(const QPoint& global) const
{
    const QWidget* top = window();
    if (top->isMaximized() || top->isFullScreen())
        return {};
    constexpr int Grip = 5;
    const QRect frame = top->frameGeometry();
    if (!frame.contains(global))
        return {};
    // Corners combine two edges: within 5 px of both the left and top edges gives LeftEdge |
    // TopEdge.
    Qt::Edges edges;
    if (global.x() < frame.left() + Grip)
        edges |= Qt::LeftEdge;
    if (global.x() > frame.right() - Grip)
        edges |= Qt::RightEdge;
    if (global.y() < frame.top() + Grip)
        edges |= Qt::TopEdge;
    if (global.y() > frame.bottom() - Grip)
        edges |= Qt::BottomEdge;
    return edges;
}

void SkinFrame::showEdgeCursor(Qt::Edges edges)
{
    // Override cursors stack, so the cursor is restored only if this frame set one, keeping pushes
    // and pops balanced. changeOverrideCursor below replaces the top entry instead of pushing
    // another.
    if (!edges) {
        if (m_edgeCursorShown)
            QGuiApplication::restoreOverrideCursor();
        m_edgeCursorShown = false;
        return;
    }
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    // The top-left and bottom-right corners use SizeFDiagCursor, the other two corners
    // SizeBDiagCursor.
    const Qt::CursorShape shape = horizontal && vertical
        ? (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)
                ? Qt::SizeFDiagCursor
                : Qt::SizeBDiagCursor)
        : horizontal ? Qt::SizeHorCursor
                     : Qt::SizeVerCursor;
    if (m_edgeCursorShown)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    m_edgeCursorShown = true;
}

bool SkinFrame::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Every other event type passes untouched.
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events for widgets in other windows pass untouched.
    if (!widget || widget->window() != window())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();
    QWidget* top = window();

    // While resizing, each move and the release are consumed, so the control under the pointer
    // never sees them.
    if (m_resizing) {
        if (type == QEvent::MouseButtonRelease) {
            m_resizing = {};
            return true;
        }
        if (type == QEvent::MouseMove) {
            QRect rect = m_resizeStart;
            const QPoint moved = global - m_resizeFrom;
            const QSize least = top->minimumSize();
            // Each dragged edge follows the pointer but stops where the window would fall below
            // its minimum size. With a minimum width of 300 and the right edge at 799, the left
            // edge stops at 799 − 300 + 1 = 500.
            if (m_resizing & Qt::LeftEdge)
                rect.setLeft(std::min(rect.left() + moved.x(), rect.right() - least.width() + 1));
            if (m_resizing & Qt::RightEdge)
                rect.setRight(std::max(rect.right() + moved.x(), rect.left() + least.width() - 1));
            if (m_resizing & Qt::TopEdge)
                rect.setTop(std::min(rect.top() + moved.y(), rect.bottom() - least.height() + 1));
            if (m_resizing & Qt::BottomEdge)
                rect.setBottom(std::max(rect.bottom() + moved.y(), rect.top() + least.height() - 1));
            // Each move is measured from the geometry and pointer saved at the press, so errors do
            // not accumulate.
            top->setGeometry(rect);
            return true;
        }
    }

    const Qt::Edges edges = edgesAt(global);
    // Hovering with no button down only updates the cursor, and the event still reaches its
    // widget.
    if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) {
        showEdgeCursor(edges);
        return false;
    }
    // A left press on an edge starts a resize and is consumed.
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && edges) {
        // Resized here, not by the window manager: it takes a frameless window that offers only
        // to minimize for one it must not resize.
        m_resizing = edges;
        m_resizeFrom = global;
        m_resizeStart = top->geometry();
        return true;
    }
    return false;
}

void SkinFrame::toggleMaximized()
{
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    // Refreshes the maximize button's tooltip and repaints it for the new state.
    updateButtons();
}

} // namespace zarnivo
