// The preview window as a user meets it: its menu in Chinese and without what a preview cannot
// do, Esc for the page first, a rerun that recovers whatever the page did, a strip that cuts long
// problems with "…", and a place that never covers the main window's title bar, toolbar or
// catalogue. On Xvfb with a window manager, mouse and keys come through the X server (xdotool)
// and the window manager's real frame counts.

#include "core/InterfaceLanguage.h"
#include "preview/helper/PreviewProfile.h"
#include "preview/helper/PreviewWindow.h"
#include "tests/support/PageScript.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>

using namespace zarnivo;
using namespace zarnivo::test;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

// The widget of the view that takes its input.
QWidget* viewInput(QWebEngineView* view)
{
    return view->focusProxy() ? view->focusProxy() : view;
}

// A click at a point of the view: through the X server where there is one.
bool click(QWebEngineView* view, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    if (onX11()) {
        // The X server counts device pixels.
        const QPoint global = view->mapToGlobal(at) * view->devicePixelRatioF();
        return xdotool({ "mousemove", QString::number(global.x()), QString::number(global.y()), "sleep",
            "0.1", "click", button == Qt::RightButton ? "3" : "1" });
    }
    QTest::mouseClick(viewInput(view), button, {}, at);
    return true;
}

// Keys as xdotool names them, to the focused window.
bool pressKeys(QWebEngineView* view, const QStringList& keys)
{
    if (onX11())
        return xdotool(QStringList { "key", "--delay", "60" } + keys);
    for (const QString& key : keys) {
        if (key == QLatin1String("Escape"))
            QTest::keyClick(viewInput(view), Qt::Key_Escape);
        else if (key == QLatin1String("ctrl+w"))
            QTest::keyClick(viewInput(view), Qt::Key_W, Qt::ControlModifier);
        else if (key == QLatin1String("plus"))
            QTest::keyClick(viewInput(view), '+');
        else
            QTest::keyClick(viewInput(view), key.at(0).toLatin1());
    }
    return true;
}

// Equal but for the odd pixel that scaling the screen rounds away.
bool near(const QRect& a, const QRect& b)
{
    const int slack = qFuzzyCompare(qApp->devicePixelRatio(), 1.0) ? 0 : 1;
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack
        && std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

QString describe(const QRect& rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QMenu* openMenu()
{
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

QString effectCode(const QString& relativePath)
{
    QFile file(QStringLiteral(ZARNIVO_SOURCE_DIR "/content/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestPreviewWindow : public QObject {
    Q_OBJECT

private:
    PreviewProfile* m_profile = nullptr;
    PreviewWindow* m_window = nullptr;

    bool show(const QString& html, const QString& title = QStringLiteral("测试"))
    {
        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        m_window->showEffect(title, html);
        return loaded.wait(20000) && loaded.first().first().toBool()
            && QTest::qWaitForWindowExposed(m_window, 10000);
    }

private slots:
    void initTestCase()
    {
        // As both programs do at start, whatever the locale.
        const QStringList loaded
            = installQtChineseTranslations(qApp, { QStringLiteral("qtbase"), QStringLiteral("qtwebengine") });
        QCOMPARE(loaded.size(), 2);
        m_profile = new PreviewProfile(this);
    }

    void init()
    {
        m_window = new PreviewWindow(m_profile, PreviewPage::DialogPolicy::AnswerAtOnce);
        // Whole on the screen, where the mouse can reach all of it.
        m_window->setGeometry(
            QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(40, 60),
                QSize(640, 480)));
    }

    void cleanup()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        delete m_window;
        m_window = nullptr;
    }

    // The page's menu, opened with the mouse, speaks Chinese and offers nothing that would leave
    // the effect: no Back, Forward, Save page or View page source.
    void pageMenuIsChineseAndTrimmed()
    {
        QVERIFY(show(QStringLiteral("<p style='font-size:40px'>右键菜单</p>")));
        QVERIFY(click(m_window->view(), QPoint(200, 300), Qt::RightButton));
        QTRY_VERIFY_WITH_TIMEOUT(openMenu(), 15000);
        QStringList texts;
        for (const QAction* action : openMenu()->actions()) {
            if (!action->isSeparator())
                texts << action->text();
        }
        QVERIFY2(texts.contains(QStringLiteral("重新运行")), qPrintable(texts.join('|')));
        for (const QWebEnginePage::WebAction gone : { QWebEnginePage::Back, QWebEnginePage::Forward,
                 QWebEnginePage::SavePage, QWebEnginePage::ViewSource })
            QVERIFY(!openMenu()->actions().contains(m_window->page()->action(gone)));
        // The engine's own texts are Chinese too (they would be "Copy", "Back" ... without the
        // translations), and the actions taken out refuse to run.
        QCOMPARE(m_window->page()->action(QWebEnginePage::Back)->text(), QStringLiteral("后退"));
        QCOMPARE(m_window->page()->action(QWebEnginePage::Copy)->text(), QStringLiteral("复制"));
        openMenu()->close();
        const QUrl document = m_window->page()->url();
        m_window->page()->triggerAction(QWebEnginePage::ViewSource);
        m_window->page()->triggerAction(QWebEnginePage::Back);
        QTest::qWait(500);
        QCOMPARE(m_window->page()->url(), document);
    }

    // Whatever the page did, running it again brings the effect back.
    void rerunRecoversWhateverThePageDid_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("went to an empty page") << "location.href = 'about:blank'";
        QTest::newRow("emptied itself") << "document.open(); document.close()";
        QTest::newRow("replaced its body") << "document.body.innerHTML = ''";
    }
    void rerunRecoversWhateverThePageDid()
    {
        QFETCH(QString, script);
        QVERIFY(show(QStringLiteral("<p id=mark>特效在此</p>")));
        evaluate(m_window->page(), script);
        QTRY_VERIFY_WITH_TIMEOUT(
            evaluate(m_window->page(), QStringLiteral("document.getElementById('mark') ? 1 : 0")).toInt()
                == 0,
            15000);

        QSignalSpy loaded(m_window->page(), &PreviewPage::documentLoaded);
        m_window->rerun();
        QVERIFY(loaded.wait(20000));
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(m_window->page(), QStringLiteral("(document.getElementById('mark') || {}).textContent"))
                .toString(),
            QStringLiteral("特效在此"), 15000);
    }

    // 计算器(一) clears with Esc: the page has it, the window stays. Esc the page leaves alone
    // closes the window, and Ctrl+W always does.
    void escapeGoesToThePageFirst()
    {
        const QString code = effectCode(QStringLiteral("6/计算器(一).wz"));
        QVERIFY(!code.isEmpty());
        QSignalSpy closed(m_window, &PreviewWindow::closed);
        QVERIFY(show(code, QStringLiteral("计算器(一)")));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 10000));
        const auto output = [this] {
            return evaluate(
                m_window->page(), QStringLiteral("document.querySelector('.zv-calc1-out').textContent"))
                .toString();
        };
        // Into the calculator, away from its keys.
        const QVariantList box = evaluate(m_window->page(),
            QStringLiteral("(r => [r.left + 20, r.top + 10])(document.querySelector('.zv-calc1-box')"
                           ".getBoundingClientRect())"))
                                     .toList();
        QCOMPARE(box.size(), 2);
        const qreal zoom = m_window->page()->zoomFactor();
        QVERIFY(
            click(m_window->view(), QPoint(int(box[0].toDouble() * zoom), int(box[1].toDouble() * zoom))));
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(m_window->page(), QStringLiteral("document.activeElement.className")).toString(),
            QStringLiteral("zv-calc1-box"), 10000);

        QVERIFY(pressKeys(m_window->view(), { "1", "2", "plus", "3" }));
        QTRY_COMPARE_WITH_TIMEOUT(output(), QStringLiteral("12+3"), 10000);
        QVERIFY(pressKeys(m_window->view(), { "Escape" }));
        QTRY_COMPARE_WITH_TIMEOUT(output(), QStringLiteral("0"), 10000);
        QTest::qWait(300);
        QVERIFY(m_window->isVisible());
        QCOMPARE(closed.count(), 0);

        // Outside the calculator nobody takes Esc.
        QVERIFY(
            click(m_window->view(), QPoint(m_window->view()->width() - 10, m_window->view()->height() - 10)));
        QTRY_COMPARE_WITH_TIMEOUT(
            evaluate(m_window->page(), QStringLiteral("document.activeElement.tagName")).toString(),
            QStringLiteral("BODY"), 10000);
        QVERIFY(pressKeys(m_window->view(), { "Escape" }));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 10000);
        QCOMPARE(closed.count(), 1);

        // Ctrl+W closes even inside the calculator.
        QVERIFY(show(code, QStringLiteral("计算器(一)")));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 10000));
        evaluate(m_window->page(), QStringLiteral("document.querySelector('.zv-calc1-box').focus()"));
        QVERIFY(pressKeys(m_window->view(), { "ctrl+w" }));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 10000);
        QCOMPARE(closed.count(), 2);
    }

    // A page that listens to Esc has it, whether or not it prevents the default (浮动提示 hides its
    // tip with it): the window stays.
    void escapeHeardByThePageKeepsTheWindow_data()
    {
        QTest::addColumn<QString>("handler");
        QTest::newRow("listener")
            << "document.addEventListener('keydown', e => { if (e.key === 'Escape') heard = 1 })";
        QTest::newRow("onkeydown") << "document.onkeydown = e => { if (e.key === 'Escape') heard = 1 }";
    }
    void escapeHeardByThePageKeepsTheWindow()
    {
        QFETCH(QString, handler);
        QVERIFY(show(QStringLiteral("<p>提示</p><script>var heard = 0; %1</script>").arg(handler)));
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window, 10000));
        QVERIFY(click(m_window->view(), QPoint(200, 10)));
        QVERIFY(pressKeys(m_window->view(), { "Escape" }));
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(m_window->page(), QStringLiteral("heard")).toInt(), 1, 10000);
        QTest::qWait(500);
        QVERIFY(m_window->isVisible());
    }

    // A problem too long for the strip ends in "…"; the hint holds all of it.
    void longProblemIsElided()
    {
        const QString message
            = QStringLiteral("很长的错误") + QString(300, QLatin1Char('x')) + QStringLiteral("结尾");
        QVERIFY(show(QStringLiteral("<script>throw new Error('%1')</script>").arg(message)));
        const auto* strip = m_window->findChild<QLabel*>(QStringLiteral("reportStrip"));
        QVERIFY(strip);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->reports().isEmpty(), 15000);
        QVERIFY2(m_window->stripText().endsWith(QChar(0x2026)), qPrintable(m_window->stripText()));
        QVERIFY(!m_window->stripText().contains(QStringLiteral("结尾")));
        QVERIFY(
            strip->fontMetrics().horizontalAdvance(m_window->stripText()) <= strip->contentsRect().width());
        QVERIFY(strip->toolTip().contains(message));
        // Wider, it shows more of it.
        const qsizetype before = m_window->stripText().size();
        m_window->resize(m_window->width() + 200, m_window->height());
        QTRY_VERIFY(m_window->stripText().size() > before);
    }

    // Beside the main window where there is room; else over its code window, never over its
    // title bar, toolbar or catalogue; the window manager's frame included. Then where the user
    // last moved it.
    void placement_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("at its drawn place") << "drawn";
        QTest::newRow("maximised") << "maximised";
        QTest::newRow("at the right edge") << "right";
    }
    void placement()
    {
        QFETCH(QString, owner);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The main window's frame, and its parts (title bar and toolbar above, catalogue left)
        // around the code window.
        QRect ownerFrame(screen.topLeft() + QPoint(125, 148), QSize(627, 430));
        if (owner == QLatin1String("maximised"))
            ownerFrame = screen;
        else if (owner == QLatin1String("right"))
            ownerFrame.moveRight(screen.right());
        ownerFrame = ownerFrame.intersected(screen);
        const QRect codeWindow = ownerFrame.adjusted(ownerFrame.width() / 3, 70, -6, -6);
        const PreviewPlacement placement { ownerFrame, screen, codeWindow };
        const QRect expected = previewGeometryBeside(placement);

        m_window->placeBeside(placement);
        QVERIFY(show(QStringLiteral("<p>位置</p>")));
        // The window manager's frame (a title bar) counts.
        if (onX11())
            QTRY_VERIFY_WITH_TIMEOUT(m_window->frameGeometry().top() < m_window->geometry().top(), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(near(m_window->frameGeometry(), expected),
            qPrintable(describe(m_window->frameGeometry()) + " != " + describe(expected)), 10000);
        const QRect above(
            ownerFrame.left(), ownerFrame.top(), ownerFrame.width(), codeWindow.top() - ownerFrame.top());
        const QRect left(
            ownerFrame.left(), ownerFrame.top(), codeWindow.left() - ownerFrame.left(), ownerFrame.height());
        const QRect placed = m_window->frameGeometry();
        QVERIFY2(!placed.intersects(above) && !placed.intersects(left), qPrintable(describe(placed)));

        // Moved by the user, closed, and opened again: where the user left it.
        const QPoint by = screen.topLeft() + QPoint(10, 10) - placed.topLeft();
        const QRect moved = placed.translated(by);
        m_window->setGeometry(m_window->geometry().translated(by));
        QTRY_VERIFY2_WITH_TIMEOUT(near(m_window->frameGeometry(), moved),
            qPrintable(describe(m_window->frameGeometry()) + " != " + describe(moved)), 10000);
        const QRect leftThere = m_window->frameGeometry();
        m_window->close();
        m_window->placeBeside(placement);
        QVERIFY(show(QStringLiteral("<p>再次</p>")));
        QTRY_VERIFY2_WITH_TIMEOUT(near(m_window->frameGeometry(), leftThere),
            qPrintable(describe(m_window->frameGeometry()) + " != " + describe(leftThere)), 10000);
    }
};

QTEST_MAIN(TestPreviewWindow)
#include "tst_previewwindow.moc"
