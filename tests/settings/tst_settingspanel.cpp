/*
 * Tests the settings panel against a temporary program folder that holds two effects: one
 * declaring six settings of different kinds, and one whose declaration is damaged. Each test gets
 * a fresh Program and MainWindow from init. It opens an entry and shows the panel through
 * settingsAction, then drives the panel's fields. It then checks the code view's text, the notes
 * beside the fields, the marks, the status text and the clipboard. The data file on disk must stay
 * as it was.
 */
#include "catalogue/CatalogueTree.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SettingsPanel.h"
#include "preview/client/PreviewClient.h"
#include "tests/support/Commands.h"
#include "tests/support/Files.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ScriptedDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// One effect with a setting of each kind the panel shows differently.
const char Effect[] = "<!--\n"
                      "  小特效：示例。\n"
                      "  设置：\n"
                      "  颜色：颜色，脚本 colour\n"
                      "  速度（毫秒）：整数 100～2000，脚本 speed\n"
                      "  标题：文字，网页 h1 的文字\n"
                      "  开：开关，脚本 on\n"
                      "  方向：选项（左|右），脚本 side\n"
                      "  色表：颜色列表 1～3，脚本 list\n"
                      "-->\n"
                      "<h1>你好</h1>\n"
                      "<script>\n"
                      "const colour = '#112233';\n"
                      "const speed = 500;\n"
                      "const on = true;\n"
                      "const side = '左';\n"
                      "const list = ['#ffffff'];\n"
                      "</script>\n";

const char Damaged[] = "<!--\n  设置：\n  甲：数字，脚本 x\n  乙：文字，网页 p 的文字\n-->\n<p>字</p>\n";
// The UTF-8 byte-order mark; the tests expect the code view to show the effect without it, equal
// to Effect or Damaged alone.
const char Bom[] = "\xEF\xBB\xBF";

// Owns the temporary folder, so it must outlive the MainWindow that reads from it.
struct Program : ScriptedDialogs {
    QTemporaryDir dir;

    Program()
    {
        writeFile(dir.filePath("dat/about.wz"), "about");
        // UTF-8 with its byte-order mark, as a modern editor saves an effect.
        writeFile(dir.filePath("dat/0/下雨背景.wz"), QByteArray(Bom) + Effect);
        writeFile(dir.filePath("dat/0/礼花背景.wz"), QByteArray(Bom) + Damaged);
    }
};

void openEntry(MainWindow& window, const QString& name)
{
    CatalogueTree* tree = window.catalogueTree();
    tree->setCurrentItem(tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive).first());
    window.openSelectedEntry();
}

} // namespace

class TestSettingsPanel : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Program> m_program;
    std::unique_ptr<MainWindow> m_window;

    // Defaults to the effect with the full declaration; pass 礼花背景 for the damaged one.
    SettingsPanel* openPanel(const QString& entry = QStringLiteral("下雨背景"))
    {
        openEntry(*m_window, entry);
        // No helper: the preview fails quietly (its failure goes to the scripted dialogs).
        triggerAction(m_window.get(), "settingsAction");
        return m_window->settingsPanel();
    }

private slots:
    void init()
    {
        m_program = std::make_unique<Program>();
        m_window
            = std::make_unique<MainWindow>(m_program->dir.path() + '/', m_program->dialogs(), testParts());
        // The path names a file that is never created, so the preview never starts and nothing
        // waits on it.
        m_window->previewClient()->setHelperPath(m_program->dir.filePath("no-helper"));
        m_window->show();
        // The window must be exposed before the keyboard and focus checks can pass.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Resets the window before the program, because the window was built on the program's folder.
    void cleanup()
    {
        m_window.reset();
        m_program.reset();
    }

    // Each field takes a good value into the code, and names a bad one beside itself.
    void fieldsWriteTheCode_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inCode");
        QTest::addColumn<QString>("note");
        QTest::newRow("colour") << 0 << "#ABCDEF"
                                << "const colour = '#abcdef';"
                                << "";
        // A refused value leaves the code at its declared default and puts a note beside the
        // field.
        QTest::newRow("colour refused") << 0 << "blue"
                                        << "const colour = '#112233';"
                                        << "不是颜色";
        QTest::newRow("number") << 1 << "1200"
                                << "const speed = 1200;"
                                << "";
        // 5000 lies above the declared range 100～2000, so it is written as 2000 and the note says
        // so.
        QTest::newRow("number clamped") << 1 << "5000"
                                        << "const speed = 2000;"
                                        << "已改为 2000";
        // Typed text goes into the h1 escaped: "<b>&" becomes "&lt;b&gt;&amp;".
        QTest::newRow("text escaped") << 2 << "<b>&"
                                      << "<h1>&lt;b&gt;&amp;</h1>"
                                      << "";
    }
    void fieldsWriteTheCode()
    {
        QFETCH(int, index);
        QFETCH(QString, typed);
        QFETCH(QString, inCode);
        QFETCH(QString, note);
        SettingsPanel* panel = openPanel();
        QVERIFY(panel);
        // The offscreen platform may never activate a window, so there the wait is skipped.
        QTRY_VERIFY(panel->isActiveWindow() || QGuiApplication::platformName() == u"offscreen");
        QWidget* field = panel->fieldOf(index);
        field->setFocus();
        // The integer setting is a QDoubleSpinBox; the colour and text settings are line edits.
        if (auto* spin = qobject_cast<QDoubleSpinBox*>(field)) {
            spin->selectAll();
            QTest::keyClicks(spin, typed);
            QTest::keyClick(spin, Qt::Key_Return);
        } else {
            auto* line = qobject_cast<QLineEdit*>(field);
            QVERIFY(line);
            line->selectAll();
            QTest::keyClicks(line, typed);
            QTest::keyClick(line, Qt::Key_Return);
        }
        QVERIFY2(m_window->codeView()->text().contains(inCode), qPrintable(m_window->codeView()->text()));
        QVERIFY2(panel->noteOf(index).contains(note), qPrintable(panel->noteOf(index)));
        // A good value must leave no note at all, not merely one that contains an empty string.
        QCOMPARE(panel->noteOf(index).isEmpty(), note.isEmpty());
    }

    void otherFieldsWriteTheCode()
    {
        SettingsPanel* panel = openPanel();
        qobject_cast<QCheckBox*>(panel->fieldOf(3))->click();
        QVERIFY(m_window->codeView()->text().contains(QStringLiteral("const on = false;")));
        qobject_cast<QComboBox*>(panel->fieldOf(4))->setCurrentIndex(1);
        QVERIFY(m_window->codeView()->text().contains(QStringLiteral("const side = '右';")));
        // A list item added through the colour dialog, one removed; never fewer than declared.
        panel->setColourAsker([](const QColor&, QWidget*) { return QColor(0x10, 0x20, 0x30); });
        auto* list = qobject_cast<QListWidget*>(panel->fieldOf(5));
        QPushButton* add = nullptr;
        QPushButton* remove = nullptr;
        // Assumes the list's parent holds exactly two buttons: 添加 is taken as add, any other as
        // remove.
        for (QPushButton* button : list->parentWidget()->findChildren<QPushButton*>()) {
            (button->text() == u"添加" ? add : remove) = button;
        }
        add->click();
        QVERIFY(
            m_window->codeView()->text().contains(QStringLiteral("const list = ['#ffffff', '#102030'];")));
        list->setCurrentRow(0);
        remove->click();
        // Trace: ['#ffffff'] plus the asked colour gives two items, and removing row 0 leaves
        // ['#102030']. The second remove is refused, because the list may not drop below its
        // declared minimum of 1.
        remove->click();
        QVERIFY(m_window->codeView()->text().contains(QStringLiteral("const list = ['#102030'];")));
        QVERIFY(panel->noteOf(5).contains(QStringLiteral("1～3")));
        // The switch, the option and the list now differ from their defaults, and three marks are
        // expected.
        QCOMPARE(m_window->codeView()->marks().size(), 3);
    }

    // F6 gives the panel the keyboard; Tab walks its fields; Esc puts it away.
    void keyboard()
    {
        SettingsPanel* panel = openPanel();
        QVERIFY(panel->isVisible());
        // Opening the panel puts the keyboard on its first field.
        QTRY_COMPARE(QApplication::focusWidget(), panel->fieldOf(0));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Focus may land on a child of the spin box, such as its line edit, rather than on the box
        // itself.
        QTRY_VERIFY(panel->fieldOf(1)->isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == panel->fieldOf(1));
        // The spin box takes arrow keys, and the change reaches the code.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(m_window->codeView()->text().contains(QStringLiteral("const speed = 519;")));
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
    }

    // Values stay with their effect while the program runs; the data file is never written.
    void valuesKeptPerEffect()
    {
        SettingsPanel* panel = openPanel();
        const QByteArray file = readFile(m_program->dir.filePath("dat/0/下雨背景.wz"));
        const QString fileText = QString::fromUtf8(Effect);
        auto* line = qobject_cast<QLineEdit*>(panel->fieldOf(2));
        line->setText(QStringLiteral("改过"));
        // setText alone does not emit textEdited, so the signal is sent by hand to act like
        // typing.
        emit line->textEdited(line->text());
        const QString customised = m_window->codeView()->text();
        QVERIFY(customised.contains(QStringLiteral("<h1>改过</h1>")));

        openEntry(*m_window, QStringLiteral("礼花背景"));
        // The damaged effect has no kept values, so its status must not claim any.
        QVERIFY(!panel->statusText().contains(QStringLiteral("保留着")));
        openEntry(*m_window, QStringLiteral("下雨背景"));
        QCOMPARE(m_window->codeView()->text(), customised);
        QVERIFY(panel->statusText().contains(QStringLiteral("保留着")));
        QCOMPARE(qobject_cast<QLineEdit*>(panel->fieldOf(2))->text(), QStringLiteral("改过"));
        // Byte for byte, the data file is the same as before the edit.
        QCOMPARE(readFile(m_program->dir.filePath("dat/0/下雨背景.wz")), file);

        panel->findChild<QPushButton*>(QStringLiteral("restoreDefaultsButton"))->click();
        // Restoring defaults gives back the effect as written, without the byte-order mark.
        QCOMPARE(m_window->codeView()->text(), fileText);
        QVERIFY(!panel->statusText().contains(QStringLiteral("保留着")));
    }

    // A damaged declaration: the effect is shown and copied as it is; the panel names the line,
    // and the settings that do read still work.
    void damagedDeclarationNamesItsLine()
    {
        SettingsPanel* panel = openPanel(QStringLiteral("礼花背景"));
        const QString file = QString::fromUtf8(Damaged);
        QCOMPARE(m_window->codeView()->text(), file);
        // The status text is shown in the failure message, to tell which line it named.
        QVERIFY2(panel->statusText().contains(QStringLiteral("第 3 行")), qPrintable(panel->statusText()));
        QVERIFY(panel->fieldOf(0));
        QVERIFY(!panel->fieldOf(1));
        m_window->codeView()->selectAll();
        triggerAction(m_window.get(), "copyAction");
        // The damaged effect is copied exactly as its file holds it, with nothing rewritten.
        QCOMPARE(QApplication::clipboard()->text(), file);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the clipboard need.
QTEST_MAIN(TestSettingsPanel)
#include "tst_settingspanel.moc"
