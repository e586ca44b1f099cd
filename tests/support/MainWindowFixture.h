#pragma once

#include "mainwindow/MainWindow.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScriptedDialogs.h"

#include <memory>
#include <optional>

namespace zarnivo::test {

// The parts of a main window under test: the given music player (by default one that records and
// stays silent), the piece each switch-on plays (the first by default, so a test knows which),
// and a real preview client.
MainWindowParts testParts(std::unique_ptr<MusicPlayer> player = nullptr, int piece = 0);

// What the main-window tests share: each test has a fresh program folder and dialog script
// (newProgram() from init(), dropWindow() from cleanup()), and createWindow() makes its window
// on them; the window goes before its folder.
class MainWindowFixture {
protected:
    void newProgram()
    {
        m_window.reset();
        m_program.emplace();
        m_script = {};
    }
    void dropWindow()
    {
        m_window.reset();
        m_program.reset();
    }
    // A window on the current program folder, in place of the last one.
    MainWindow& createWindow(MainWindowParts parts = testParts())
    {
        m_window.reset();
        m_window = std::make_unique<MainWindow>(m_program->folder(), m_script.dialogs(), std::move(parts));
        return *m_window;
    }

    std::optional<ProgramFolder> m_program;
    ScriptedDialogs m_script;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace zarnivo::test
