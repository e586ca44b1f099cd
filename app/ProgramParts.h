#pragma once

#include "mainwindow/MainWindow.h"

namespace zarnivo {

// The parts the program's main window drives: the MIDI player module beside the program, loaded
// at the first switch-on and run on a thread of its own, on the desktop's audio, a piece drawn
// from the clock at each switch-on; and the client that starts the preview helper on the first
// preview.
MainWindowParts programParts(const QString& appFolder);

} // namespace zarnivo
