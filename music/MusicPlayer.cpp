#include "music/MusicPlayer.h"

namespace zarnivo {

QString libraryText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    bool space = false;
    for (const QChar c : text) {
        // Control characters (a SoundFont's garbage names among them) and broken text become
        // spaces, so a message shows only what can be read.
        const bool readable = c.isPrint() && c != QChar::ReplacementCharacter;
        if (!readable || c.isSpace()) {
            space = !clean.isEmpty();
            continue;
        }
        if (space)
            clean.append(QLatin1Char(' '));
        space = false;
        clean.append(c);
    }
    return clean;
}

} // namespace zarnivo
