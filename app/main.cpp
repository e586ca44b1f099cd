#include "AppFolder.h"
#include "Application.h"
#include "MainWindow.h"
#include "Skin.h"
#include "SkinnedMessageBox.h"

#include <QSessionManager>
#include <cstdio>

int main(int argc, char** argv)
{
    zarnivo::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarnivo"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zarnivo"));
    QApplication::setDesktopFileName(QStringLiteral("zarnivo"));
    zarnivo::initSkin();

    // Everything the program shows comes from its own folder; without that folder it does not
    // start, rather than read whatever lies in the current one.
    QString appFolder;
    try {
        appFolder = zarnivo::runningProgramFolder();
    } catch (const zarnivo::ProgramFolderError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        zarnivo::SkinnedMessageBox::present(zarnivo::MessageDialogs::errorRequest(error.message()));
        return 1;
    }

    zarnivo::MainWindow window(
        appFolder, zarnivo::MessageDialogs([&window](const zarnivo::MessageRequest& request) {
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
