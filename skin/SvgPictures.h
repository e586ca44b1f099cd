#pragma once

#include <QIcon>
#include <QString>

class QSvgRenderer;

namespace zarnivo {

// The skins' pictures, each parsed once per program run and shared by every window and state.
// Null when the picture does not exist or is not valid SVG.
QSvgRenderer* svgPicture(const QString& path);

// An icon drawn from an SVG picture on demand: nothing is read until the icon is first drawn,
// and then only once, at any size and screen scale. Pictures the build has drawn ahead as PNG
// are taken from there instead.
QIcon svgIcon(const QString& path);

} // namespace zarnivo
