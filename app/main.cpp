#include "app/Application.h"
#include "app/ProgramParts.h"
#include "core/AppFolder.h"
#include "core/InterfaceLanguage.h"
#include "mainwindow/MainWindow.h"
#include "skin/Skin.h"
#include "skin/SkinnedMessageBox.h"

#include <QSessionManager>
#include <cstdio>

int main(int argc, char** argv)
{
    zarnivo::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zarnivo"));
    // No display name: on X11 Qt would append it to every window's caption.
    // The desktop entry's id, so Wayland desktops match the window to the entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("com.example.zarnivo"));
    zarnivo::initSkin();
    // Qt's own menus (the code window's, the find bar's) speak the program's language.
    zarnivo::installQtChineseTranslations(&app, { QStringLiteral("qtbase") });

    // Every message box of the program, the last-resort error display included, is shown over
    // the main window once it is on screen.
    zarnivo::MainWindow* shownWindow = nullptr;
    const zarnivo::MessageDialogs dialogs([&shownWindow](const zarnivo::MessageRequest& request) {
        return zarnivo::SkinnedMessageBox::present(
            request, shownWindow && shownWindow->isVisible() ? shownWindow : nullptr);
    });
    app.setDialogs(dialogs);

    // Everything the program shows comes from its own folder; without that folder it does not
    // start, rather than read whatever lies in the current one.
    QString appFolder;
    try {
        appFolder = zarnivo::runningProgramFolder();
    } catch (const zarnivo::ProgramFolderError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        dialogs.showError(error.message());
        return 1;
    }

    zarnivo::MainWindow window(appFolder, dialogs, zarnivo::programParts(appFolder));
    shownWindow = &window;
    QObject::connect(&window, &zarnivo::MainWindow::terminateRequested, &app, [] { QApplication::exit(0); });
    // At log-off or shut-down the desktop asks first: the program asks its exit question and
    // refuses the desktop's request whatever the answer; a yes still ends the program.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&window](QSessionManager& manager) {
        if (manager.allowsInteraction())
            window.close();
        manager.cancel();
    });
    window.show();
    const int status = QApplication::exec();
    shownWindow = nullptr;
    return status;
}
