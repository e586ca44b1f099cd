#pragma once

#include "core/MessageDialogs.h"
#include "mainwindow/MainWindow.h"

#include <QString>
#include <memory>

namespace zarnivo::bench {

// Every box the window would show answered at once, unread.
MessageDialogs unansweredDialogs();

// The program's main window on a program folder, as the program composes it, with the preview
// helper of this build and the named entry picked in the catalogue (none when the folder lacks it).
std::unique_ptr<MainWindow> pickedEntryWindow(
    const QString& folder, const QString& entry, MessageDialogs dialogs = unansweredDialogs());

} // namespace zarnivo::bench
