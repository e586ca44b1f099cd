// Renders an SVG picture to PNG: as a square of SIZE pixels (the program icon in the sizes a
// desktop's icon theme wants), or at its own size times N for SIZE "xN" (pictures drawn ahead for
// screens of that scale).
//   svg2png SOURCE.svg SIZE|xN TARGET.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: svg2png SOURCE.svg SIZE|xN TARGET.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    const QByteArray sizeArgument(argv[2]);
    const QSize size = sizeArgument.startsWith('x') ? renderer.defaultSize() * sizeArgument.mid(1).toInt()
                                                    : QSize(sizeArgument.toInt(), sizeArgument.toInt());
    if (!renderer.isValid() || size.isEmpty()) {
        std::fprintf(stderr, "svg2png: cannot render %s at %s\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "svg2png: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
