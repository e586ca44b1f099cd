// Renders an SVG picture: as a square of SIZE pixels (the program icon in the sizes a desktop's
// icon theme wants), at its own size times N for SIZE "xN" (pictures drawn ahead for screens of
// that scale), or at exactly W by H pixels for SIZE "WxH" (a picture shown at another size than
// its own). TARGET is written as PNG, or as a pixel file when it ends in ".pixels".
//   svgrender SOURCE.svg SIZE|xN|WxH TARGET.png|TARGET.pixels

#include "skin/PixelFile.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

bool writePixelFile(const QImage& image, QSize ownSize, const QString& path)
{
    zarnivo::PixelFileHeader header;
    header.width = quint32(image.width());
    header.height = quint32(image.height());
    header.ownWidth = quint32(ownSize.width());
    header.ownHeight = quint32(ownSize.height());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(reinterpret_cast<const char*>(&header), sizeof header) != qint64(sizeof header))
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const qint64 rowBytes = qint64(image.width()) * 4;
        if (file.write(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes) != rowBytes)
            return false;
    }
    return file.flush();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: svgrender SOURCE.svg SIZE|xN|WxH TARGET.png|TARGET.pixels\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    const QByteArray sizeArgument(argv[2]);
    const QList<QByteArray> sides = sizeArgument.split('x');
    QSize size;
    if (sides.size() == 1)
        size = QSize(sides[0].toInt(), sides[0].toInt());
    else if (sides.size() == 2 && sides[0].isEmpty())
        size = renderer.defaultSize() * sides[1].toInt();
    else if (sides.size() == 2)
        size = QSize(sides[0].toInt(), sides[1].toInt());
    if (!renderer.isValid() || size.isEmpty()) {
        std::fprintf(stderr, "svgrender: cannot render %s at %s\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    const QString target = QString::fromLocal8Bit(argv[3]);
    const bool written = target.endsWith(QLatin1String(".pixels"))
        ? writePixelFile(image, renderer.defaultSize(), target)
        : image.save(target, "PNG");
    if (!written) {
        std::fprintf(stderr, "svgrender: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
