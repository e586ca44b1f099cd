/*
 * Runs the built program from a folder whose name is not valid UTF-8, and checks that it reports
 * this on standard error and prints the folder with its undecodable bytes escaped. RunningProgram
 * forks, sends the child's stderr into a pipe and execs the copied program. errorOutput drains the
 * non-blocking read end and keeps every byte seen so far, so the test can poll it. The destructor
 * kills and reaps the child.
 */
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The real program, copied into a folder whose name Qt cannot hold, and started from a current
// folder that has a data folder of its own.
namespace {

class RunningProgram {
public:
    RunningProgram(const fs::path& program, const fs::path& workingFolder)
    {
        int pipe[2];
        // If the pipe cannot be made, m_pid stays -1, so started() reports failure and no child is
        // forked.
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        // The read end is non-blocking, so errorOutput returns what has already arrived instead of
        // waiting for the child to exit.
        m_stderr = pipe[0];
        ::fcntl(m_stderr, F_SETFL, O_NONBLOCK);
        m_pid = ::fork();
        // In the child, dup2 makes the pipe's write end its stderr. That duplicate lacks
        // close-on-exec, so it survives execl while both original ends close. If chdir or execl
        // fails, _exit(127) keeps the child from running the test code.
        if (m_pid == 0) {
            ::dup2(pipe[1], STDERR_FILENO);
            if (::chdir(workingFolder.c_str()) == 0)
                ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
    }
    ~RunningProgram()
    {
        // Only a started child is killed and waited for, so no child outlives the test whether it
        // passed or not.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_stderr >= 0)
            ::close(m_stderr);
    }
    bool started() const { return m_pid > 0; }

    QString errorOutput()
    {
        char buffer[4096];
        ssize_t got;
        // read returns -1 once the pipe is empty, or 0 after the child has exited, which ends the
        // loop. Bytes from earlier calls stay in m_output, so each call returns the whole stream
        // so far.
        while ((got = ::read(m_stderr, buffer, sizeof buffer)) > 0)
            m_output.append(buffer, got);
        return QString::fromUtf8(m_output);
    }

private:
    pid_t m_pid = -1;
    int m_stderr = -1;
    QByteArray m_output;
};

} // namespace

class TestProgramFolder : public QObject {
    Q_OBJECT

private slots:
    void refusesAFolderItCannotName_data()
    {
        QTest::addColumn<QByteArray>("folderName");
        QTest::addColumn<QString>("shownAs");
        // Each row gives the raw folder-name bytes and the form the program is expected to print,
        // with undecodable bytes as backslash-x escapes.
        QTest::newRow("byte FF") << QByteArray("x\xFF") << "x\\xFF";
        QTest::newRow("Chinese name in GBK") << QByteArray("\xCC\xD8\xD0\xA7") << "\\xCC\\xD8Ч";
    }
    void refusesAFolderItCannotName()
    {
        QFETCH(QByteArray, folderName);
        QFETCH(QString, shownAs);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        // QFile::encodeName gives the path in the bytes the file system uses, so appending the raw
        // folder name yields a real byte path.
        const fs::path root(QFile::encodeName(temporary.path()).toStdString());
        const fs::path installed = root / folderName.toStdString();
        fs::create_directory(installed);
        // QTemporaryDir cannot name what is inside this folder, so it cannot remove it either.
        const auto removeInstalled = qScopeGuard([&installed] { fs::remove_all(installed); });
        // Both macros are string literals, joined to the file name at compile time; the dat link
        // gives the copied program a data folder beside itself.
        fs::copy_file(ZARNIVO_RUNTIME_DIR "/zarnivo", installed / "zarnivo");
        fs::create_directory_symlink(ZARNIVO_DAT_DIR, installed / "dat");
        // What must never be shown: a data folder that merely lies in the current folder.
        fs::create_directories(root / "elsewhere" / "dat");
        std::ofstream(root / "elsewhere" / "dat" / "about.wz") << "planted";

        RunningProgram program(installed / "zarnivo", root / "elsewhere");
        QVERIFY(program.started());
        // Polls the growing stderr for up to 30 seconds until the message about the folder name
        // appears.
        QTRY_VERIFY_WITH_TIMEOUT(
            program.errorOutput().contains(QStringLiteral("程序所在的文件夹名称中有无法识别的字符")), 30'000);
        // The slashes around the expected name make the escaped form stand as a whole path
        // component; on failure the full stderr is printed.
        QVERIFY2(program.errorOutput().contains(QStringLiteral("/%1/").arg(shownAs)),
            qPrintable(program.errorOutput()));
    }
};

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
