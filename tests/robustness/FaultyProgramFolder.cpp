/*
 * Builds a scratch program folder from copies of the built data files, then damages or repairs one
 * file at a time and records each file's current fault. The constructor copies the three texts,
 * the three music pieces and ten snippets, always including the one name found in two categories.
 * injectRandomFault draws a file and a fault and passes them to inject, which first clears
 * whatever stands at the file's path and then puts the new form in place. After every injection
 * the list of current FIFOs goes to a FifoWatch thread, which keeps trying to open each one for
 * writing and records every success, so takeOpenedFifos reports any FIFO that something held open
 * for reading. restoreAll writes every file back as it was copied.
 */
#include "tests/robustness/FaultyProgramFolder.h"

#include "catalogue/Catalogue.h"
#include "core/DataFile.h"
#include "tests/support/Files.h"

#include <QFile>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zarnivo::test {

// These names serve as keys in the test's fault figures and in its event notes; "?" is returned
// only for a value outside the enum.
const char* faultName(Fault fault)
{
    switch (fault) {
    case Fault::Removed:
        return "removed";
    case Fault::Folder:
        return "folder in its place";
    case Fault::Fifo:
        return "FIFO in its place";
    case Fault::Unreadable:
        return "unreadable";
    case Fault::Emptied:
        return "emptied";
    case Fault::InvalidBytes:
        return "invalid bytes";
    case Fault::OverCapacity:
        return "over the capacity";
    case Fault::Rewritten:
        return "rewritten";
    case Fault::Restored:
        return "restored";
    }
    return "?";
}

// Opening a FIFO for writing without blocking succeeds only while someone has it open for
// reading, and nobody but the program could: that is a fault, and a blocked program is let go
// again by it.
class FifoWatch {
public:
    // The thread starts in the member initializer; m_thread is declared after the mutex, the lists
    // and m_stop, so all of them are constructed before watch() first runs.
    FifoWatch()
        : m_thread([this] { watch(); })
    {
    }
    // Setting m_stop before join() ends the loop within one pass plus one 20 ms sleep.
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Replaces the whole list each time; each path is encoded once here to the local 8-bit form
    // that open() takes.
    void setFifos(const QStringList& paths)
    {
        std::lock_guard lock(m_mutex);
        m_paths.clear();
        for (const QString& path : paths)
            m_paths.push_back(QFile::encodeName(path));
    }
    // Hands back and empties the list, so each call reports only what was seen since the previous
    // call; a FIFO held open across several passes appears once for each pass.
    QStringList takeOpened()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_opened, {});
    }

private:
    // The mutex is held for a whole pass over the paths, so setFifos and takeOpened wait until the
    // pass ends.
    void watch()
    {
        while (!m_stop) {
            {
                std::lock_guard lock(m_mutex);
                for (const QByteArray& path : m_paths) {
                    // A non-blocking write-only open of a FIFO fails while no reader has it open;
                    // on a removed path or a folder the open also fails, and the path is skipped.
                    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0)
                        continue;
                    struct stat info { };
                    // The fstat test keeps out a path that has since become a regular file, for
                    // which the write-only open would also succeed.
                    if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                        m_opened << QFile::decodeName(path);
                    ::close(fd);
                }
            }
            // The sleep is outside the lock, so setFifos and takeOpened get their turn between
            // passes.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // m_mutex guards m_paths and m_opened; m_stop is atomic because the destructor writes it while
    // watch() reads it without the lock.
    std::mutex m_mutex;
    std::vector<QByteArray> m_paths;
    QStringList m_opened;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

namespace {

// Bytes that trip decoders: lone and truncated GBK lead bytes, bytes GBK never uses, NULs, lone
// CRs, broken and overlong UTF-8, and some plain text between them.
QByteArray garbage(QRandomGenerator& rng, int length)
{
    static const QList<QByteArray> pieces {
        "\x80",
        "\xFF",
        "\x81",
        "\xFE",
        "\xA1",
        "\x81\x30",
        QByteArray("\x00", 1),
        "\r",
        "\n",
        "\r\n",
        "\n\r",
        "\xC3",
        "\xE4\xB8",
        "\xED\xA0\x80",
        "\xC0\xAF",
        "\xD6\xD0",
        "\xB9\xFA",
        "<script>",
        "a",
        " ",
        "\t",
        "\xEF\xBB\xBF",
        "\xA1\xA1",
        "\x81\x39\xEE\x39",
    };
    // Whole pieces are appended until the length is reached, so the result can exceed length by
    // less than the longest piece; one time in four a single random byte goes in instead.
    QByteArray bytes;
    while (bytes.size() < length) {
        if (rng.bounded(4) == 0)
            bytes.append(char(rng.bounded(256)));
        else
            bytes.append(pieces.at(rng.bounded(int(pieces.size()))));
    }
    return bytes;
}

// The built file with some of its bytes overwritten, and perhaps cut short.
QByteArray corrupted(QRandomGenerator& rng, QByteArray bytes)
{
    // An empty file has no bytes to overwrite, so 64 bytes of garbage take its place.
    if (bytes.isEmpty())
        return garbage(rng, 64);
    // Each of the 1 to 8 hits puts up to 6 garbage bytes over the same number of bytes at a random
    // position; near the end the replaced span is cut short and the file grows. For example, size
    // 10, hit at 8 with 5 bytes: 2 bytes are replaced by 5, giving 13.
    const int hits = 1 + rng.bounded(8);
    for (int i = 0; i < hits; ++i) {
        const int at = rng.bounded(int(bytes.size()));
        const QByteArray part = garbage(rng, 1 + rng.bounded(6));
        bytes.replace(at, std::min<qsizetype>(part.size(), bytes.size() - at), part);
    }
    // One time in three the result is cut to a random length from 0 up to its full size, so it may
    // end up empty.
    if (rng.bounded(3) == 0)
        bytes.truncate(rng.bounded(int(bytes.size()) + 1));
    return bytes;
}

} // namespace

// The texts are added first and the pieces second, at indices 3 to 5 of m_files; Rewritten relies
// on that order when it copies another piece.
FaultyProgramFolder::FaultyProgramFolder(QRandomGenerator& rng)
    : m_fifoWatch(std::make_unique<FifoWatch>())
{
    const QString dat = QStringLiteral(ZARNIVO_DAT_DIR "/");
    for (const char* text : { "about.wz", "help.wz", "me.wz" })
        add(QStringLiteral("dat/") + QLatin1String(text), readFile(dat + QLatin1String(text)), false);
    for (int piece = 0; piece < 3; ++piece) {
        const QString name = QStringLiteral("music%1.mid").arg(piece);
        add(QStringLiteral("dat/") + name, readFile(dat + name), true);
    }

    // Every entry of every category, paired with its category number, which is what snippetPath
    // takes.
    QList<QPair<int, QString>> entries;
    for (const Category& category : catalogue()) {
        for (const QString& entry : category.entries)
            entries.append({ category.number, entry });
    }
    // The one name found in two categories, so that each must read its own file.
    QList<QPair<int, QString>> chosen { { 5, QStringLiteral("页面自动刷新") },
        { 6, QStringLiteral("页面自动刷新") } };
    // Random entries are drawn until ten distinct pairs are chosen; a pair drawn again is skipped,
    // so the catalogue must hold at least ten distinct pairs for the loop to end.
    while (chosen.size() < 10) {
        const auto& entry = entries.at(rng.bounded(int(entries.size())));
        if (!chosen.contains(entry))
            chosen.append(entry);
    }
    for (const auto& [category, name] : chosen) {
        const QString relative = snippetPath(category, name);
        // mid(4) drops the leading "dat/", since dat already ends in the data folder; "dat/3/x.wz"
        // is read from dat + "3/x.wz".
        add(relative, readFile(dat + relative.mid(4)), false);
    }
}

FaultyProgramFolder::~FaultyProgramFolder() = default;

// For example (3, "x") gives "dat/3/x.wz"; the test uses the same function to find the file behind
// a catalogue entry.
QString FaultyProgramFolder::snippetPath(int category, const QString& name)
{
    return QStringLiteral("dat/%1/%2.wz").arg(category).arg(name);
}

// The original bytes are kept, so that later faults can restore, corrupt or copy them; every file
// starts in the Restored state.
void FaultyProgramFolder::add(const QString& relative, const QByteArray& bytes, bool piece)
{
    m_folder.writeBytes(relative, bytes);
    m_files.append({ relative, bytes, piece, Fault::Restored });
}

// Whatever stands at the path is removed, be it a file, a folder or a FIFO, unless the file is
// already recorded as removed.
void FaultyProgramFolder::clear(const File& file) const
{
    if (file.state != Fault::Removed)
        m_folder.remove(file.relative);
}

const FaultyProgramFolder::File& FaultyProgramFolder::injectRandomFault(QRandomGenerator& rng)
{
    File& file = m_files[rng.bounded(int(m_files.size()))];
    // Restored fills four of the twelve slots, so a third of the draws repair the chosen file, and
    // each other fault is drawn one time in twelve.
    static const Fault faults[] = { Fault::Removed, Fault::Folder, Fault::Fifo, Fault::Unreadable,
        Fault::Emptied, Fault::InvalidBytes, Fault::OverCapacity, Fault::Rewritten, Fault::Restored,
        Fault::Restored, Fault::Restored, Fault::Restored };
    const Fault fault = faults[rng.bounded(int(std::size(faults)))];
    inject(file, fault, rng);
    return file;
}

void FaultyProgramFolder::inject(File& file, Fault fault, QRandomGenerator& rng)
{
    // Clearing first means each fault starts from an empty path; Removed therefore needs nothing
    // more.
    clear(file);
    switch (fault) {
    case Fault::Removed:
        break;
    case Fault::Folder:
        // Not even empty.
        m_folder.writeBytes(file.relative + QStringLiteral("/inside.wz"), file.original);
        break;
    case Fault::Fifo:
        m_folder.replaceWithFifo(file.relative);
        break;
    // The bytes are written first and only then made unreadable, so the file exists with its real
    // contents but cannot be read.
    case Fault::Unreadable:
        m_folder.writeBytes(file.relative, file.original);
        m_folder.makeUnreadable(file.relative);
        break;
    case Fault::Emptied:
        m_folder.writeBytes(file.relative, {});
        break;
    case Fault::InvalidBytes:
        // Half the time a corrupted copy of the original is written; otherwise fresh garbage of 1
        // to 4096 bytes, which for a music piece starts half the time with the Standard MIDI File
        // header tag "MThd".
        if (rng.bounded(2) == 0)
            m_folder.writeBytes(file.relative, corrupted(rng, file.original));
        else
            m_folder.writeBytes(file.relative,
                (file.piece && rng.bounded(2) == 0 ? QByteArray("MThd") : QByteArray())
                    + garbage(rng, 1 + rng.bounded(4096)));
        break;
    case Fault::OverCapacity:
        // The file grows to at least CodeViewCapacityBytes, plus up to 65535 bytes more.
        m_folder.growBeyond(file.relative, CodeViewCapacityBytes + rng.bounded(65536));
        break;
    case Fault::Rewritten:
        // A piece is overwritten with the original of one of the three pieces at indices 3 to 5;
        // any other file gets a short page numbered by m_rewrites, so each rewrite differs from
        // all earlier ones.
        if (file.piece)
            m_folder.writeBytes(
                file.relative, m_files.at(rng.bounded(3) + 3).original); // another (or the same) piece
        else
            m_folder.write(file.relative,
                QStringLiteral("<!-- 改写过的代码 %1 -->\n<script>\nalert(\"第%1次\");\n</script>")
                    .arg(++m_rewrites));
        break;
    case Fault::Restored:
        m_folder.writeBytes(file.relative, file.original);
        break;
    }
    // The state is updated only after the path holds its new form.
    file.state = fault;

    // The FIFO list is rebuilt from every file each time, so a FIFO that some later fault replaced
    // is no longer watched.
    QStringList fifos;
    for (const File& each : m_files) {
        if (each.state == Fault::Fifo)
            fifos << path(each.relative);
    }
    m_fifoWatch->setFifos(fifos);
}

// Restoring every file also leaves no FIFO, so the watch ends up with an empty list.
void FaultyProgramFolder::restoreAll(QRandomGenerator& rng)
{
    for (File& file : m_files)
        inject(file, Fault::Restored, rng);
}

QStringList FaultyProgramFolder::takeOpenedFifos()
{
    return m_fifoWatch->takeOpened();
}

} // namespace zarnivo::test
