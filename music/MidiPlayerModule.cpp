// The MIDI player module: FluidSynth, loaded by the program on the first switch-on.
#include "music/MidiPlayerModule.h"

#include "music/MidiPlayer.h"

#include <new>
#include <type_traits>

extern "C" Q_DECL_EXPORT zarnivo::MusicPlayer* zarnivo_create_midi_player()
{
    static_assert(std::is_same_v<decltype(&zarnivo_create_midi_player), zarnivo::CreateMidiPlayer>);
    return new (std::nothrow) zarnivo::MidiPlayer();
}
