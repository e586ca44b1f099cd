#include "studio/StudioWindow.h"

#include "skin/Skin.h"
#include "ui_StudioWindow.h"

namespace zarnivo {

StudioWindow::StudioWindow(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::StudioWindow>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Where the layout puts it on the screen, not centred on the main window.
    move(381, 236);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(skinStyleSheet(QStringLiteral("protein")));
    ui->skinFrame->setCaptionFont(skinFont(QStringLiteral("Tahoma"), 11, true));
}

StudioWindow::~StudioWindow() = default;

QString StudioWindow::text() const
{
    return ui->studioText->text();
}

} // namespace zarnivo
