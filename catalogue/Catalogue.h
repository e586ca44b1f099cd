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

// What sets an entry apart from another of the same name in another category, for its hint and
// the preview's title; empty for the entries whose names are their own.
QString entryNote(int category, const QString& entry);
// The entry's name, with its note where it has one: "页面自动刷新（访客自选刷新间隔）".
QString entryTitle(int category, const QString& entry);

} // namespace zarnivo
