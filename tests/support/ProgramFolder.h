#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <source_location>

namespace zarnivo::test {

// A program folder in temporary space with a small data folder, written the way the build
// writes it (GBK, CR LF), and the faults a user's data folder can have.
class ProgramFolder {
public:
    static inline const QString AboutText = QStringLiteral("关于 Zarnivo\n第二行");
    static inline const QString HelpText = QStringLiteral("帮助主题");
    static inline const QString AuthorText = QStringLiteral("作者：Kelvadri 工作室");
    static inline const QString ClickEffect
        = QStringLiteral("<!-- 鼠标点击效果 -->\n<script>\n</script>"); // dat/3/鼠标点击效果.wz

    // Sample: the small data folder above; Empty: nothing yet, for tests that bring their own.
    enum class Contents { Sample, Empty };

    explicit ProgramFolder(
        Contents contents = Contents::Sample, std::source_location caller = std::source_location::current());

    // The folder with its trailing separator, as the program keeps it.
    QString folder() const { return m_dir.path() + QLatin1Char('/'); }
    QString path(const QString& relative) const { return folder() + relative; }

    // Writes text in GBK with CR LF line ends.
    void write(const QString& relative, const QString& text,
        std::source_location caller = std::source_location::current()) const;
    void writeBytes(const QString& relative, const QByteArray& bytes,
        std::source_location caller = std::source_location::current()) const;
    static QByteArray gbk(const QString& text);

    // Faults to inject; each fails the running test, at the caller's line, when it cannot be
    // set up. remove() takes whatever is there: a file, a FIFO or a whole folder.
    void remove(const QString& relative, std::source_location caller = std::source_location::current()) const;
    void replaceWithFolder(
        const QString& relative, std::source_location caller = std::source_location::current()) const;
    // A FIFO open to everybody: a program that opens it for reading waits for a writer forever.
    void replaceWithFifo(
        const QString& relative, std::source_location caller = std::source_location::current()) const;
    void makeUnreadable(
        const QString& relative, std::source_location caller = std::source_location::current()) const;
    // Sparse: only the size counts.
    void growBeyond(const QString& relative, qint64 bytes,
        std::source_location caller = std::source_location::current()) const;

private:
    QTemporaryDir m_dir;
};

} // namespace zarnivo::test
