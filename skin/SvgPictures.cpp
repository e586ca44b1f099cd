#include "SvgPictures.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <memory>

namespace zarnivo {
namespace {

    class SvgIconEngine : public QIconEngine {
    public:
        explicit SvgIconEngine(QString path)
            : m_path(std::move(path))
        {
        }

        void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
        {
            const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
        }

        QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
        {
            return scaledPixmap(size, mode, state, 1.0);
        }

        QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
        {
            const QSize pixels = size * scale;
            const QString key = QStringLiteral("%1x%2/%3").arg(pixels.width()).arg(pixels.height()).arg(int(mode));
            if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd())
                return *cached;

            QPixmap pixmap(pixels);
            pixmap.fill(Qt::transparent);
            if (QSvgRenderer* picture = svgPicture(m_path)) {
                QPainter painter(&pixmap);
                picture->render(&painter);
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

        QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
        QIconEngine* clone() const override { return new SvgIconEngine(m_path); }
        QString key() const override { return QStringLiteral("zarnivo-svg"); }
        // Answered without reading the picture: asking must not cost a parse.
        bool isNull() override { return m_path.isEmpty(); }

    private:
        QString m_path;
        QHash<QString, QPixmap> m_cache;
    };

} // namespace

QSvgRenderer* svgPicture(const QString& path)
{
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
    // A picture drawn ahead at build time (":/raster/…png", with its @2x twin) is used as it is;
    // QIcon picks the variant for the screen's scale.
    QString raster = path;
    raster.replace(0, 2, QStringLiteral(":/raster/"));
    raster.replace(QLatin1String(".svg"), QLatin1String(".png"));
    const QIcon icon = QFile::exists(raster) ? QIcon(raster) : QIcon(new SvgIconEngine(path));
    icons.insert(path, icon);
    return icon;
}

} // namespace zarnivo
