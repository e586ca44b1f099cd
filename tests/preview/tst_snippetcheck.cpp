// The snippet check against small effects, good and bad in known ways.

#include "preview/helper/PreviewProfile.h"
#include "preview/helper/SnippetCheck.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace zarnivo;

namespace {

// Both paths are pasted together at compile time from build macros, so the fixtures are read from
// the source tree and the helper program is run from the build's runtime folder.
const QString Fixtures = QStringLiteral(ZARNIVO_SOURCE_DIR "/tests/preview/fixtures/dat");
const QString HelperPath = QStringLiteral(ZARNIVO_RUNTIME_DIR "/zarnivo-preview");

// Joins the describeProblem text of each event, one per line, so that a verdict's problems or
// notes can be searched with contains() and printed whole in a failure message; an empty list
// gives an empty string.
QString lines(const QList<PreviewEvent>& events)
{
    QStringList described;
    for (const PreviewEvent& event : events)
        described.append(SnippetCheck::describeProblem(event));
    return described.join(QLatin1Char('\n'));
}

} // namespace

// Runs the whole check once, in initTestCase, and keeps every verdict, so that each row of
// judgesEachEffect only looks one up; commandLineReport instead starts the helper program as a
// process of its own.
class TestSnippetCheck : public QObject {
    Q_OBJECT

private:
    PreviewProfile* m_profile = nullptr;
    QHash<QString, SnippetVerdict> m_verdicts; // by path relative to the fixtures

private slots:
    // The SnippetCheck and both spies live only in this method; only the profile, parented to the
    // test, and the copied verdicts outlive it.
    void initTestCase()
    {
        m_profile = new PreviewProfile(this);
        SnippetCheck::Options options;
        options.loadTimeoutMs = 5000; // a fixture never finishes loading
        SnippetCheck check(m_profile, options);
        // The spies are attached before start(), so a signal sent during start() is still counted.
        QSignalSpy finished(&check, &SnippetCheck::finished);
        QSignalSpy checked(&check, &SnippetCheck::checked);
        check.start(SnippetCheck::findSnippets(Fixtures));
        // The check bounds each effect by what its page ran; the whole run takes as long as a busy
        // machine needs, as long as effects keep being judged.
        for (qsizetype judged = 0; finished.isEmpty(); judged = checked.size()) {
            const bool moved
                = QTest::qWaitFor([&] { return !finished.isEmpty() || checked.size() > judged; }, 120000);
            QVERIFY2(
                moved, qPrintable(QStringLiteral("no effect judged for two minutes after %1").arg(judged)));
        }
        // Keys are made relative to the fixtures folder, so an effect at Fixtures + "/0/good.wz"
        // is stored under "0/good.wz", the form the data rows use.
        for (const SnippetVerdict& verdict : check.verdicts())
            m_verdicts.insert(QDir(Fixtures).relativeFilePath(verdict.path), verdict);
    }

    // Categories 0 to 6, .wz files only.
    void findsTheEffectsOfADataFolder()
    {
        // Sorting makes the comparison independent of QHash order; the expected list is written in
        // the same sorted order, so any extra or absent file fails it.
        QStringList found = m_verdicts.keys();
        found.sort();
        QCOMPARE(found,
            QStringList({ "0/good.wz", "0/throws-on-load.wz", "1/throws-on-click.wz", "1/throws-on-move.wz",
                "2/rejects.wz", "2/throws-in-animation-frame.wz", "3/alert-on-click.wz", "3/alert-on-load.wz",
                "3/fetches.wz", "4/console-error.wz", "4/leaves-on-click.wz", "5/loops-on-click.wz",
                "5/loops-on-load.wz", "6/gbk-text.wz" }));
    }

    void judgesEachEffect_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("problem"); // empty: passes
        // The note column names text that must appear among the verdict's notes, whatever the
        // problem column asks; for example, the alert-on-click row must pass and still note the
        // dialog.
        QTest::addColumn<QString>("note");
        QTest::newRow("well-behaved") << "0/good.wz"
                                      << ""
                                      << "";
        QTest::newRow("error on load") << "0/throws-on-load.wz"
                                       << "第 5 行）：Uncaught ReferenceError: startTheShow"
                                       << "";
        QTest::newRow("error on pointer move") << "1/throws-on-move.wz"
                                               << "第 5 行）：Uncaught TypeError"
                                               << "";
        QTest::newRow("error on click") << "1/throws-on-click.wz"
                                        << "第 4 行）：Uncaught ReferenceError: undefinedCounter"
                                        << "";
        QTest::newRow("error in a later frame") << "2/throws-in-animation-frame.wz"
                                                << "第 7 行）：Uncaught TypeError"
                                                << "";
        QTest::newRow("unhandled rejection") << "2/rejects.wz"
                                             << "第 3 行）：Uncaught (in promise) Error: nothing to load"
                                             << "";
        QTest::newRow("console error") << "4/console-error.wz"
                                       << "第 2 行）：colour table is empty"
                                       << "";
        QTest::newRow("network request") << "3/fetches.wz"
                                         << "已阻止网络请求：https://example.com/picture.png"
                                         << "";
        QTest::newRow("alert on load") << "3/alert-on-load.wz"
                                       << "alert 对话框：welcome to my home page"
                                       << "";
        QTest::newRow("alert on click") << "3/alert-on-click.wz"
                                        << ""
                                        << "alert 对话框：hello";
        QTest::newRow("link clicked") << "4/leaves-on-click.wz"
                                      << ""
                                      << "已阻止跳转：https://example.com/";
        QTest::newRow("hangs on click") << "5/loops-on-click.wz"
                                        << "没有响应"
                                        << "";
        // Whether the check's own deadline or the page's watchdog stops it first is not the point.
        QTest::newRow("hangs on load") << "5/loops-on-load.wz"
                                       << "没有载入完成|没有载入成功"
                                       << "";
        // This row only asks the verdict to pass, with no problem text and no note to look for.
        QTest::newRow("GBK text decoded") << "6/gbk-text.wz"
                                          << ""
                                          << "";
    }
    void judgesEachEffect()
    {
        QFETCH(QString, file);
        QFETCH(QString, problem);
        QFETCH(QString, note);
        QVERIFY(m_verdicts.contains(file));
        const SnippetVerdict& verdict = m_verdicts[file];
        const QString problems = lines(verdict.problems);
        // An empty problem means the verdict must pass; if it does not, its problems are printed.
        if (problem.isEmpty()) {
            QVERIFY2(verdict.passed(), qPrintable(problems));
        } else {
            QVERIFY(!verdict.passed());
            // A problem may list alternatives separated by '|', and the check passes when any one
            // is a substring of the joined problems; the hangs-on-load row gives two.
            const QStringList either = problem.split(QLatin1Char('|'));
            QVERIFY2(std::any_of(either.begin(), either.end(),
                         [&](const QString& one) { return problems.contains(one); }),
                qPrintable(problems));
        }
        // The note is checked whether or not the verdict passed.
        if (!note.isEmpty())
            QVERIFY2(lines(verdict.notes).contains(note), qPrintable(lines(verdict.notes)));
    }

    // What snippet authors read: each failing file named, with the reason and line; the exit
    // status tells CTest.
    void commandLineReport_data()
    {
        // Each expected line must equal one whole line of the output, not merely a part of one,
        // because output is a list and contains() tests membership.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("expectedLines");
        QTest::newRow("a failing file")
            << QStringList { "--check", Fixtures + "/0/good.wz", Fixtures + "/0/throws-on-load.wz" } << 1
            << QStringList { "通过 " + Fixtures + "/0/good.wz", "失败 " + Fixtures + "/0/throws-on-load.wz",
                   "     脚本错误（第 5 行）：Uncaught ReferenceError: startTheShow is not defined",
                   "共检查 2 个特效，1 个失败" };
        QTest::newRow("all passing") << QStringList { "--check", "--jobs", "1", Fixtures + "/6/gbk-text.wz" }
                                     << 0 << QStringList { "共检查 1 个特效，0 个失败" };
        // A folder that does not exist must end with exit code 2; no particular line is required.
        QTest::newRow("missing folder")
            << QStringList { "--check", Fixtures + "/none" } << 2 << QStringList {};
    }
    void commandLineReport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, expectedLines);
        QProcess helper;
        helper.start(HelperPath, arguments);
        // waitForFinished returns false if the helper has not ended within 60 seconds, or if it
        // could not be started.
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        // The output is split on '\n' alone, so the leading spaces of the indented error line are
        // part of the line that must match.
        const QStringList output = QString::fromUtf8(helper.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString& line : expectedLines)
            QVERIFY2(
                output.contains(line), qPrintable(line + QStringLiteral("\nnot in:\n") + output.join('\n')));
        // The exit code is compared last, so a wrong report is shown before a wrong status.
        QCOMPARE(helper.exitCode(), exitCode);
    }
};

// A main of its own, because both setup steps below have to happen before the QApplication is
// constructed; Qt requires application attributes such as AA_ShareOpenGLContexts to be set before
// then.
int main(int argc, char** argv)
{
    PreviewProfile::registerScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestSnippetCheck test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_snippetcheck.moc"
