#pragma once

#include <QString>
#include <QStringList>
#include <span>

namespace zarnivo {

// One category of the catalogue: its number is also the name of its subfolder of "dat", and
// each entry's name is the base name of its snippet file there.
struct Category {
    int number;
    QString name;
    QStringList entries;
};

// The fixed catalogue, in display order. Nothing adds, removes, renames or sorts it at run time.
std::span<const Category> catalogue();

} // namespace zarnivo
