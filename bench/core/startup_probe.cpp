// Starts the real main window, or (built as zarnivo_bare_probe, linked with Qt Widgets and the
// skin's font setup only) a bare window holding a tree and a text view, and quits from the
// first paint event. Timed from outside by the benchmarks.

#include "catalogue/Catalogue.h"
#include "core/AppFolder.h"
#include "core/DataFile.h"
#include "core/DataPaths.h"
#include "skin/Skin.h"
#ifndef ZARNIVO_BARE_PROBE
#include "app/Application.h"
#include "app/ProgramParts.h"
#include "mainwindow/MainWindow.h"
#include "skin/SkinnedMessageBox.h"
#endif

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

class QuitOnFirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            // For finding where the memory goes: ZARNIVO_PROBE_SMAPS=FILE keeps the process map.
            if (const QString out = qEnvironmentVariable("ZARNIVO_PROBE_SMAPS"); !out.isEmpty()) {
                QFile maps(QStringLiteral("/proc/self/smaps"));
                QFile copy(out);
                if (maps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
                    copy.write(maps.readAll());
            }
            QMetaObject::invokeMethod(
                qApp, [] { QApplication::exit(0); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QuitOnFirstPaint quit;
#ifdef ZARNIVO_BARE_PROBE
    QApplication app(argc, argv);
    // The same content in the same fonts, so that the comparison shows what the program's own
    // window costs, not what drawing Chinese text costs.
    zarnivo::initSkin();
    QWidget window;
    window.resize(627, 430);
    auto* tree = new QTreeWidget(&window);
    tree->setGeometry(8, 62, 161, 331);
    tree->setHeaderHidden(true);
    tree->setFont(QFont(QStringLiteral("宋体")));
    for (const zarnivo::Category& category : zarnivo::catalogue())
        new QTreeWidgetItem(tree, { category.name });
    auto* text = new QPlainTextEdit(&window);
    text->setGeometry(181, 81, 425, 312);
    text->setFont(QFont(QStringLiteral("宋体")));
    text->setPlainText(zarnivo::loadDataText(zarnivo::runningProgramFolder() + zarnivo::DataPaths::About));
#else
    zarnivo::Application app(argc, argv);
    zarnivo::initSkin();
    zarnivo::MainWindow window(zarnivo::runningProgramFolder(),
        zarnivo::MessageDialogs([](const zarnivo::MessageRequest& request) {
            return zarnivo::SkinnedMessageBox::present(request);
        }),
        zarnivo::programParts(zarnivo::runningProgramFolder()));
#endif
    window.installEventFilter(&quit);
    window.show();
    return QApplication::exec();
}
