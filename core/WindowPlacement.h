#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace zarnivo {

// Where a window of `size` goes when it wants its top-left corner at `wanted` but must stay on
// the part of the screen it may use: shifted in just enough to fit. A window larger than that
// area keeps its top-left corner inside it, so its title bar stays reachable.
inline QPoint keptInside(QPoint wanted, QSize size, const QRect& available)
{
    const int x = qMax(available.left(), qMin(wanted.x(), available.right() + 1 - size.width()));
    const int y = qMax(available.top(), qMin(wanted.y(), available.bottom() + 1 - size.height()));
    return { x, y };
}

} // namespace zarnivo
