// zarnivo-preview: the effect preview, in a process of its own so that the main program never
// loads the web engine.
//
//   zarnivo-preview                          serve the main program: pages come on standard
//                                            input, reports go to standard output
//   zarnivo-preview --check [--jobs N] PATH  run every effect of a data folder (or the .wz files
//                                            named) and list those that fail, and why
//   --answer-dialogs                         answer alert/confirm/prompt at once, unasked
//
// Other arguments are left to the web engine.

#include "preview/PreviewProfile.h"
#include "preview/PreviewServer.h"
#include "preview/PreviewWindow.h"
#include "preview/SnippetCheck.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace {

struct Arguments {
    bool check = false;
    bool answerDialogs = false;
    int jobs = 4;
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
                parsed.error = QStringLiteral("--jobs needs a number of pages, 1 or more");
        } else if (!argument.startsWith(QLatin1Char('-'))) {
            parsed.paths.append(argument);
        }
    }
    if (parsed.check && parsed.paths.isEmpty())
        parsed.error = QStringLiteral("--check needs a data folder or .wz files");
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
            print(QStringLiteral("no such data folder or file: %1").arg(path));
            return 2;
        }
    }

    zarnivo::PreviewProfile setup;
    zarnivo::SnippetCheck::Options options;
    options.parallel = arguments.jobs;
    zarnivo::SnippetCheck check(&setup, options);
    QObject::connect(
        &check, &zarnivo::SnippetCheck::checked, [&shownAs](const zarnivo::SnippetVerdict& verdict) {
            print(QStringLiteral("%1 %2").arg(
                verdict.passed() ? QStringLiteral("ok  ") : QStringLiteral("FAIL"),
                shownAs.value(verdict.path, verdict.path)));
            for (const zarnivo::PreviewEvent& event : verdict.problems)
                print(QStringLiteral("     %1").arg(zarnivo::SnippetCheck::describeProblem(event)));
            for (const zarnivo::PreviewEvent& event : verdict.notes)
                print(QStringLiteral("     (note) %1").arg(zarnivo::SnippetCheck::describeNote(event)));
        });
    QObject::connect(&check, &zarnivo::SnippetCheck::finished, qApp, [] { QCoreApplication::exit(0); });
    check.start(files);
    QCoreApplication::exec();

    QStringList failed;
    for (const zarnivo::SnippetVerdict& verdict : check.verdicts()) {
        if (!verdict.passed())
            failed.append(shownAs.value(verdict.path, verdict.path));
    }
    print(QStringLiteral("checked %1 effects, %2 failed").arg(files.size()).arg(failed.size()));
    for (const QString& path : failed)
        print(QStringLiteral("FAIL %1").arg(path));
    return failed.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    zarnivo::PreviewProfile::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // No display name: the platform would add it to the window's title.
    QApplication::setApplicationName(QStringLiteral("zarnivo-preview"));

    const Arguments arguments = parseArguments(QCoreApplication::arguments());
    if (!arguments.error.isEmpty()) {
        std::fprintf(stderr, "zarnivo-preview: %s\n", qPrintable(arguments.error));
        return 2;
    }
    if (arguments.check)
        return runCheck(arguments);

    // Without a screen nobody could answer a dialog.
    const bool unattended = arguments.answerDialogs
        || QGuiApplication::platformName() == QLatin1String("offscreen")
        || QGuiApplication::platformName() == QLatin1String("minimal");
    QApplication::setQuitOnLastWindowClosed(false);
    zarnivo::PreviewProfile setup;
    zarnivo::PreviewWindow window(&setup,
        unattended ? zarnivo::PreviewPage::DialogPolicy::AnswerAtOnce
                   : zarnivo::PreviewPage::DialogPolicy::Ask);
    zarnivo::PreviewServer server(&window, STDIN_FILENO, STDOUT_FILENO);
    return QApplication::exec();
}
