#include "skin/SvgPictures.h"

#include "skin/PixelFile.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

namespace zarnivo {
namespace {

// A picture the build drew ahead, as it lies in the resources; null when there is none.
QImage drawnAheadImage(const QString& path, PixelFileHeader* header = nullptr)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return pixelFileImage(resource.data(), resource.size(), header);
}

// Draws a picture at the size and screen scale it is asked for, the first time it is asked:
// from the pixels the build drew ahead when they are exactly the pixels wanted, otherwise
// from the SVG. Nothing is read before the icon is first drawn.
class PictureIconEngine : public QIconEngine {
public:
    PictureIconEngine(QString svgPath, QString rasterBase)
        : m_svgPath(std::move(svgPath))
        , m_rasterBase(std::move(rasterBase))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap picture = scaledPixmap(rect.size() * scale, mode, state, scale);
        const QSize shown = picture.deviceIndependentSize().toSize();
        painter->drawPixmap(
            QRect(rect.topLeft()
                    + QPoint((rect.width() - shown.width()) / 2, (rect.height() - shown.height()) / 2),
                shown),
            picture);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // As QIcon asks: size in the screen's pixels, already multiplied by its scale.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize pixels = actualSize(size, mode, state);
        const QString key
            = QStringLiteral("%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(int(mode));
        if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd())
            return *cached;

        QPixmap pixmap = drawnAhead(pixels, scale);
        if (pixmap.isNull()) {
            pixmap = QPixmap(pixels);
            pixmap.fill(Qt::transparent);
            if (QSvgRenderer* picture = svgPicture(m_svgPath)) {
                QPainter painter(&pixmap);
                picture->render(&painter);
            }
        }
        if (mode == QIcon::Disabled) {
            QStyleOption option;
            option.palette = QApplication::palette();
            pixmap = QApplication::style()->generatedIconPixmap(QIcon::Disabled, pixmap, &option);
        }
        pixmap.setDevicePixelRatio(scale);
        m_cache.insert(key, pixmap);
        return pixmap;
    }

    // The largest size within the one asked for that keeps the picture's proportions: a
    // button smaller than its picture shows it smaller, never squeezed.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const QSize natural = naturalSize();
        return natural.isEmpty() ? size : natural.scaled(size, Qt::KeepAspectRatio);
    }

    QIconEngine* clone() const override { return new PictureIconEngine(m_svgPath, m_rasterBase); }
    QString key() const override { return QStringLiteral("zarnivo-picture"); }
    // Answered without reading the picture: asking must not cost a parse.
    bool isNull() override { return m_svgPath.isEmpty(); }

private:
    // The picture's own size: from the picture drawn ahead where there is one, which costs no
    // parse.
    QSize naturalSize()
    {
        if (!m_naturalSize.isValid()) {
            PixelFileHeader header;
            if (!drawnAheadImage(m_rasterBase + QStringLiteral(".pixels"), &header).isNull())
                m_naturalSize = QSize(int(header.ownWidth), int(header.ownHeight));
            else if (const QSvgRenderer* picture = svgPicture(m_svgPath))
                m_naturalSize = picture->defaultSize();
            else
                m_naturalSize = QSize(0, 0);
        }
        return m_naturalSize;
    }

    // The picture drawn ahead for this scale ("name.pixels" or "name@2x.pixels"), if its
    // size is exactly the pixels wanted; a null pixmap otherwise, so the SVG draws it sharp.
    QPixmap drawnAhead(const QSize& pixels, qreal scale) const
    {
        if (m_rasterBase.isEmpty())
            return {};
        const QImage ahead = drawnAheadImage(
            m_rasterBase + (scale > 1.5 ? QStringLiteral("@2x.pixels") : QStringLiteral(".pixels")));
        return ahead.size() == pixels ? QPixmap::fromImage(ahead) : QPixmap();
    }

    QString m_svgPath;
    QString m_rasterBase;
    QSize m_naturalSize;
    QHash<QString, QPixmap> m_cache;
};

// Chooses between a small and a large picture by the size asked for.
class SizedPictureIconEngine : public QIconEngine {
public:
    static constexpr int SmallExtent = 16;

    SizedPictureIconEngine(QIcon small, QIcon large)
        : m_small(std::move(small))
        , m_large(std::move(large))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        pick(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pick(size).pixmap(size, 1.0, mode, state);
    }

    // As QIcon asks: size in the screen's pixels, already multiplied by its scale.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        const QSize logical = (QSizeF(size) / scale).toSize();
        return pick(logical).pixmap(logical, scale, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pick(size).actualSize(size, mode, state);
    }

    QIconEngine* clone() const override { return new SizedPictureIconEngine(m_small, m_large); }
    QString key() const override { return QStringLiteral("zarnivo-sized-picture"); }
    bool isNull() override { return m_small.isNull() && m_large.isNull(); }

private:
    const QIcon& pick(const QSize& size) const
    {
        return std::max(size.width(), size.height()) <= SmallExtent ? m_small : m_large;
    }

    QIcon m_small;
    QIcon m_large;
};

} // namespace

QSvgRenderer* svgPicture(const QString& path)
{
    if (path.isEmpty()) // a skin without that picture
        return nullptr;
    static QHash<QString, std::shared_ptr<QSvgRenderer>> pictures;
    std::shared_ptr<QSvgRenderer>& picture = pictures[path];
    if (!picture)
        picture = std::make_shared<QSvgRenderer>(path);
    return picture->isValid() ? picture.get() : nullptr;
}

QIcon svgIcon(const QString& path)
{
    // Copies of one QIcon share its engine, and so the pixmaps it has drawn.
    static QHash<QString, QIcon> icons;
    if (const auto known = icons.constFind(path); known != icons.constEnd())
        return *known;
    // Pictures drawn ahead at build time sit under ":/raster/" by the same name.
    QString raster = path;
    raster.replace(0, 2, QStringLiteral(":/raster/"));
    raster.chop(4); // ".svg"
    if (!QFile::exists(raster + QStringLiteral(".pixels")))
        raster.clear();
    const QIcon icon(new PictureIconEngine(path, raster));
    icons.insert(path, icon);
    return icon;
}

} // namespace zarnivo

namespace zarnivo {

QIcon svgIcon(const QString& smallPath, const QString& largePath)
{
    return QIcon(new SizedPictureIconEngine(svgIcon(smallPath), svgIcon(largePath)));
}

} // namespace zarnivo
