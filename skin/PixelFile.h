#pragma once

#include <QImage>
#include <QtGlobal>
#include <cstring>

namespace zarnivo {

// Pictures the build draws ahead are kept as plain pixels, stored uncompressed in the program's
// resources: showing one is a copy, where a PNG would cost a decode on every start. A pixel
// file is this header, then height rows of width premultiplied ARGB32 pixels in the byte order
// of the machine that built it (the one that runs it).
struct PixelFileHeader {
    char magic[4] = { 'Z', 'P', 'X', '1' };
    quint32 width = 0;
    quint32 height = 0;
    // The size the picture was designed at, which gives its proportions.
    quint32 ownWidth = 0;
    quint32 ownHeight = 0;
};

// The picture a pixel file holds, sharing the file's memory; null when the bytes are not one.
inline QImage pixelFileImage(const uchar* data, qint64 size, PixelFileHeader* headerOut = nullptr)
{
    PixelFileHeader header;
    if (!data || size < qint64(sizeof header))
        return {};
    std::memcpy(&header, data, sizeof header);
    if (headerOut)
        *headerOut = header;
    if (std::memcmp(header.magic, PixelFileHeader().magic, sizeof header.magic) != 0 || header.width == 0
        || header.height == 0 || header.width > 4096 || header.height > 4096
        || size != qint64(sizeof header) + qint64(header.width) * header.height * 4)
        return {};
    return QImage(data + sizeof header, int(header.width), int(header.height), int(header.width) * 4,
        QImage::Format_ARGB32_Premultiplied);
}

} // namespace zarnivo
