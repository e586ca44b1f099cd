/*
 * Checks the skin's pictures three ways: icons from svgIcon keep the SVG's proportions when a
 * button offers less room; pictures prepared ahead under :/raster/ match what QSvgRenderer draws
 * at the same pixel size to within one step per channel; and pixelFileImage rejects malformed
 * pixel files. initSkin runs once before any test. The two helpers in the anonymous namespace
 * serve only the comparison test. There, renderedFromSvg draws the reference at the shown pixmap's
 * size, and largestDifference measures how far the two pictures are apart.
 */
#include "skin/PixelFile.h"
#include "skin/Skin.h"
#include "skin/SvgPictures.h"

#include <QApplication>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace zarnivo;

namespace {

// The largest difference in any channel between two pictures of the same size.
int largestDifference(const QImage& a, const QImage& b)
{
    // Both pictures are brought to one format so each pixel is a single QRgb. The shown pixmap's
    // image may come in another format than the reference.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    // Only the left picture's size is walked, so the caller must compare sizes first, as
    // drawnAheadMatchesSvg does.
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            // Keeps a running maximum over all four channels. For example, channels differing by
            // 0, 1, 0 and 2 raise largest to 2.
            largest = std::max(
                { largest, std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                    std::abs(qBlue(l[x]) - qBlue(r[x])), std::abs(qAlpha(l[x]) - qAlpha(r[x])) });
        }
    }
    return largest;
}

QImage renderedFromSvg(const QString& path, QSize pixels)
{
    // A new QImage's buffer is uninitialised, so it is cleared to transparent. Otherwise, areas
    // the SVG leaves blank would hold whatever the memory held.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Rendering with no target rectangle fills the painter's whole device. The caller therefore
    // passes the shown pixmap's pixel size to get a picture drawn at the same resolution.
    QSvgRenderer(path).render(&painter);
    return image;
}

} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { initSkin(); }

    // A button smaller than its picture shows it smaller, never squeezed out of shape.
    void sizeKeepsProportions_data()
    {
        // Each row gives a picture resource, the room a button offers and the size the icon must
        // come out at.
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("toolbar picture, room to spare")
            << ":/toolbar/tb-copy.svg" << QSize(20, 20) << QSize(20, 20);
        // A square picture in a 20 x 18 button is bounded by the shorter side, so it is shown 18 x
        // 18 rather than stretched.
        QTest::newRow("toolbar picture, short button")
            << ":/toolbar/tb-copy.svg" << QSize(20, 18) << QSize(18, 18);
        // Here the height is the limit, so the width shrinks with it, from the 26 on offer to 23.
        QTest::newRow("wide picture") << ":/toolbar/tb-mail.svg" << QSize(26, 18) << QSize(23, 18);
        // The height is the limit again: 38 high leaves the logo 69 wide, one short of the room.
        QTest::newRow("logo in its button") << ":/app/logo.svg" << QSize(70, 38) << QSize(69, 38);
        QTest::newRow("menu icon, drawn from SVG only")
            << ":/menu/menu-about.svg" << QSize(16, 16) << QSize(16, 16);
    }

    void sizeKeepsProportions()
    {
        QFETCH(QString, picture);
        QFETCH(QSize, room);
        QFETCH(QSize, shown);
        const QIcon icon = svgIcon(picture);
        // Both the size the icon reports and the size of the pixmap it actually draws are
        // compared, so each must keep proportions.
        QCOMPARE(icon.actualSize(room), shown);
        QCOMPARE(icon.pixmap(room).size(), shown);
    }

    // What the build drew ahead is what the SVG draws at that size: a stale or misplaced
    // picture would show here, where at start-up it would simply be shown.
    void drawnAheadMatchesSvg_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QSize>("room");
        // The scale column is the device pixel ratio the pixmap is asked for.
        QTest::addColumn<qreal>("scale");
        QTest::newRow("toolbar 1x") << ":/toolbar/tb-help.svg" << QSize(20, 20) << 1.0;
        QTest::newRow("toolbar 2x") << ":/toolbar/tb-help.svg" << QSize(20, 20) << 2.0;
        QTest::newRow("wide toolbar picture") << ":/toolbar/tb-mail.svg" << QSize(26, 20) << 1.0;
        QTest::newRow("logo 1x") << ":/app/logo.svg" << QSize(70, 38) << 1.0;
        QTest::newRow("logo 2x") << ":/app/logo.svg" << QSize(70, 38) << 2.0;
        QTest::newRow("title button") << ":/skin/deepblue/btn-close-normal.svg" << QSize(16, 16) << 1.0;
    }

    void drawnAheadMatchesSvg()
    {
        QFETCH(QString, picture);
        QFETCH(QSize, room);
        QFETCH(qreal, scale);
        QString ahead = picture;
        // The leading ":/" is swapped for ":/raster/". For example, ":/toolbar/tb-help.svg"
        // becomes ":/raster/toolbar/tb-help.svg".
        ahead.replace(0, 2, QStringLiteral(":/raster/"));
        ahead.replace(
            QLatin1String(".svg"), scale > 1 ? QLatin1String("@2x.pixels") : QLatin1String(".pixels"));
        // The prepared file must exist, and a missing one fails with the path that was looked for.
        QVERIFY2(QFile::exists(ahead), qPrintable(ahead));

        // At scale 2 a 20 x 20 room asks for a pixmap of twice the pixels, with a device pixel
        // ratio of 2.
        const QPixmap shown = svgIcon(picture).pixmap(room, scale);
        // The reference uses the pixmap's pixel size, not the room, so both pictures have the same
        // pixel count at any scale.
        const QImage expected = renderedFromSvg(picture, shown.size());
        QCOMPARE(shown.devicePixelRatio(), scale);
        QCOMPARE(shown.size(), expected.size());
        // A tolerance of one per channel allows for rounding between the two ways of drawing.
        QVERIFY2(largestDifference(shown.toImage(), expected) <= 1, qPrintable(picture));
    }

    void pixelFileIsChecked_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // Builds a pixel file: a header with the given magic and size, its own size set equal to
        // that size, then pixelBytes bytes of 0x7f.
        const auto file = [](const char* magic, quint32 width, quint32 height, qint64 pixelBytes) {
            PixelFileHeader header;
            std::memcpy(header.magic, magic, 4);
            header.width = width;
            header.height = height;
            header.ownWidth = width;
            header.ownHeight = height;
            return QByteArray(reinterpret_cast<const char*>(&header), sizeof header)
                + QByteArray(pixelBytes, '\x7f');
        };
        // 2 x 3 pixels at four bytes each is exactly 24 bytes after the header, the only valid
        // row.
        QTest::newRow("2 x 3") << file("ZPX1", 2, 3, 2 * 3 * 4) << true;
        QTest::newRow("empty") << QByteArray() << false;
        // Six bytes are fewer than the four magic bytes plus a width, so not even the header is
        // whole.
        QTest::newRow("header cut short") << file("ZPX1", 2, 3, 0).left(6) << false;
        // One byte short of 24 means the pixels end early; the next row has four bytes more than
        // the size needs.
        QTest::newRow("pixels cut short") << file("ZPX1", 2, 3, 2 * 3 * 4 - 1) << false;
        QTest::newRow("trailing bytes") << file("ZPX1", 2, 3, 2 * 3 * 4 + 4) << false;
        // A different magic with otherwise correct sizes must still be refused.
        QTest::newRow("not a pixel file") << file("\x89PNG", 2, 3, 2 * 3 * 4) << false;
        QTest::newRow("no pixels") << file("ZPX1", 0, 0, 0) << false;
        // Width times height times four is about 7.4e19, past what a signed 64-bit size holds. A
        // size check must not wrap to a small number and accept the 16 bytes that follow.
        QTest::newRow("size that overflows") << file("ZPX1", 0xFFFFFFFF, 0xFFFFFFFF, 16) << false;
    }

    void pixelFileIsChecked()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        // pixelFileImage takes raw bytes and a length, and signals rejection with a null image.
        const QImage image = pixelFileImage(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        QCOMPARE(!image.isNull(), valid);
        // Only the valid row can reach here, and it was built 2 x 3.
        if (valid)
            QCOMPARE(image.size(), QSize(2, 3));
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
