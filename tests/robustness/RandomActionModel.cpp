/*
 * Works out what the main window should show after each action, by reading the program folder with
 * the same data-file functions the program uses. Each expectation method returns an Expected and
 * leaves the model's text alone; the test compares it with the window through mismatch and, once
 * they agree, calls settle, which makes the expected text the model's text and counts the outcome.
 * display also counts every display and each distinct file it looks at. Given a player, playing
 * opens and closes the piece to learn whether the window should report an error.
 */
#include "tests/robustness/RandomActionModel.h"

#include "core/DataFile.h"

namespace zarnivo::test {

namespace {

// Each request becomes icon number, caption and text, in order, so mismatch also catches dialogs
// asked in the wrong order.
QStringList describe(const QList<MessageRequest>& requests)
{
    QStringList list;
    for (const MessageRequest& request : requests)
        list << QStringLiteral("[%1] %2: %3").arg(int(request.icon)).arg(request.caption, request.text);
    return list;
}

} // namespace

RandomActionModel::RandomActionModel(
    QString folder, QString startText, std::optional<MidiPlayerOptions> probe)
    : m_folder(std::move(folder))
    , m_text(std::move(startText))
{
    if (probe)
        m_probe.emplace(*probe);
}

Expected RandomActionModel::unchanged(const QString& outcome) const
{
    return { m_text, {}, outcome };
}

Expected RandomActionModel::display(const QString& relative)
{
    const QString path = m_folder + relative;
    ++m_displaysChecked;
    m_filesChecked.insert(relative);
    // A file that does not exist leaves the text as it was and calls for the file error report; a
    // file that exists but cannot be loaded lands in the catch below.
    if (!dataFileExists(path))
        return { m_text, { MessageDialogs::fileErrorRequest() }, QStringLiteral("file error report") };
    try {
        return { loadDataText(path), {}, QStringLiteral("shown") };
    } catch (const DataFileError& error) {
        // A file over the capacity is reported with the fixed capacity message; every other kind
        // of error uses the error's own message.
        const QString message = error.kind() == DataFileError::Kind::TooLarge
            ? QString::fromLatin1(CodeViewCapacityMessage)
            : error.message();
        return { m_text, { MessageDialogs::errorRequest(message) }, QStringLiteral("error display") };
    }
}

Expected RandomActionModel::missingPiece() const
{
    return { m_text, { MessageDialogs::fileErrorRequest() }, QStringLiteral("music: file error report") };
}

Expected RandomActionModel::playing(const QString& piece)
{
    if (m_probe) {
        // Any MusicError from opening turns into an error dialog with the text unchanged; without
        // a probe every piece counts as playing.
        m_probe->setFileName(piece);
        try {
            m_probe->open();
            m_probe->close();
        } catch (const MusicError& error) {
            return { m_text, { MessageDialogs::errorRequest(error.message()) },
                QStringLiteral("music: error display") };
        }
    }
    return { m_text, {}, QStringLiteral("music: playing") };
}

QStringList RandomActionModel::pieces() const
{
    QStringList list;
    for (int piece = 0; piece < 3; ++piece)
        list << m_folder + QStringLiteral("dat/music%1.mid").arg(piece);
    return list;
}

bool RandomActionModel::anyPieceMissing() const
{
    const QStringList all = pieces();
    return std::any_of(all.cbegin(), all.cend(), [](const QString& path) { return !dataFileExists(path); });
}

QString RandomActionModel::mismatch(
    const Expected& expected, const QString& text, const QList<MessageRequest>& dialogs)
{
    const QStringList shown = describe(dialogs);
    const QStringList wanted = describe(expected.dialogs);
    // Dialogs are compared before text, so a wrong dialog is reported even when the text also
    // differs.
    if (shown != wanted)
        return QStringLiteral("dialogs shown\n      %1\n    expected\n      %2")
            .arg(shown.join(QStringLiteral("\n      ")), wanted.join(QStringLiteral("\n      ")));
    if (text == expected.text)
        return {};
    // The first index where the texts differ; for "abcd" against "abXd" it is 2, and up to 40
    // characters of each text from there are shown.
    qsizetype at = 0;
    while (at < text.size() && at < expected.text.size() && text[at] == expected.text[at])
        ++at;
    return QStringLiteral("the code window holds %1 characters, expected %2; first difference at %3: "
                          "\"%4\" instead of \"%5\"")
        .arg(text.size())
        .arg(expected.text.size())
        .arg(at)
        .arg(text.mid(at, 40), expected.text.mid(at, 40));
}

void RandomActionModel::settle(const Expected& expected)
{
    m_text = expected.text;
    ++m_outcomes[expected.outcome];
}

} // namespace zarnivo::test
