/*
 * Draws the DeepBlue skin as a proxy over Fusion. Tool buttons are flat until hovered or pressed,
 * scroll bars have blue gradient buttons and handle, and marked frames get a focus ring.
 * applyToWindow sets the window's palette and fonts and those of tooltips. applyToControls shapes
 * the toolbar panel and the two paper frames, and the property it sets on the paper frames makes
 * drawControl take over painting them.
 */
#include "skin/DeepBlueStyle.h"

#include "skin/Skin.h"
#include "skin/SvgPictures.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegion>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>

namespace zarnivo {
namespace {

// The skin's colours, shared by painting and by the palettes set below.
const QColor SkinBlue(0x1C, 0x3F, 0x8C);
const QColor PanelGrey(0xDB, 0xDB, 0xDB);
const QColor BodyGrey(0xE8, 0xE8, 0xE8);
const QColor Light(0xFF, 0xFF, 0xFF);
const QColor Shadow(0x7A, 0x7A, 0x7A);

// Set on the framed controls that show the focus in their border: the width of their black
// border when they do not have it.
constexpr char PaperBorderProperty[] = "deepBluePaperBorder";
// Width of the ring drawControl paints; applyToControls makes each paper frame at least this wide
// so the ring fits.
constexpr int FocusBorder = 2;

// A 1 px bevel: light at the top and left, dark at the bottom and right, or the other way.
void drawBevel(QPainter* painter, const QRect& rect, bool sunken)
{
    const QColor topLeft = sunken ? Shadow : Light;
    const QColor bottomRight = sunken ? Light : Shadow;
    painter->setPen(topLeft);
    painter->drawLine(rect.topLeft(), rect.topRight());
    painter->drawLine(rect.topLeft(), rect.bottomLeft());
    painter->setPen(bottomRight);
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->drawLine(rect.topRight(), rect.bottomRight());
}

void fillBlue(QPainter* painter, const QRectF& rect, bool horizontal)
{
    // With horizontal true the gradient runs top to bottom, otherwise left to right. The scroll
    // bar passes !horizontal, so a horizontal bar is shaded left to right.
    QLinearGradient gradient(rect.topLeft(), horizontal ? rect.bottomLeft() : rect.topRight());
    gradient.setColorAt(0, QColor(0x7F, 0x9C, 0xD0));
    gradient.setColorAt(1, QColor(0x3A, 0x5F, 0xA8));
    painter->setPen(SkinBlue);
    painter->setBrush(gradient);
    // The half-pixel inset puts the 1 px pen on whole pixels inside the rect.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
}

} // namespace

// Fusion is the base style, so everything not overridden here is drawn by it.
DeepBlueStyle::DeepBlueStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

void DeepBlueStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // For tool buttons, nothing is drawn at rest, so only the icon shows. Pressed or checked gives
    // a darker fill with a sunken bevel; hovering over an enabled button gives a lighter fill with
    // a raised bevel.
    if (element == PE_PanelButtonTool && qobject_cast<const QToolButton*>(widget)) {
        const bool sunken = option->state & (State_Sunken | State_On);
        if (sunken || (option->state & State_MouseOver && option->state & State_Enabled)) {
            painter->save();
            painter->fillRect(option->rect, sunken ? QColor(0xCF, 0xCF, 0xCF) : QColor(0xE6, 0xE6, 0xE6));
            drawBevel(painter, option->rect.adjusted(0, 0, -1, -1), sunken);
            painter->restore();
        }
        return;
    }
    // Tool buttons show focus as a dotted dark rectangle instead of Fusion's mark.
    if (element == PE_FrameFocusRect && qobject_cast<const QToolButton*>(widget)) {
        painter->save();
        painter->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DotLine));
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void DeepBlueStyle::drawControl(
    ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // Widgets without the property read 0 and fall through to Fusion.
    const int border = widget ? widget->property(PaperBorderProperty).toInt() : 0;
    if (element != CE_ShapedFrame || border <= 0) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The frame is FocusBorder wide: the black border, the paper inside it, or the focus mark.
    const bool focused = option->state & State_HasFocus;
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(focused ? SkinBlue : option->palette.color(QPalette::Base));
    const QRect outer = option->rect;
    // The ring is the outer FocusBorder pixels. With focus it is filled blue; without focus it is
    // filled with the paper colour, then its outer border pixels are painted black. So the code
    // view (border 1) shows one black pixel and one white, and the catalogue (border 2) shows two
    // black.
    QRegion ring(outer);
    ring -= outer.adjusted(FocusBorder, FocusBorder, -FocusBorder, -FocusBorder);
    painter->setClipRegion(ring);
    painter->drawRect(outer);
    if (!focused) {
        painter->setBrush(option->palette.color(QPalette::WindowText));
        QRegion black(outer);
        black -= outer.adjusted(border, border, -border, -border);
        painter->setClipRegion(black);
        painter->drawRect(outer);
    }
    painter->restore();
}

void DeepBlueStyle::drawComplexControl(
    ComplexControl control, const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const
{
    // qstyleoption_cast gives null when the option is not a slider option, and Fusion then draws
    // the control.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const bool horizontal = bar->orientation == Qt::Horizontal;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillRect(option->rect, QColor(0xE4, 0xE8, 0xF0));
    // Both arrow buttons become blue gradient boxes with a white dot of radius 3 in place of an
    // arrow.
    for (const SubControl part : { SC_ScrollBarSubLine, SC_ScrollBarAddLine }) {
        const QRect button = subControlRect(control, option, part, widget);
        fillBlue(painter, button, !horizontal);
        painter->setPen(Qt::NoPen);
        painter->setBrush(Qt::white);
        painter->drawEllipse(QRectF(button).center(), 3, 3);
    }
    // No handle is drawn when the range is empty, as when the content fits.
    if (bar->maximum > bar->minimum) {
        const QRect handle = subControlRect(control, option, SC_ScrollBarSlider, widget);
        fillBlue(painter, handle, !horizontal);
    }
    painter->restore();
}

int DeepBlueStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // Bars are 16 px thick, and the handle is at least 20 px long.
    if (metric == PM_ScrollBarExtent)
        return 16;
    if (metric == PM_ScrollBarSliderMin)
        return 20;
    // Flat picture buttons give their whole face to the picture; the bevel shown under the
    // pointer lies over the picture's own margin.
    if (metric == PM_DefaultFrameWidth && qobject_cast<const QToolButton*>(widget))
        return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int DeepBlueStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    // Returning 0 keeps scroll bars always shown rather than overlaid and fading.
    if (hint == SH_ScrollBar_Transient)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon DeepBlueStyle::standardIcon(
    StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_LineEditClearButton)
        return svgIcon(QStringLiteral(":/app/clear-text.svg"));
    return QProxyStyle::standardIcon(icon, option, widget);
}

// Changes only this window's palette and font and the application-wide tooltip palette and font.
void DeepBlueStyle::applyToWindow(QWidget* window)
{
    QPalette body = window->palette();
    body.setColor(QPalette::Window, BodyGrey);
    body.setColor(QPalette::Highlight, SkinBlue);
    body.setColor(QPalette::HighlightedText, Qt::white);
    body.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    body.setColor(QPalette::ToolTipText, Qt::black);
    window->setPalette(body);
    window->setFont(skinFont(QStringLiteral("MS Sans Serif"), 11));
    QToolTip::setPalette(body);
    QToolTip::setFont(skinFont(QStringLiteral("MS Sans Serif"), 12));
}

void DeepBlueStyle::applyToControls(const Controls& controls)
{
    // The toolbar's grooved border: a sunken line with a raised one inside it.
    QFrame* panel = controls.toolbarPanel;
    panel->setFrameStyle(QFrame::Box | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setMidLineWidth(0);
    QPalette grey = panel->palette();
    grey.setColor(QPalette::Window, PanelGrey);
    grey.setColor(QPalette::Light, Light);
    grey.setColor(QPalette::Dark, QColor(0xA0, 0xA0, 0xA0));
    panel->setPalette(grey);
    // Without autoFillBackground, the panel's grey Window colour would not be painted behind it.
    panel->setAutoFillBackground(true);
    controls.codeLabel->setFont(skinFont(QStringLiteral("MS Sans Serif"), 13));

    // The catalogue and the code window: black borders, white paper, 宋体.
    const auto paper = [](QFrame* frame, int border, const QColor& text, int pixels) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        // Room for the focus mark; the style draws the black border within it.
        frame->setLineWidth(std::max(border, FocusBorder));
        // Read back by drawControl, where a value above 0 makes it paint this frame's border and
        // focus ring.
        frame->setProperty(PaperBorderProperty, border);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, text);
        frame->setPalette(palette);
        frame->setFont(skinFont(QStringLiteral("宋体"), pixels));
    };
    // The catalogue gets a 2 px border, black text and 12 px type; the code view gets a 1 px
    // border, blue text and 13 px type.
    paper(controls.catalogue, 2, Qt::black, 12);
    paper(controls.codeView, 1, Qt::blue, 13);
}

} // namespace zarnivo
