#pragma once

namespace zarnivo {

class MusicPlayer;

// The one entry point of the MIDI player module: a new player on the default audio output, or
// null when there is no memory for one. The caller owns it.
using CreateMidiPlayer = MusicPlayer* (*)();
inline constexpr const char* CreateMidiPlayerSymbol = "zarnivo_create_midi_player";

} // namespace zarnivo
