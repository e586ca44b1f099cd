#include "music/SoundFontReads.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zarnivo {

// What a held name's reads expect: the stamp, and the blocks read while loading, by index.
struct HeldSoundFontName::Content {
    FileStamp stamp;
    bool loading = true;
    std::map<fluid_long_long_t, QByteArray> layout;
    qsizetype layoutBytes = 0;
};

namespace {

using Content = HeldSoundFontName::Content;

// FluidSynth parses a SoundFont's layout a few bytes at a time (some 80,000 reads for
// FluidR3_GM); the file is read in blocks of this size instead, aligned to it.
constexpr fluid_long_long_t BlockSize = 64 * 1024;

// A layout larger than this is not kept (a SoundFont's is some hundred kilobytes; its samples
// are not read while loading): what is not kept is read from the file, checked like samples.
constexpr qsizetype MaxLayoutBytes = 16 * 1024 * 1024;

// The held names. FluidSynth opens a SoundFont from whichever thread renders, so the table, and
// a content while it is loading, are shared under this lock.
std::mutex heldNamesLock;
std::map<std::string, std::shared_ptr<Content>, std::less<>>& heldNames()
{
    static std::map<std::string, std::shared_ptr<Content>, std::less<>> names;
    return names;
}

std::shared_ptr<Content> heldContent(const char* name)
{
    const std::lock_guard lock(heldNamesLock);
    const auto found = heldNames().find(std::string_view(name));
    return found == heldNames().end() ? nullptr : found->second;
}

struct OpenSoundFont {
    int fd = -1;
    fluid_long_long_t offset = 0;
    std::shared_ptr<Content> held; // null for a file no player holds: read as it is
    fluid_long_long_t blockIndex = -1; // the block last read, held in `block`
    QByteArray block;
};

bool isLoading(const Content& held)
{
    const std::lock_guard lock(heldNamesLock);
    return held.loading;
}

// Up to BlockSize bytes of the block at index: fewer at the end of the file. Empty on failure.
QByteArray readBlock(int fd, fluid_long_long_t index)
{
    QByteArray block(qsizetype(BlockSize), Qt::Uninitialized);
    const off_t start = off_t(index * BlockSize);
    qsizetype done = 0;
    while (done < block.size()) {
        const ssize_t got = ::pread(fd, block.data() + done, size_t(block.size() - done), start + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return {};
        if (got == 0)
            break;
        done += got;
    }
    block.truncate(done);
    return block;
}

// The block at index as this open file is to see it; false when it cannot be read. A held
// file's blocks are the layout kept at loading, or the file's own while it is still the content
// that was loaded; once it is not, silence.
bool fetchBlock(OpenSoundFont& file, fluid_long_long_t index)
{
    if (file.blockIndex == index)
        return true;
    file.blockIndex = -1;
    if (file.held) {
        const std::lock_guard lock(heldNamesLock);
        if (!file.held->loading) {
            const auto kept = file.held->layout.find(index);
            if (kept != file.held->layout.end()) {
                file.block = kept->second;
                file.blockIndex = index;
                return true;
            }
        }
    }
    QByteArray block = readBlock(file.fd, index);
    if (file.held) {
        Content& held = *file.held;
        // Checked after reading: bytes of a content written since loading come with a new stamp.
        const bool unchanged = fileStamp(file.fd) == held.stamp;
        const std::lock_guard lock(heldNamesLock);
        if (held.loading) {
            // A file that changes while it loads fails to load.
            if (block.isNull() || !unchanged)
                return false;
            if (held.layoutBytes + block.size() <= MaxLayoutBytes
                && held.layout.try_emplace(index, block).second)
                held.layoutBytes += block.size();
        } else if (block.isNull() || !unchanged) {
            // Samples of a content that is gone.
            block = QByteArray(qsizetype(BlockSize), '\0');
        }
    } else if (block.isNull()) {
        return false;
    }
    file.block = std::move(block);
    file.blockIndex = index;
    return true;
}

void* openSoundFont(const char* name)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto* file = new OpenSoundFont;
    file->fd = fd;
    file->held = heldContent(name);
    return file;
}

int readSoundFont(void* buffer, fluid_long_long_t count, void* handle)
{
    auto* file = static_cast<OpenSoundFont*>(handle);
    auto* into = static_cast<char*>(buffer);
    if (count < 0)
        return FLUID_FAILED;
    fluid_long_long_t done = 0;
    while (done < count) {
        const fluid_long_long_t at = file->offset + done;
        if (!fetchBlock(*file, at / BlockSize))
            return FLUID_FAILED;
        const fluid_long_long_t within = at % BlockSize;
        const fluid_long_long_t available = file->block.size() - within;
        if (available <= 0) {
            // Past the end of the file: an error, except for a held file's samples after
            // loading, which read as silence like any others that cannot be read.
            if (!file->held || isLoading(*file->held))
                return FLUID_FAILED;
            std::memset(into + done, 0, size_t(count - done));
            break;
        }
        const fluid_long_long_t part = std::min(count - done, available);
        std::memcpy(into + done, file->block.constData() + within, size_t(part));
        done += part;
    }
    file->offset += count;
    return FLUID_OK;
}

int seekSoundFont(void* handle, fluid_long_long_t offset, int origin)
{
    auto* file = static_cast<OpenSoundFont*>(handle);
    fluid_long_long_t base = 0;
    if (origin == SEEK_CUR) {
        base = file->offset;
    } else if (origin == SEEK_END) {
        // A held file keeps the size it was loaded with.
        if (file->held) {
            base = file->held->stamp.size;
        } else {
            const std::optional<FileStamp> stamp = fileStamp(file->fd);
            if (!stamp)
                return FLUID_FAILED;
            base = stamp->size;
        }
    } else if (origin != SEEK_SET) {
        return FLUID_FAILED;
    }
    if (base + offset < 0)
        return FLUID_FAILED;
    file->offset = base + offset;
    return FLUID_OK;
}

fluid_long_long_t tellSoundFont(void* handle)
{
    return static_cast<OpenSoundFont*>(handle)->offset;
}

int closeSoundFont(void* handle)
{
    auto* file = static_cast<OpenSoundFont*>(handle);
    ::close(file->fd);
    delete file;
    return FLUID_OK;
}

} // namespace

std::optional<FileStamp> fileStamp(int fd)
{
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileStamp { qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
}

bool addGuardedSoundFontLoader(fluid_synth_t* synth, fluid_settings_t* settings)
{
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings);
    if (!loader)
        return false;
    fluid_sfloader_set_callbacks(
        loader, openSoundFont, readSoundFont, seekSoundFont, tellSoundFont, closeSoundFont);
    // The synth owns it from here, and tries it before the loaders it had.
    fluid_synth_add_sfloader(synth, loader);
    return true;
}

HeldSoundFontName::HeldSoundFontName(QByteArray name, FileStamp stamp)
    : m_name(std::move(name))
    , m_content(std::make_shared<Content>())
{
    m_content->stamp = stamp;
    const std::lock_guard lock(heldNamesLock);
    heldNames().insert_or_assign(m_name.toStdString(), m_content);
}

HeldSoundFontName::~HeldSoundFontName()
{
    if (m_name.isEmpty())
        return;
    const std::lock_guard lock(heldNamesLock);
    heldNames().erase(m_name.toStdString());
}

HeldSoundFontName::HeldSoundFontName(HeldSoundFontName&& other) noexcept
    : m_name(std::exchange(other.m_name, QByteArray()))
    , m_content(std::move(other.m_content))
{
}

HeldSoundFontName& HeldSoundFontName::operator=(HeldSoundFontName&& other) noexcept
{
    std::swap(m_name, other.m_name);
    std::swap(m_content, other.m_content);
    return *this;
}

void HeldSoundFontName::loaded()
{
    if (!m_content)
        return;
    const std::lock_guard lock(heldNamesLock);
    m_content->loading = false;
}

} // namespace zarnivo
