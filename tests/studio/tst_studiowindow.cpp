/*
 * Tests the StudioWindow. Its nine-line text must fit its label whatever family the system
 * substitutes for the clerical face the skin names. The window must also open at a fixed offset
 * from its parent main window while staying inside the screen's available area. Each text row
 * inserts its own substitution, and cleanup removes it and reruns initSkin, so the next row starts
 * from the skin's own choices. The placement tests build a frameless 627 x 430 QWidget as the
 * parent. From its top left the studio window is expected 256 right and 88 down.
 */
#include "core/WindowPlacement.h"
#include "skin/Skin.h"
#include "studio/StudioWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

using namespace zarnivo;

class TestStudioWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initSkin(); }

    // QtTest calls this after each data row, not just once per test function.
    void cleanup()
    {
        // Back to the skin's own stand-ins for the clerical face.
        QFont::removeSubstitutions(QStringLiteral("隶书"));
        initSkin();
    }

    // Whatever face the system gives the clerical script, the nine lines fit the panel; the
    // skin's own stand-ins keep the drawn size.
    void textFitsEveryFace_data()
    {
        QTest::addColumn<QString>("face");
        // Only faces marked true must keep the 15 px size; for the others, only the fit is
        // checked.
        QTest::addColumn<bool>("keepsDrawnSize");
        QTest::newRow("LXGW WenKai") << "LXGW WenKai" << true;
        QTest::newRow("AR PL UKai") << "AR PL UKai CN" << true;
        QTest::newRow("Noto Serif CJK") << "Noto Serif CJK SC" << false;
        QTest::newRow("Noto Sans CJK") << "Noto Sans CJK SC" << false;
        QTest::newRow("Noto Sans Mono CJK") << "Noto Sans Mono CJK SC" << false;
        // No Chinese glyphs of its own: they come from the system's fallback.
        QTest::newRow("DejaVu Serif") << "DejaVu Serif" << false;
    }
    void textFitsEveryFace()
    {
        QFETCH(QString, face);
        QFETCH(bool, keepsDrawnSize);
        // A family that is not installed would leave the system's fallback under test rather than
        // this face.
        if (!QFontDatabase::hasFamily(face))
            QSKIP(qPrintable(face + " is not installed"));
        // insertSubstitution appends to the existing list, so the list is cleared first to make
        // this face the only choice.
        QFont::removeSubstitutions(QStringLiteral("隶书"));
        QFont::insertSubstitution(QStringLiteral("隶书"), face);

        // The window is made after the substitution, so its label's font resolves to the face
        // under test.
        StudioWindow studio;
        studio.show();
        QVERIFY(QTest::qWaitForWindowExposed(&studio));
        // The window keeps its size whatever the face, so the text has to adapt to the panel.
        QCOMPARE(studio.size(), QSize(266, 271));
        const auto* text = studio.findChild<QLabel*>("studioText");
        // Comparing resolved families shows the substitution took effect. For DejaVu Serif both
        // resolve to that family even though its Chinese glyphs come from elsewhere.
        QCOMPARE(QFontInfo(text->font()).family(), QFontInfo(QFont(face)).family());
        QCOMPARE(text->text().split('\n').size(), 9);
        // Where the glyphs of the nine lines really end: drawn without a limit, as the label draws them.
        QImage canvas(text->width(), 600, QImage::Format_ARGB32);
        // With a transparent start, any pixel with alpha above zero is ink.
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        painter.setFont(text->font());
        // The text is drawn with the label's own font, alignment and width, on a canvas 600 high
        // so no line is clipped below.
        painter.drawText(canvas.rect(), int(text->alignment()), text->text());
        painter.end();
        // inkBottom ends as the last inked row plus one and inkRight as the rightmost inked column
        // plus one. For example, ink on rows 3 to 140 gives inkBottom 141.
        int inkBottom = 0;
        int inkRight = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                // Any nonzero alpha counts, so antialiased edges count as ink too.
                if (qAlpha(canvas.pixel(x, y)) > 0) {
                    inkBottom = y + 1;
                    inkRight = qMax(inkRight, x + 1);
                }
            }
        }
        // The ink is compared with the area inside the label's margins, where its text is laid
        // out.
        const QRect shown = text->contentsRect();
        QVERIFY2(inkBottom <= shown.height() && inkRight <= shown.width(),
            qPrintable(QStringLiteral("%1 at %2 px reaches %3 x %4, the label shows %5 x %6")
                           .arg(face)
                           .arg(studio.textPixelSize())
                           .arg(inkRight)
                           .arg(inkBottom)
                           .arg(shown.width())
                           .arg(shown.height())));
        if (keepsDrawnSize)
            QCOMPARE(studio.textPixelSize(), 15);
        // The size is logged for every face, passing or not, to show how close each comes to the
        // edge.
        qInfo("%s: %d px, glyphs reach %d of %d px", qPrintable(face), studio.textPixelSize(), inkBottom,
            shown.height());
    }

    // The studio window stands at the same place over the main window wherever that is, and
    // stays on the screen.
    void followsTheMainWindow_data()
    {
        QTest::addColumn<QPoint>("mainWindowAt");
        QTest::addColumn<QPoint>("studioAt");
        // 125,148 plus the 256,88 offset gives 381,236.
        QTest::newRow("main window where it was drawn") << QPoint(125, 148) << QPoint(381, 236);
        // Moving the main window to 20,40 moves the studio window to 276,128, the same offset.
        QTest::newRow("main window moved") << QPoint(20, 40) << QPoint(276, 128);
    }
    void followsTheMainWindow()
    {
        QFETCH(QPoint, mainWindowAt);
        QFETCH(QPoint, studioAt);
        QWidget mainWindow;
        // Without a frame, the geometry set is the window itself, and no decoration shifts it.
        mainWindow.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        mainWindow.setGeometry(QRect(mainWindowAt, QSize(627, 430)));
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
        // The window system may place the window after show() returns, so the position is polled
        // until it matches.
        QTRY_COMPARE(mainWindow.geometry().topLeft(), mainWindowAt);

        // Parenting to mainWindow ties the studio window's lifetime to it, so the stack-allocated
        // parent deletes it at the end.
        auto* studio = new StudioWindow(&mainWindow);
        studio->show();
        QVERIFY(QTest::qWaitForWindowExposed(studio));
        QTRY_COMPARE(studio->geometry().topLeft(), studioAt);
        studio->close();
    }

    void staysOnTheScreenBesideAMainWindowOffIt_data()
    {
        QTest::addColumn<QPoint>("overhang"); // how far the main window sticks out, right and down
        QTest::newRow("off to the right") << QPoint(400, 0);
        QTest::newRow("off the bottom") << QPoint(0, 300);
        QTest::newRow("off the corner") << QPoint(500, 400);
    }
    void staysOnTheScreenBesideAMainWindowOffIt()
    {
        QFETCH(QPoint, overhang);
        QWidget mainWindow;
        mainWindow.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        // availableGeometry excludes panels and docks, so "on the screen" means within that area.
        const QRect available = mainWindow.screen()->availableGeometry();
        const QSize size(627, 430);
        // QRect::bottomRight lies one pixel inside, hence the extra 1,1. On a 1920 x 1080 area the
        // main window's corner lands at 1920 - 627, 1080 - 430 = 1293,650. An overhang of 400,0
        // then puts it 400 px past the right edge.
        mainWindow.setGeometry(QRect(
            available.bottomRight() + QPoint(1, 1) - QPoint(size.width(), size.height()) + overhang, size));
        mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));

        auto* studio = new StudioWindow(&mainWindow);
        studio->show();
        QVERIFY(QTest::qWaitForWindowExposed(studio));
        // contains() on a rectangle requires the whole studio window inside, not only its corner.
        QTRY_VERIFY2(available.contains(studio->geometry()),
            qPrintable(QStringLiteral("studio at %1,%2 on a %3 x %4 screen")
                           .arg(studio->x())
                           .arg(studio->y())
                           .arg(available.width())
                           .arg(available.height())));
        // Pulled in only as far as it has to be.
        const QPoint wanted = mainWindow.geometry().topLeft() + QPoint(256, 88);
        // Each axis either keeps the usual 256,88 offset or is pushed just against the matching
        // edge. An axis that did not overflow must not move.
        QVERIFY(studio->x() == wanted.x() || studio->geometry().right() == available.right());
        QVERIFY(studio->y() == wanted.y() || studio->geometry().bottom() == available.bottom());
        studio->close();
    }
};

QTEST_MAIN(TestStudioWindow)
#include "tst_studiowindow.moc"
