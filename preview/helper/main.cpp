// zarnivo-preview: the effect preview, in a process of its own so that the main program never
// loads the web engine.
//
//   zarnivo-preview                          serve the main program: pages come on standard
//                                            input, reports go to standard output
//   zarnivo-preview --check [--jobs N] PATH  run every effect of a data folder (or the .wz files
//                                            named) and list those that fail, and why
//   --answer-dialogs                         answer alert/confirm/prompt at once, unasked
//   --unused-quit-ms N                       end N ms after the window was closed, when no
//                                            page came since (default: a few minutes)
//   --shared-network                         stay in the system's network, so that tests can
//                                            see what the engine's own switches hold alone
//
// Other arguments are left to the web engine.

#include "core/InterfaceLanguage.h"
#include "preview/PreviewProtocol.h"
#include "preview/helper/PreviewContainment.h"
#include "preview/helper/PreviewProfile.h"
#include "preview/helper/PreviewServer.h"
#include "preview/helper/PreviewWindow.h"
#include "preview/helper/SnippetCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

struct Arguments {
    bool check = false;
    bool answerDialogs = false;
    int jobs = 4;
    int unusedQuitMs = zarnivo::PreviewServer::UnusedQuitMs;
    QStringList paths;
    QString error;
};

Arguments parseArguments(const QStringList& arguments)
{
    Arguments parsed;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--check")) {
            parsed.check = true;
        } else if (argument == QLatin1String("--answer-dialogs")) {
            parsed.answerDialogs = true;
        } else if (argument == QLatin1String("--jobs")) {
            bool ok = false;
            parsed.jobs = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            if (!ok || parsed.jobs < 1)
                parsed.error = QStringLiteral("--jobs 后面应是同时检查的页面数，至少为 1");
        } else if (argument == QLatin1String("--unused-quit-ms")) {
            bool ok = false;
            parsed.unusedQuitMs = i + 1 < arguments.size() ? arguments[++i].toInt(&ok) : 0;
            if (!ok || parsed.unusedQuitMs < 1)
                parsed.error = QStringLiteral("--unused-quit-ms 后面应是毫秒数，至少为 1");
        } else if (!argument.startsWith(QLatin1Char('-'))) {
            parsed.paths.append(argument);
        }
    }
    if (parsed.check && parsed.paths.isEmpty())
        parsed.error = QStringLiteral("--check 后面应是数据文件夹或 .wz 文件");
    return parsed;
}

void print(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

int runCheck(const Arguments& arguments)
{
    QStringList files;
    QHash<QString, QString> shownAs;
    for (const QString& path : arguments.paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            // Named as the data folder's own files are: dat/3/name.wz.
            const QDir parent(info.absoluteFilePath() + QStringLiteral("/.."));
            for (const QString& file : zarnivo::SnippetCheck::findSnippets(info.absoluteFilePath())) {
                files.append(file);
                shownAs.insert(file, parent.relativeFilePath(file));
            }
        } else if (info.isFile()) {
            files.append(path);
        } else {
            print(QStringLiteral("找不到数据文件夹或文件：%1").arg(path));
            return 2;
        }
    }

    zarnivo::PreviewProfile profile;
    zarnivo::SnippetCheck::Options options;
    options.parallel = arguments.jobs;
    zarnivo::SnippetCheck check(&profile, options);
    QObject::connect(
        &check, &zarnivo::SnippetCheck::checked, [&shownAs](const zarnivo::SnippetVerdict& verdict) {
            print(QStringLiteral("%1 %2").arg(
                verdict.passed() ? QStringLiteral("通过") : QStringLiteral("失败"),
                shownAs.value(verdict.path, verdict.path)));
            for (const zarnivo::PreviewEvent& event : verdict.problems)
                print(QStringLiteral("     %1").arg(zarnivo::SnippetCheck::describeProblem(event)));
            for (const zarnivo::PreviewEvent& event : verdict.notes)
                print(QStringLiteral("     （提示）%1").arg(zarnivo::SnippetCheck::describeNote(event)));
        });
    QObject::connect(&check, &zarnivo::SnippetCheck::finished, qApp, [] { QCoreApplication::exit(0); });
    check.start(files);
    QCoreApplication::exec();

    QStringList failed;
    for (const zarnivo::SnippetVerdict& verdict : check.verdicts()) {
        if (!verdict.passed())
            failed.append(shownAs.value(verdict.path, verdict.path));
    }
    print(QStringLiteral("共检查 %1 个特效，%2 个失败").arg(files.size()).arg(failed.size()));
    for (const QString& path : failed)
        print(QStringLiteral("失败 %1").arg(path));
    return failed.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList given;
    for (int i = 0; i < argc; ++i)
        given.append(QString::fromLocal8Bit(argv[i]));
    const bool checkOnly = given.contains(QStringLiteral("--check"));
    if (zarnivo::PreviewContainment::sandboxCannotStart(given)) {
        const QString message
            = QStringLiteral("以 root 身份运行时，预览所用的浏览器引擎无法启用沙箱，因而无法启动；"
                             "请以普通用户身份运行本程序。");
        if (checkOnly) {
            print(message);
        } else {
            const QByteArray line = zarnivo::encodePreviewFatal(message);
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        return 3;
    }

    // Before anything starts a thread.
    QString isolationFailure;
    const auto network = given.contains(QStringLiteral("--shared-network"))
        ? zarnivo::PreviewContainment::Network::EngineSettingsOnly
        : zarnivo::PreviewContainment::isolateNetwork(&isolationFailure);
    // The engine writes its (empty) profile folders and caches even off the record; they go
    // here, and the folder goes when the helper ends.
    zarnivo::PreviewContainment::removeStaleFolders();
    QTemporaryDir files(zarnivo::PreviewContainment::filesFolderTemplate());
    if (files.isValid())
        zarnivo::PreviewContainment::keepFilesIn(files.path());

    std::vector<QByteArray> storage;
    for (int i = 0; i < argc; ++i)
        storage.emplace_back(argv[i]);
    for (const QString& engineSwitch : zarnivo::PreviewContainment::engineSwitches())
        storage.push_back(engineSwitch.toLatin1());
    std::vector<char*> engineArgv;
    for (QByteArray& argument : storage)
        engineArgv.push_back(argument.data());
    engineArgv.push_back(nullptr);
    int engineArgc = int(storage.size());

    zarnivo::PreviewProfile::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(engineArgc, engineArgv.data());
    // No display name: the platform would add it to the window's title.
    QApplication::setApplicationName(QStringLiteral("zarnivo-preview"));
    // The page's menu and the engine's own messages in the program's language.
    zarnivo::installQtChineseTranslations(&app, { QStringLiteral("qtbase"), QStringLiteral("qtwebengine") });

    const Arguments arguments = parseArguments(QCoreApplication::arguments());
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "zarnivo-preview：%s\n", qPrintable(arguments.error));
        return 2;
    }
    // The display is connected by now (perhaps over TCP), and the engine not started yet.
    QString socketFailure;
    const bool socketsClosed = zarnivo::PreviewContainment::closeNetworkSockets(&socketFailure);
    const QString weaker = zarnivo::PreviewContainment::weakerIsolationNote(
        network, isolationFailure, socketsClosed, socketFailure);
    if (!weaker.isEmpty())
        std::fprintf(stderr, "zarnivo-preview：%s\n", qPrintable(weaker));
    if (arguments.check)
        return runCheck(arguments);

    // Without a screen nobody could answer a dialog.
    const bool unattended = arguments.answerDialogs
        || QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("minimal");
    QApplication::setQuitOnLastWindowClosed(false);
    zarnivo::PreviewProfile profile;
    zarnivo::PreviewWindow window(&profile,
        unattended ? zarnivo::PreviewPage::DialogPolicy::AnswerAtOnce
                   : zarnivo::PreviewPage::DialogPolicy::Ask);
    zarnivo::PreviewServer server(&window, STDIN_FILENO, STDOUT_FILENO);
    server.setUnusedQuitMs(arguments.unusedQuitMs);
    server.setFirstPageNote(weaker);
    return QApplication::exec();
}
