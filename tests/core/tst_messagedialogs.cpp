/*
 * Tests the message dialogs at two levels. MessageDialogs is built with a function that receives
 * each MessageRequest and returns a result, so the first tests check the request contents and how
 * askExit reads the answer without showing any window. The later tests show the real
 * SkinnedMessageBox through present(exitQuestionRequest()), which blocks until the box closes. A
 * ModalWatchdog runs a callback on the modal window while it is up; the callback inspects the
 * window and ends it by a click, a key or a close, and the test then compares the returned result.
 */
#include "core/MessageDialogs.h"
#include "skin/SkinnedMessageBox.h"
#include "tests/support/ModalWatchdog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

// Keys as the user types them, each to whatever has the focus at that moment: "Tab", "Right",
// "Return", "Space", "Escape", "Y", "Alt+N"...
void typeKeys(const QStringList& keys)
{
    for (const QString& name : keys) {
        // Only the first combination of the parsed sequence is used, so a name such as "Alt+N"
        // becomes one key with its modifiers.
        const QKeyCombination key = QKeySequence::fromString(name)[0];
        // The focus is looked up again before each key, because keys such as Tab or Right move it;
        // if nothing has the focus, a failure naming the key is recorded.
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(focus, qPrintable(name));
        QTest::keyClick(focus, key.key(), key.keyboardModifiers());
    }
}

} // namespace

class TestMessageDialogs : public QObject {
    Q_OBJECT

private slots:
    void requests()
    {
        QList<MessageRequest> shown;
        int answer = ResultYes;
        // answer is read on every call, so whatever it holds at the time decides each result.
        MessageDialogs dialogs([&](const MessageRequest& request) {
            shown.append(request);
            return answer;
        });

        // Each call appends one request, so shown[0] is the missing-file warning and shown.last()
        // is the exit question.
        dialogs.reportMissingFile();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, MessageIcon::Warning);
        QCOMPARE(shown[0].caption, QStringLiteral("警 告"));
        QCOMPARE(shown[0].text, QStringLiteral("错误：某文件被改名、移走或删除！"));
        QCOMPARE(shown[0].buttons.size(), 1);
        QCOMPARE(shown[0].buttons[0].caption, QStringLiteral("确 定"));
        QCOMPARE(shown[0].buttons[0].result, int(ResultOk));
        QCOMPARE(shown[0].buttonCursor, Qt::CrossCursor);

        // askExit is true here because answer is still ResultYes.
        QVERIFY(dialogs.askExit());
        const MessageRequest& question = shown.last();
        QCOMPARE(question.icon, MessageIcon::Information);
        QCOMPARE(question.caption, QStringLiteral("询  问"));
        QCOMPARE(question.text, QStringLiteral("你确定要退出【Zarnivo】吗？"));
        QCOMPARE(question.buttons.size(), 2);
        QCOMPARE(question.buttons[0].caption, QStringLiteral("是(&Y)"));
        QCOMPARE(question.buttons[0].result, int(ResultYes));
        QCOMPARE(question.buttons[1].caption, QStringLiteral("否(&N)"));
        QCOMPARE(question.buttons[1].result, int(ResultNo));
        QCOMPARE(question.buttonCursor, Qt::PointingHandCursor);
    }

    void onlyYesMeansYes_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << int(ResultYes) << true;
        QTest::newRow("no") << int(ResultNo) << false;
        // askExit is true only for ResultYes; ResultNone, which the box returns when it is closed
        // by Escape or from the title bar, counts as no, and so does ResultOk.
        QTest::newRow("closed another way") << int(ResultNone) << false;
        QTest::newRow("ok") << int(ResultOk) << false;
    }
    void onlyYesMeansYes()
    {
        QFETCH(int, result);
        QFETCH(bool, yes);
        MessageDialogs dialogs([result](const MessageRequest&) { return result; });
        QCOMPARE(dialogs.askExit(), yes);
    }

    // The real box, once: it must block, show the request and return the button's result.
    void realBox_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        // Each row names the button clicked, or another way of ending the box, and the result
        // present must return.
        QTest::newRow("first button") << "button6" << int(ResultYes);
        QTest::newRow("second button") << "button7" << int(ResultNo);
        QTest::newRow("enter takes the focused first button") << "enter" << int(ResultYes);
        QTest::newRow("escape") << "escape" << int(ResultNone);
        QTest::newRow("closed from the title bar") << "close" << int(ResultNone);
    }
    void realBox()
    {
        QFETCH(QString, action);
        QFETCH(int, result);

        bool checked = false;
        // The callback runs while present is blocked. It checks the title, text, first caption,
        // cursor and button order, and waits for the first button to take the focus. It then sets
        // checked and ends the box by the row's action.
        ModalWatchdog watchdog([&](QWidget* modal) {
            auto* box = qobject_cast<SkinnedMessageBox*>(modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("询  问"));
            QCOMPARE(box->findChild<QLabel*>("text")->text(), QStringLiteral("你确定要退出【Zarnivo】吗？"));
            auto* yes = box->findChild<QPushButton*>("button6");
            auto* no = box->findChild<QPushButton*>("button7");
            QVERIFY(yes && no);
            QCOMPARE(yes->text(), QStringLiteral("是(&Y)"));
            QCOMPARE(yes->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(yes->x() < no->x());
            QTRY_COMPARE(QApplication::focusWidget(), yes);
            checked = true;
            if (action == "enter")
                QTest::keyClick(yes, Qt::Key_Return);
            else if (action == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else if (action == "close")
                box->close();
            else
                QTest::mouseClick(box->findChild<QPushButton*>(action), Qt::LeftButton);
        });
        // present returns only after the box closes, so checked shows the callback ran, and no
        // active modal widget shows nothing was left open.
        const int answer = SkinnedMessageBox::present(MessageDialogs::exitQuestionRequest());
        // A failed check inside the callback only leaves the callback, so its recorded failure is
        // read here.
        QVERIFY2(!watchdog.failed(), qPrintable(watchdog.failure()));
        QVERIFY(checked);
        QCOMPARE(answer, result);
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The exit question's default button (是) is marked as such, whether or not it has the focus.
    void defaultButtonIsMarked()
    {
        QColor yesBorder;
        QColor noBorder;
        ModalWatchdog watchdog([&](QWidget* modal) {
            auto* yes = modal->findChild<QPushButton*>("button6");
            auto* no = modal->findChild<QPushButton*>("button7");
            QVERIFY(yes && no);
            QVERIFY(yes->isDefault());
            QVERIFY(!no->isDefault());
            // The focus is cleared so that the grab shows the default marking, not a focus frame.
            yes->clearFocus();
            QTRY_VERIFY(!yes->hasFocus() && !no->hasFocus());
            // The colour is sampled one pixel in from the left edge at half height, on the border,
            // and the two buttons must differ there.
            const auto border = [](QPushButton* button) {
                return button->grab().toImage().pixelColor(1, button->height() / 2);
            };
            yesBorder = border(yes);
            noBorder = border(no);
            // Closing the box lets present return so the two colours can be compared.
            modal->close();
        });
        SkinnedMessageBox::present(MessageDialogs::exitQuestionRequest());
        QVERIFY2(!watchdog.failed(), qPrintable(watchdog.failure()));
        QVERIFY2(yesBorder != noBorder, qPrintable(yesBorder.name() + " " + noBorder.name()));
    }

    // The exit question answered from the keyboard, with real key events to the focused widget.
    // Enter must press the button that has the focus: a slip of the hand must not end the program.
    void exitQuestionKeys_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("result");
        QTest::newRow("enter") << QStringList { "Return" } << int(ResultYes);
        QTest::newRow("keypad enter") << QStringList { "Enter" } << int(ResultYes);
        // Tab or Right moves the focus to the second button, and Return then presses that button
        // rather than the default; pressing Tab twice wraps the focus back to the first button.
        QTest::newRow("tab then enter") << QStringList { "Tab", "Return" } << int(ResultNo);
        QTest::newRow("right then enter") << QStringList { "Right", "Return" } << int(ResultNo);
        QTest::newRow("right, left, enter") << QStringList { "Right", "Left", "Return" } << int(ResultYes);
        QTest::newRow("tab twice then enter") << QStringList { "Tab", "Tab", "Return" } << int(ResultYes);
        // Space presses the focused button. Y and N, with or without Alt, pick their own button
        // wherever the focus is, while X and Ctrl+Y are ignored.
        QTest::newRow("space") << QStringList { "Space" } << int(ResultYes);
        QTest::newRow("tab then space") << QStringList { "Tab", "Space" } << int(ResultNo);
        QTest::newRow("y alone") << QStringList { "Y" } << int(ResultYes);
        QTest::newRow("n alone") << QStringList { "N" } << int(ResultNo);
        QTest::newRow("y with the focus on no") << QStringList { "Tab", "Y" } << int(ResultYes);
        QTest::newRow("alt+y") << QStringList { "Alt+Y" } << int(ResultYes);
        QTest::newRow("alt+n") << QStringList { "Alt+N" } << int(ResultNo);
        QTest::newRow("other letters do nothing, then esc")
            << QStringList { "X", "Ctrl+Y", "Escape" } << int(ResultNone);
        QTest::newRow("escape") << QStringList { "Escape" } << int(ResultNone);
    }
    void exitQuestionKeys()
    {
        QFETCH(QStringList, keys);
        QFETCH(int, result);

        ModalWatchdog watchdog([&](QWidget* modal) {
            QVERIFY(qobject_cast<SkinnedMessageBox*>(modal));
            // Typing waits until the window is active and the first button has the focus, so every
            // key lands in the box.
            QVERIFY(QTest::qWaitForWindowActive(modal));
            QTRY_COMPARE(QApplication::focusWidget(), modal->findChild<QPushButton*>("button6"));
            typeKeys(keys);
        });
        QCOMPARE(SkinnedMessageBox::present(MessageDialogs::exitQuestionRequest()), result);
        QVERIFY2(!watchdog.failed(), qPrintable(watchdog.failure()));
    }
};

// Uses the full application entry point, unlike the guiless tests, because real widgets are shown.
QTEST_MAIN(TestMessageDialogs)
#include "tst_messagedialogs.moc"
