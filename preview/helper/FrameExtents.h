#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace zarnivo {

// The frame the window manager puts around a top-level window (title bar and borders), as it
// states it in _NET_FRAME_EXTENTS, in the window's own pixels. Before the window is first shown
// the window manager is asked for it (_NET_REQUEST_FRAME_EXTENTS), so the window can be sized
// to fit its place before it appears. Nothing off X11, or when the window manager does not say
// within waitMs.
std::optional<QMargins> windowFrameExtents(QWidget* window, int waitMs = 500);

} // namespace zarnivo
