#pragma once

#include "tests/support/ProgramFolder.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <memory>

namespace zarnivo::test {

class FifoWatch;

enum class Fault {
    Removed,
    Folder,
    Fifo,
    Unreadable,
    Emptied,
    InvalidBytes,
    OverCapacity,
    Rewritten,
    Restored
};

const char* faultName(Fault fault);

// A copy of the program's folder, damaged and repaired at random: the three texts, the three
// pieces and a few real snippets from the built data folder. Entries whose snippet was not copied
// are simply missing. It watches the FIFOs it puts in place of files, which the program must
// never open.
class FaultyProgramFolder {
public:
    struct File {
        QString relative;
        QByteArray original;
        bool piece = false;
        Fault state = Fault::Restored;
    };

    explicit FaultyProgramFolder(QRandomGenerator& rng);
    ~FaultyProgramFolder();

    static QString snippetPath(int category, const QString& name);

    QString folder() const { return m_folder.folder(); }
    QString path(const QString& relative) const { return m_folder.path(relative); }
    const QList<File>& files() const { return m_files; }

    // Does one thing to one file at random (repairs it more often than not); the file's state
    // says what.
    const File& injectRandomFault(QRandomGenerator& rng);
    void inject(File& file, Fault fault, QRandomGenerator& rng);
    // Everything back in place, so that the folder can go.
    void restoreAll(QRandomGenerator& rng);

    // The FIFOs the program opened for reading since the last call.
    QStringList takeOpenedFifos();

private:
    void add(const QString& relative, const QByteArray& bytes, bool piece);
    void clear(const File& file) const;

    ProgramFolder m_folder { ProgramFolder::Contents::Empty };
    QList<File> m_files;
    int m_rewrites = 0;
    std::unique_ptr<FifoWatch> m_fifoWatch;
};

} // namespace zarnivo::test
