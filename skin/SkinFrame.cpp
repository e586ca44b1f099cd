#include "SkinFrame.h"

#include "SvgPictures.h"

#include <QEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QHash>
#include <QSvgRenderer>
#include <memory>
#include <QToolButton>
#include <QWindow>

namespace zarnivo {
namespace {

    constexpr int ButtonSize = 16;
    constexpr int ButtonTop = 2;
    constexpr int MenuBarHeight = 22;

    void paintPicture(QPainter& painter, const QString& path, const QRectF& target)
    {
        if (QSvgRenderer* picture = svgPicture(path))
            picture->render(&painter, target);
    }

    qreal pictureWidth(const QString& path)
    {
        const QSvgRenderer* picture = svgPicture(path);
        return picture ? picture->defaultSize().width() : 0;
    }

} // namespace

SkinFrame::SkinFrame(QWidget* parent)
    : QWidget(parent)
    , m_menuButton(new QToolButton(this))
    , m_minimizeButton(new QToolButton(this))
    , m_maximizeButton(new QToolButton(this))
    , m_closeButton(new QToolButton(this))
{
    setAttribute(Qt::WA_StyledBackground, false);
    m_captionFont.setBold(true);
    m_captionFont.setPixelSize(14);

    const struct {
        QToolButton* button;
        const char* role;
        const char* tip;
    } buttons[] = {
        { m_menuButton, "menu", "" },
        { m_minimizeButton, "min", "最小化" },
        { m_maximizeButton, "max", "最大化" },
        { m_closeButton, "close", "关闭" },
    };
    for (const auto& b : buttons) {
        b.button->setObjectName(QStringLiteral("title-%1").arg(QLatin1String(b.role)));
        b.button->setProperty("role", QString::fromLatin1(b.role));
        b.button->setFocusPolicy(Qt::NoFocus);
        b.button->setAutoRaise(true);
        b.button->setFixedSize(ButtonSize, ButtonSize);
        b.button->setIconSize(QSize(ButtonSize, ButtonSize));
        b.button->setToolTip(QString::fromUtf8(b.tip));
        b.button->installEventFilter(this);
        b.button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    }
    // The window-menu button has no menu: it is there for the look only.
    connect(m_minimizeButton, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximizeButton, &QToolButton::clicked, this, &SkinFrame::toggleMaximized);
    connect(m_closeButton, &QToolButton::clicked, this, [this] { window()->close(); });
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
    m_titleCache = QPixmap();
    updateButtons();
    update();
}

void SkinFrame::setCaptionFont(const QFont& font)
{
    m_captionFont = font;
    update();
}

QToolButton* SkinFrame::titleButton(const QString& role) const
{
    for (QToolButton* button : { m_menuButton, m_minimizeButton, m_maximizeButton, m_closeButton }) {
        if (button->property("role").toString() == role)
            return button;
    }
    return nullptr;
}

QString SkinFrame::ownPicture(const QString& name) const
{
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
    for (QToolButton* button : { m_menuButton, m_minimizeButton, m_maximizeButton, m_closeButton })
        button->setVisible(roles.contains(button->property("role").toString()));
    placeButtons();
}

void SkinFrame::updateButtons()
{
    const bool maximized = window()->isMaximized();
    for (QToolButton* button : { m_menuButton, m_minimizeButton, m_maximizeButton, m_closeButton }) {
        QString role = button->property("role").toString();
        if (button == m_maximizeButton && maximized)
            role = QStringLiteral("restore");
        const QString state = button->isDown() ? QStringLiteral("pressed")
            : button->underMouse()             ? QStringLiteral("hover")
                                               : QStringLiteral("normal");
        button->setIcon(svgIcon(picture(QStringLiteral("btn-%1-%2").arg(role, state))));
    }
    m_maximizeButton->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void SkinFrame::placeButtons()
{
    int x = width() - 4 - ButtonSize;
    for (QToolButton* button : { m_closeButton, m_maximizeButton, m_minimizeButton }) {
        button->move(x, ButtonTop);
        x -= ButtonSize + 2;
    }
    m_menuButton->move(4, ButtonTop);
}

bool SkinFrame::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // Update after the button has taken the event, so the picture shows its new state.
        QMetaObject::invokeMethod(this, &SkinFrame::updateButtons, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SkinFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QString style = m_style.toLower();
    const QColor body = style == QLatin1String("protein") ? QColor(0xFB, 0xFB, 0xFB)
        : style == QLatin1String("winxp")                  ? QColor(0xEC, 0xE9, 0xD8)
                                                           : QColor(0xE8, 0xE8, 0xE8);
    painter.fillRect(rect(), body);

    // Title bar: the left and right pictures at their own widths, the middle one stretched.
    // Parsing the pictures costs more than drawing them, so the bar is drawn once per size.
    const qreal ratio = devicePixelRatioF();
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
        const QString left = ownPicture(QStringLiteral("title-left"));
        const QString right = ownPicture(QStringLiteral("title-right"));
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
    const int textRight = width() - 3 * (ButtonSize + 2) - 8;
    painter.drawText(QRect(textLeft, 0, textRight - textLeft, TitleHeight), Qt::AlignVCenter | Qt::AlignLeft, m_caption);

    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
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
    if (event->button() == Qt::LeftButton && event->position().y() < TitleHeight && !window()->isMaximized()) {
        // Let the window system move the window where it can; otherwise move it ourselves.
        if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
        m_dragging = true;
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
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void SkinFrame::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < TitleHeight && !m_maximizeButton->isHidden()) {
        toggleMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void SkinFrame::toggleMaximized()
{
    QWidget* top = window();
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
    updateButtons();
}

} // namespace zarnivo
