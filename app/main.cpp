#include "AppFolder.h"
#include "Application.h"
#include "Skin.h"
#include "MainWindow.h"
#include "SkinnedMessageBox.h"

#include <QSessionManager>

int main(int argc, char** argv)
{
    zarnivo::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarnivo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zarnivo"));
    QApplication::setDesktopFileName(QStringLiteral("zarnivo"));
    zarnivo::initSkin();

    zarnivo::MainWindow window(zarnivo::appFolderOf(QApplication::applicationFilePath()),
        zarnivo::MessageDialogs([&window](const zarnivo::MessageRequest& request) {
            return zarnivo::SkinnedMessageBox::present(request, window.isVisible() ? &window : nullptr);
        }));
    QObject::connect(&window, &zarnivo::MainWindow::terminateRequested, &app, [] { QApplication::exit(0); });
    // At log-off or shut-down the desktop asks first: the program asks its exit question and
    // refuses the desktop's request whatever the answer; a yes still ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& manager) {
        if (manager.allowsInteraction())
            window.close();
        manager.cancel();
    });
    window.show();
    return QApplication::exec();
}
