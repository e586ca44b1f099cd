#pragma once

#include <QIcon>
#include <QString>

class QSvgRenderer;

namespace zarnivo {

// The skins' pictures, each parsed once per program run and shared by every window and state.
// Null when the path is empty, or the picture does not exist or is not valid SVG.
QSvgRenderer* svgPicture(const QString& path);

// An icon drawn from an SVG picture on demand: nothing is read until the icon is first drawn,
// and then only once for each size and screen scale. Where the build has drawn the picture
// ahead at exactly the pixels wanted, those pixels are used instead.
QIcon svgIcon(const QString& path);

// One icon with two pictures: the small one wherever it is drawn at 16 px or less (a menu), the
// large one elsewhere (a toolbar button), so one action can serve both.
QIcon svgIcon(const QString& smallPath, const QString& largePath);

} // namespace zarnivo
