// Build-time check of the effects' settings: every declaration reads, every value is found
// exactly once where its declaration says, and with every setting changed the code still holds
// each setting, reading back the value written.
//
//   settingscheck [--require CATEGORY]... [--write-changed FOLDER] CONTENT_FOLDER
//
// Problems are printed as "file:line: message" and fail the run. --require names a category
// whose effects must all have a 设置 part. --write-changed writes each effect that has settings,
// with every setting changed, to FOLDER/<category>/<name>.wz (UTF-8), for the snippet check.

#include "settings/EffectSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

using namespace zarnivo;

namespace {

int run(const QStringList& arguments)
{
    QStringList required;
    QString changedFolder;
    QString contentFolder;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--require" && i + 1 < arguments.size())
            required.append(arguments[++i]);
        else if (arguments[i] == u"--write-changed" && i + 1 < arguments.size())
            changedFolder = arguments[++i];
        else
            contentFolder = arguments[i];
    }
    QTextStream err(stderr);
    if (contentFolder.isEmpty()) {
        err << "usage: settingscheck [--require CATEGORY]... [--write-changed FOLDER] CONTENT_FOLDER\n";
        return 2;
    }

    int failures = 0;
    auto report = [&](const QString& path, int line, const QString& message) {
        err << path << ':' << line << ": " << message << '\n';
        ++failures;
    };
    const QDir content(contentFolder);
    for (int category = 0; category <= 6; ++category) {
        const QDir folder(content.filePath(QString::number(category)));
        for (const QString& name : folder.entryList({ QStringLiteral("*.wz") }, QDir::Files, QDir::Name)) {
            const QString path = folder.filePath(name);
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                report(path, 0, file.errorString());
                continue;
            }
            const QString code = QString::fromUtf8(file.readAll());
            const EffectSettings settings = readEffectSettings(code);
            if (!settings.declared && required.contains(QString::number(category)))
                report(path, 1, QStringLiteral("开头的注释里没有“设置：”（没有可改的就写“设置：无”）"));
            for (const SettingProblem& problem : settings.problems)
                report(path, problem.line, problem.message);
            if (settings.settings.isEmpty() || !settings.problems.isEmpty())
                continue;

            QList<SettingValue> changed;
            for (const LocatedSetting& setting : settings.settings)
                changed.append(checkSettingValue(
                    setting.declaration, changedSettingValue(setting.declaration, setting.defaultValue))
                                   .value);
            const CustomisedCode customised = customiseCode(code, settings.settings, changed);
            const EffectSettings reread = readEffectSettings(customised.code);
            for (qsizetype i = 0; i < settings.settings.size(); ++i) {
                const SettingDeclaration& declaration = settings.settings[i].declaration;
                const auto again = std::find_if(reread.settings.begin(), reread.settings.end(),
                    [&](const LocatedSetting& s) { return s.declaration.line == declaration.line; });
                if (again == reread.settings.end()) {
                    report(path, declaration.line, QStringLiteral("改过值以后找不到这一项"));
                } else if (checkSettingValue(declaration, again->defaultValue).value != changed[i]) {
                    report(path, declaration.line, QStringLiteral("改过的值读回来不一样"));
                }
            }
            if (changedFolder.isEmpty())
                continue;
            const QString target = QStringLiteral("%1/%2/%3").arg(changedFolder).arg(category).arg(name);
            QDir().mkpath(QFileInfo(target).absolutePath());
            QSaveFile out(target);
            // The byte-order mark tells the program's reader this is UTF-8, not GBK.
            if (!out.open(QIODevice::WriteOnly) || out.write("\xEF\xBB\xBF") != 3
                || out.write(customised.code.toUtf8()) < 0 || !out.commit())
                report(target, 0, out.errorString());
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    return run(app.arguments());
}
