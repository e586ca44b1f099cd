#include "catalogue/CatalogueTree.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SettingsPanel.h"
#include "preview/client/PreviewClient.h"
#include "preview/helper/PreviewProfile.h"
#include "preview/helper/PreviewWindow.h"
#include "settings/EffectSettings.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/PageScript.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// One small effect per context, its one setting declared; `read` gives back, in the page, what
// the effect got.
struct Context {
    const char* name;
    const char* declaration;
    const char* body;
    const char* read;
};

// The ::after content as the engine serialises it (a CSS string), decoded.
constexpr char CssContent[]
    = "(s => s.slice(1, -1).replace(/\\\\([0-9a-f]{1,6}) ?|\\\\(.)/gi, (m, h, c) => h ? "
      "String.fromCodePoint(parseInt(h, 16)) : c))"
      "(getComputedStyle(document.getElementById('out'), '::after').content)";

const Context Contexts[] = {
    { "script string", "甲：文字，脚本 word",
        "<p id=out></p><script>\nconst word = '默认';\ndocument.getElementById('out').textContent = "
        "word;\n</script>",
        "document.getElementById('out').textContent" },
    { "script array", "甲：文字列表，脚本 words",
        "<p id=out></p><script>\nconst words = ['默认', '第二'];\ndocument.getElementById('out').textContent "
        "= words[0];\n</script>",
        "document.getElementById('out').textContent" },
    { "CSS string", "甲：文字，样式 #out::after 的 content",
        "<style>\n#out::after { content: \"默认\"; }\n</style><p id=out></p>", CssContent },
    { "CSS custom property", "甲：文字，样式 #out 的 --label",
        "<style>\n#out { --label: '默认'; }\n#out::after { content: var(--label); }\n</style><p id=out></p>",
        CssContent },
    { "page text", "甲：多行文字，网页 #out 的文字", "<pre id=out>默认</pre>",
        "document.getElementById('out').textContent" },
    { "page attribute", "甲：文字，网页 #out 的 title", "<p id=out title=\"默认\">x</p>",
        "document.getElementById('out').title" },
};

const char* const HostileTexts[] = { "it's", "say \"hi\"", "back\\slash", "</script><p>x</p>",
    "<!-- not a comment", "two\nlines", "&amp; & &lt;", "</style><script>alert(1)</script>" };

QString fixture(const Context& context)
{
    return QStringLiteral("<!--\n  测试。\n  设置：\n  %1\n-->\n%2\n")
        .arg(QString::fromUtf8(context.declaration), QString::fromUtf8(context.body));
}

// A program folder holding the data folder's 按钮驱动背景 as it was built.
struct Program : ScriptedDialogs {
    QTemporaryDir dir;
    QByteArray file;

    Program()
    {
        QFile built(QStringLiteral(ZARNIVO_DAT_DIR "/0/按钮驱动背景.wz"));
        if (built.open(QIODevice::ReadOnly))
            file = built.readAll();
        writeFile(dir.filePath("dat/about.wz"), "about");
        writeFile(dir.filePath("dat/0/按钮驱动背景.wz"), file);
    }
};

} // namespace

class TestSettingsInPage : public QObject {
    Q_OBJECT

private:
    PreviewProfile* m_profile = nullptr;
    PreviewWindow* m_window = nullptr;

    bool show(const QString& html)
    {
        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        m_window->showEffect(QStringLiteral("测试"), html);
        return loaded.wait(20000) && loaded.first().first().toBool();
    }

private slots:
    void initTestCase()
    {
        m_profile = new PreviewProfile(this);
        m_window = new PreviewWindow(m_profile, PreviewPage::DialogPolicy::AnswerAtOnce);
        // These pages do nothing for long; a busy machine must not have them taken for stuck.
        PreviewPage::Limits limits = m_window->page()->limits();
        limits.answerMs = 60000;
        limits.busyMs = 60000;
        m_window->page()->setLimits(limits);
    }

    void cleanupTestCase() { delete m_window; }

    void hostileTextsShowLiterally_data()
    {
        QTest::addColumn<int>("context");
        QTest::addColumn<QString>("text");
        for (int c = 0; c < int(std::size(Contexts)); ++c) {
            for (const char* text : HostileTexts) {
                QTest::addRow("%s: %s", Contexts[c].name, QByteArray(text).replace('\n', "\\n").constData())
                    << c << QString::fromUtf8(text);
            }
        }
    }
    void hostileTextsShowLiterally()
    {
        QFETCH(int, context);
        QFETCH(QString, text);
        const QString code = fixture(Contexts[context]);
        const EffectSettings settings = readEffectSettings(code);
        QVERIFY2(settings.problems.isEmpty(), qPrintable(settings.problems.value(0).message));
        QCOMPARE(settings.settings.size(), 1);
        SettingValue value;
        if (settings.settings.first().declaration.isList())
            value.items = QStringList { text, QStringLiteral("第二") };
        else
            value.text = text;
        QVERIFY(checkSettingValue(settings.settings.first().declaration, value).usable());
        const QString page = customiseCode(code, settings.settings, { value }).code;

        QVERIFY(show(page));
        QCOMPARE(evaluate(m_window->page(), QString::fromUtf8(Contexts[context].read)).toString(), text);
        QVERIFY2(m_window->reports().isEmpty(), qPrintable(m_window->reports().join(u'\n') + u'\n' + page));
        // Nothing the text holds became markup.
        QCOMPARE(
            evaluate(m_window->page(), QStringLiteral("document.querySelectorAll('script').length")).toInt(),
            page.contains(QStringLiteral("<script>")) ? 1 : 0);
    }

    // The panel changes a colour of 按钮驱动背景: the code window and the preview follow, the copy
    // differs from the file only in that value, and 恢复默认 gives the file back exactly.
    void panelToPreviewAndBack()
    {
        Program program;
        QVERIFY(!program.file.isEmpty());
        MainWindow window(program.dir.path() + '/', program.dialogs(), testParts());
        window.previewClient()->setHelperPath(QStringLiteral(ZARNIVO_RUNTIME_DIR "/zarnivo-preview"));
        QSignalSpy loaded(window.previewClient(), &PreviewClient::loaded);
        CatalogueTree* tree = window.catalogueTree();
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("按钮驱动背景"), Qt::MatchExactly | Qt::MatchRecursive).first());
        window.openSelectedEntry();
        const QString fileText = window.codeView()->text();

        triggerAction(&window, "settingsAction");
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000);
        SettingsPanel* panel = window.settingsPanel();
        QVERIFY(panel && panel->isVisible());
        auto* colours = qobject_cast<QListWidget*>(panel->fieldOf(0));
        QVERIFY(colours);
        QCOMPARE(colours->item(0)->text(), QStringLiteral("#ffe4e1"));

        loaded.clear();
        colours->item(0)->setText(QStringLiteral("#123456"));
        const QString code = window.codeView()->text();
        QVERIFY(code != fileText);
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 60000); // the running preview took the new code
        QCOMPARE(window.codeView()->marks().size(), 1);

        // Copy gives the customised code, differing from the file only in that value.
        window.codeView()->selectAll();
        triggerAction(&window, "copyAction");
        const QString copied = QApplication::clipboard()->text();
        QCOMPARE(copied, code);
        const qsizetype at = fileText.indexOf(QStringLiteral("'#ffe4e1'"));
        QVERIFY(at > 0);
        QCOMPARE(copied.first(at), fileText.first(at));
        QCOMPARE(copied.sliced(at, 9), QStringLiteral("'#123456'"));
        QCOMPARE(copied.sliced(at + 9), fileText.sliced(at + 9));

        // The page the preview runs paints with it: started and stopped at once, it keeps the
        // first colour once its transition ends (left running, it would move on to the next
        // colour within a second and a half, which a busy machine's polling could miss).
        QVERIFY(show(copied));
        evaluate(m_window->page(),
            QStringLiteral("document.querySelector('[data-act=start]').click();"
                           "document.querySelector('[data-act=stop]').click()"));
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(m_window->page(), QStringLiteral("getComputedStyle(document.body).backgroundColor"))
                .toString(),
            QStringLiteral("rgb(18, 52, 86)"), 60000);

        // Another text and back: the value is kept, and the panel says so.
        triggerAction(&window, "aboutAction");
        QCOMPARE(window.codeView()->text(), QStringLiteral("about"));
        window.openSelectedEntry();
        QCOMPARE(window.codeView()->text(), code);
        QVERIFY(panel->statusText().contains(QStringLiteral("保留着")));
        QPushButton* restore = panel->findChild<QPushButton*>(QStringLiteral("restoreDefaultsButton"));
        QVERIFY(restore);
        restore->click();
        QCOMPARE(window.codeView()->text(), fileText);
        QVERIFY(window.codeView()->marks().isEmpty());
        QVERIFY(program.shown.isEmpty());
    }
};

QTEST_MAIN(TestSettingsInPage)
#include "tst_settingsinpage.moc"
