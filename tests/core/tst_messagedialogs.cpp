#include "core/MessageDialogs.h"
#include "skin/SkinnedMessageBox.h"
#include "tests/support/ModalWatchdog.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace zarnivo;
using namespace zarnivo::test;

class TestMessageDialogs : public QObject {
    Q_OBJECT

private slots:
    void requests()
    {
        QList<MessageRequest> shown;
        int answer = ResultYes;
        MessageDialogs dialogs([&](const MessageRequest& request) {
            shown.append(request);
            return answer;
        });

        dialogs.reportMissingFile();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].icon, MessageIcon::Warning);
        QCOMPARE(shown[0].caption, QStringLiteral("警 告"));
        QCOMPARE(shown[0].text, QStringLiteral("错误：某文件被改名、移走或删除！"));
        QCOMPARE(shown[0].buttons.size(), 1);
        QCOMPARE(shown[0].buttons[0].caption, QStringLiteral("确 定"));
        QCOMPARE(shown[0].buttons[0].result, int(ResultOk));
        QCOMPARE(shown[0].buttonCursor, Qt::CrossCursor);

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
        const int answer = SkinnedMessageBox::present(MessageDialogs::exitQuestionRequest());
        QVERIFY2(!watchdog.failed(), qPrintable(watchdog.failure()));
        QVERIFY(checked);
        QCOMPARE(answer, result);
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestMessageDialogs)
#include "tst_messagedialogs.moc"
