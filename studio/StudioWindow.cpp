#include "studio/StudioWindow.h"

#include "core/WindowPlacement.h"
#include "skin/Skin.h"
#include "ui_StudioWindow.h"

#include <QLayout>
#include <QScreen>

namespace zarnivo {

namespace {

// Where the window stands from the main window's top-left corner, and where it stands on the
// screen when it has no main window.
constexpr QPoint OffsetFromMainWindow(256, 88);
constexpr QPoint PlaceWithoutMainWindow(381, 236);

// The text's size in the skin, and the smallest it may shrink to on a face that needs more room.
constexpr int TextPixelSize = 15;
constexpr int SmallestTextPixelSize = 9;

} // namespace

StudioWindow::StudioWindow(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::StudioWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(skinStyleSheet(QStringLiteral("protein")));
    ui->skinFrame->setCaptionFont(skinFont(QStringLiteral("Tahoma"), 11, true));
    fitText();
    placeBesideMainWindow();
}

StudioWindow::~StudioWindow() = default;

QString StudioWindow::text() const
{
    return ui->studioText->text();
}

int StudioWindow::textPixelSize() const
{
    return ui->studioText->font().pixelSize();
}

QSize StudioWindow::textRoom() const
{
    // The label gets whatever the panel leaves it; its own wish for more room does not count.
    const QMargins margins = ui->textPanelLayout->contentsMargins();
    return ui->textPanel->contentsRect().size().shrunkBy(margins);
}

void StudioWindow::fitText()
{
    // The text was set for a clerical face at 15 px; the face that stands in for it may be taller
    // or wider, so the text shrinks until all nine lines fit the panel at the window's size.
    ui->studioText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // Lay the window out now, outside in, to learn the room the panel leaves.
    for (QLayout* layout :
        std::initializer_list<QLayout*> { this->layout(), ui->frameLayout, ui->textPanelLayout })
        layout->activate();
    const QSize room = textRoom();
    for (int pixelSize = TextPixelSize;; --pixelSize) {
        ui->studioText->setStyleSheet(
            pixelSize == TextPixelSize ? QString() : QStringLiteral("font-size: %1px;").arg(pixelSize));
        ui->studioText->ensurePolished();
        if (pixelSize == SmallestTextPixelSize
            || (textInkHeight() <= room.height() && ui->studioText->sizeHint().width() <= room.width()))
            break;
    }
}

int StudioWindow::textInkHeight() const
{
    // The lines' boxes down to the last baseline, then only as far as the last line's glyphs
    // reach: the space kept below it for descenders it does not have may be cut off.
    const QFontMetrics metrics(ui->studioText->font());
    const QString text = ui->studioText->text();
    const int boxes = ui->studioText->sizeHint().height() - ui->studioText->margin() * 2;
    const QRect lastLineInk = metrics.tightBoundingRect(text.section(QLatin1Char('\n'), -1));
    return boxes - metrics.descent() + qMax(0, lastLineInk.bottom() + 1);
}

void StudioWindow::placeBesideMainWindow()
{
    const QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = mainWindow ? mainWindow->screen() : this->screen();
    const QPoint wanted = mainWindow ? mainWindow->geometry().topLeft() + OffsetFromMainWindow
                                     : screen->geometry().topLeft() + PlaceWithoutMainWindow;
    // Placed by hand, the dialog is not centred over the main window when it shows.
    move(keptInside(wanted, size(), screen->availableGeometry()));
}

} // namespace zarnivo
