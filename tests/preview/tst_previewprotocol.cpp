/*
 * Checks the preview protocol's data and geometry functions. Pages are encoded as frames and must
 * come back whole from a PreviewFrameReader, however the bytes are split. Helper replies are
 * single lines that parsePreviewHelperLine turns back into messages. previewGeometryBeside picks
 * where the preview opens relative to the main window. Each slot runs its input through encoder
 * and reader or parser and compares every field; malformed frames must leave the reader failed for
 * good, while stray helper lines just parse to nothing.
 */
#include "preview/PreviewProtocol.h"

#include <QTest>

using namespace zarnivo;

class TestPreviewProtocol : public QObject {
    Q_OBJECT

private slots:
    // Pipes hand over bytes in pieces of any size; frames must come out whole and in order.
    void framesSurviveAnySplit_data()
    {
        // A size of 0 stands for feeding the whole stream in one call, as the step computation
        // below shows.
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("all at once") << 0;
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("pieces of 7") << 7;
        // Each character of the 5000-character page takes at least one byte, so even 4096-byte
        // pieces cut that frame apart.
        QTest::newRow("pieces of 4096") << 4096;
    }
    void framesSurviveAnySplit()
    {
        QFETCH(int, pieceSize);
        // The frames include non-ASCII text, newlines and script tags in the html, empty title and
        // html, a large id, and a title that itself looks like a header line.
        const QList<PreviewPageFrame> sent = {
            { 1, QStringLiteral("鼠标点击效果"), QStringLiteral("<p>点一下</p>\n<script>x()</script>") },
            { 2, QString(), QString() },
            { 18446744073709551ull, QStringLiteral("page 3 4 5\n"), QString(5000, QChar(u'字')) },
        };
        QByteArray stream;
        for (const PreviewPageFrame& frame : sent)
            stream += encodePreviewPage(frame);

        PreviewFrameReader reader;
        QList<PreviewPageFrame> received;
        // For example, with pieces of 7 and a 100-byte stream, slices start at 0, 7, … 98, and the
        // last one is min(7, 2) = 2 bytes.
        const qsizetype step = pieceSize > 0 ? pieceSize : stream.size();
        for (qsizetype at = 0; at < stream.size(); at += step)
            received += reader.feed(QByteArrayView(stream).sliced(at, std::min(step, stream.size() - at)));

        // Failure is checked before the counts so that the reader's own error text appears in the
        // report.
        QVERIFY2(!reader.failed(), qPrintable(reader.error()));
        QCOMPARE(received.size(), sent.size());
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(received[i].id, sent[i].id);
            QCOMPARE(received[i].title, sent[i].title);
            QCOMPARE(received[i].html, sent[i].html);
        }
    }

    // The main window's place travels with its page, and only with that page.
    void placementTravelsWithItsPage()
    {
        // Owner, screen and code window in that order, on a screen left of the origin, so the
        // negative coordinates must survive encoding.
        const PreviewPlacement placement { QRect(-1200, 148, 627, 430), QRect(-1280, 0, 1280, 1024),
            QRect(-1000, 218, 420, 350) };
        // Only owner and screen are given, so the code window stays empty and must still
        // round-trip as given.
        const PreviewPlacement withoutCodeWindow { QRect(0, 0, 627, 430), QRect(0, 0, 1280, 1024) };
        QByteArray stream
            = encodePreviewPage({ 1, QStringLiteral("甲"), QStringLiteral("<p>1</p>"), placement });
        stream += encodePreviewPage({ 2, QStringLiteral("乙"), QStringLiteral("<p>2</p>") });
        stream
            += encodePreviewPage({ 3, QStringLiteral("丙"), QStringLiteral("<p>3</p>"), withoutCodeWindow });
        PreviewFrameReader reader;
        QList<PreviewPageFrame> received;
        // Byte-by-byte feeding, so a placement whose line is split anywhere must still attach to
        // its own page.
        for (const char byte : stream)
            received += reader.feed(QByteArrayView(&byte, 1));
        QVERIFY2(!reader.failed(), qPrintable(reader.error()));
        QCOMPARE(received.size(), 3);
        QCOMPARE(received[0].placement, placement);
        QCOMPARE(received[0].html, QStringLiteral("<p>1</p>"));
        // The second page carries no placement; the first frame's placement must not leak into it.
        QVERIFY(!received[1].placement);
        QCOMPARE(received[2].placement, withoutCodeWindow);
    }

    void malformedInputStopsTheReader_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Each row breaks one rule of a header; the rows show the page header is "page", id, title
        // byte count and html byte count.
        QTest::newRow("unknown keyword") << QByteArray("show 1 0 0\n");
        QTest::newRow("missing length") << QByteArray("page 1 0\n");
        QTest::newRow("extra field") << QByteArray("page 1 0 0 0\n");
        QTest::newRow("negative length") << QByteArray("page 1 0 -4\n");
        QTest::newRow("not a number") << QByteArray("page 1 0 4x\n");
        QTest::newRow("html too large") << "page 1 0 " + QByteArray::number(PreviewMaxHtmlBytes + 1) + '\n';
        QTest::newRow("title too large") << "page 1 " + QByteArray::number(PreviewMaxTitleBytes + 1) + " 0\n";
        // Two hundred bytes with no line end already count as a broken header rather than one
        // still arriving.
        QTest::newRow("no line end in sight") << QByteArray(200, 'p');
        // The negative-size row shows that eight numbers, two rectangles as x y width height, is
        // the expected shape; seven, ten and sixteen numbers are rejected.
        QTest::newRow("place with seven numbers") << QByteArray("place 1 2 3 4 5 6 7\n");
        QTest::newRow("place with a negative size") << QByteArray("place 0 0 -3 4 0 0 800 600\n");
        // The last number does not fit in an int.
        QTest::newRow("place beyond int") << QByteArray("place 0 0 3 4 0 0 800 99999999999\n");
        QTest::newRow("place with a word") << QByteArray("place 0 0 3 4 0 0 800 x\n");
        QTest::newRow("place with ten numbers") << QByteArray("place 0 0 3 4 0 0 800 600 1 2\n");
        QTest::newRow("place with sixteen numbers")
            << QByteArray("place 0 0 3 4 0 0 800 600 1 2 3 4 1 2 3 4\n");
    }
    void malformedInputStopsTheReader()
    {
        QFETCH(QByteArray, input);
        PreviewFrameReader reader;
        // Bad input yields no frames, and the reader must report a non-empty reason.
        QVERIFY(reader.feed(input).isEmpty());
        QVERIFY(reader.failed());
        QVERIFY(!reader.error().isEmpty());
        // Even a good frame after the damage is not trusted.
        QVERIFY(reader.feed(encodePreviewPage({ 2, {}, QStringLiteral("x") })).isEmpty());
    }

    void helperLinesRoundTrip_data()
    {
        QTest::addColumn<PreviewEvent>("event");
        // Event id 7 is used in the test; the text rows hold line breaks, backslashes and an
        // escaped-looking "\\n", which must all come back unchanged.
        QTest::newRow("script error") << PreviewEvent { PreviewEvent::Kind::ScriptError,
            QStringLiteral("Uncaught ReferenceError: a is not defined"), 12 };
        QTest::newRow("text with line breaks and backslashes")
            << PreviewEvent { PreviewEvent::Kind::Alert, QStringLiteral("一\n二\r\\n三\\"), 0 };
        QTest::newRow("blocked request") << PreviewEvent { PreviewEvent::Kind::BlockedRequest,
            QStringLiteral("http://127.0.0.1:8/a b"), 0 };
        QTest::newRow("empty text") << PreviewEvent { PreviewEvent::Kind::Prompt, QString(), 0 };
        QTest::newRow("note") << PreviewEvent { PreviewEvent::Kind::Note, QStringLiteral("已阻止下载"), 0 };
    }
    void helperLinesRoundTrip()
    {
        QFETCH(PreviewEvent, event);
        const QByteArray line = encodePreviewEvent(7, event);
        QVERIFY(line.endsWith('\n'));
        // A single trailing newline proves breaks inside the text were escaped rather than written
        // raw.
        QCOMPARE(line.count('\n'), 1);
        // The parser takes a line without its terminator, so the trailing newline is chopped off
        // first.
        const auto message = parsePreviewHelperLine(QByteArrayView(line).chopped(1));
        QVERIFY(message);
        QCOMPARE(message->type, PreviewHelperMessage::Type::Event);
        QCOMPARE(message->id, 7u);
        QCOMPARE(message->event, event);
    }

    void loadedUnusedAndFatalLines()
    {
        // A show-line message carries the page id and a line number counted from one.
        const auto line = parsePreviewHelperLine(QByteArrayView(encodePreviewShowLine(5, 42)).chopped(1));
        QVERIFY(line && line->type == PreviewHelperMessage::Type::ShowLine && line->id == 5);
        QCOMPARE(line->line, 42);
        auto loaded = parsePreviewHelperLine(QByteArrayView(encodePreviewLoaded(3, true)).chopped(1));
        QVERIFY(
            loaded && loaded->type == PreviewHelperMessage::Type::Loaded && loaded->id == 3 && loaded->ok);
        loaded = parsePreviewHelperLine(QByteArrayView(encodePreviewLoaded(4, false)).chopped(1));
        QVERIFY(
            loaded && loaded->type == PreviewHelperMessage::Type::Loaded && loaded->id == 4 && !loaded->ok);
        // Fatal messages carry no id, but their text keeps its line break.
        const auto fatal
            = parsePreviewHelperLine(QByteArrayView(encodePreviewFatal(QStringLiteral("坏\n头"))).chopped(1));
        QVERIFY(fatal && fatal->type == PreviewHelperMessage::Type::Fatal);
        QCOMPARE(fatal->text, QStringLiteral("坏\n头"));
        const auto unused = parsePreviewHelperLine(QByteArrayView(encodePreviewUnused(7)).chopped(1));
        QVERIFY(unused && unused->type == PreviewHelperMessage::Type::Unused && unused->id == 7);
    }

    // Anything else a helper (or the engine under it) prints must not be taken for a message.
    void strayLinesAreIgnored_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("engine chatter") << QByteArray("Sandboxing disabled by user.");
        QTest::newRow("loaded without id") << QByteArray("loaded ok");
        QTest::newRow("loaded with odd status") << QByteArray("loaded 1 maybe");
        QTest::newRow("unknown event kind") << QByteArray("event 1 explosion 0 boom");
        QTest::newRow("event without line") << QByteArray("event 1 alert");
        // Line numbers start at 1, so 0 and negative values are stray output.
        QTest::newRow("line zero") << QByteArray("line 1 0");
        QTest::newRow("negative line") << QByteArray("line 1 -3");
        QTest::newRow("line without number") << QByteArray("line 1");
        QTest::newRow("line with more") << QByteArray("line 1 3 4");
        QTest::newRow("unused without id") << QByteArray("unused");
        QTest::newRow("unused with more") << QByteArray("unused 1 2");
    }
    void strayLinesAreIgnored()
    {
        QFETCH(QByteArray, line);
        // Anything that does not parse exactly yields an empty result instead of a partial
        // message.
        QVERIFY(!parsePreviewHelperLine(line));
    }

    // Frames are given; the window's own frame is the window manager's business.
    void previewOpensBesideTheOwner_data()
    {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<QRect>("codeWindow"); // what the preview may cover; empty: not given
        const QRect desktop(0, 0, 1280, 1024);
        const QRect small(0, 0, 800, 600);
        // Without room beside the main window, the preview covers its code window, never its
        // title bar, toolbar or catalogue.
        QTest::newRow("small screen: over the code window")
            << QRect(125, 148, 627, 430) << small << QRect(325, 218, 420, 350) << QRect(325, 218, 420, 350);
        // The preview takes the code window's top-left corner, with its size capped at 1024×768
        // here.
        QTest::newRow("maximized: over the code window, at most the largest")
            << desktop << desktop << QRect(200, 60, 1024, 768) << QRect(200, 60, 1080, 964);
        // x 752 is the owner's right edge (125 + 627), and width 528 is what remains of 1280.
        QTest::newRow("room to the right: the code window stays free")
            << QRect(125, 148, 627, 430) << desktop << QRect(752, 148, 528, 768) << QRect(325, 218, 420, 350);
        QTest::newRow("room to the right")
            << QRect(125, 148, 627, 430) << desktop << QRect(752, 148, 528, 768) << QRect();
        // y 500 is the owner's bottom (100 + 400), height 524 fills the rest, and x 256 = 1280 −
        // 1024 pulls it back onto the screen.
        QTest::newRow("no room to the right: below, kept on the screen")
            << QRect(900, 100, 380, 400) << desktop << QRect(256, 500, 1024, 524) << QRect();
        // x 700 is the owner's right edge, and y 256 = 1024 − 768 lifts the 768-high window so it
        // ends at the screen's bottom.
        QTest::newRow("owner low: to the right, raised to fit")
            << QRect(100, 600, 600, 400) << desktop << QRect(700, 256, 580, 768) << QRect();
        // The height of 700 is exactly the space above the owner's top.
        QTest::newRow("room only above")
            << QRect(0, 700, 1100, 324) << desktop << QRect(0, 0, 1024, 700) << QRect();
        // The width of 1000 is exactly the space left of the owner.
        QTest::newRow("room only to the left, at least the smallest")
            << QRect(1000, 0, 280, 1024) << desktop << QRect(0, 0, 1000, 768) << QRect();
        QTest::newRow("maximized owner: the smallest window, on the screen")
            << desktop << desktop << QRect(0, 0, 320, 768) << QRect();
        // The second screen spans −800 to 0, so the 320-wide result ends at its right edge.
        QTest::newRow("second screen left of the first, small")
            << QRect(-790, 50, 627, 430) << QRect(-800, 0, 800, 600) << QRect(-320, 0, 320, 600) << QRect();
    }
    void previewOpensBesideTheOwner()
    {
        QFETCH(QRect, owner);
        QFETCH(QRect, screen);
        QFETCH(QRect, expected);
        QFETCH(QRect, codeWindow);
        // The aggregate order is owner, screen, then code window, matching the data columns.
        const QRect placed = previewGeometryBeside({ owner, screen, codeWindow });
        QCOMPARE(placed, expected);
        // Every row must also stay on the screen and be no smaller than the minimum size, whatever
        // its expected rectangle.
        QVERIFY(screen.contains(placed));
        QVERIFY(
            placed.width() >= PreviewMinimumSize.width() && placed.height() >= PreviewMinimumSize.height());
        // Of the main window it covers the code window at most.
        if (!codeWindow.isEmpty())
            QVERIFY(!placed.intersects(owner) || codeWindow.contains(placed.intersected(owner)));
    }
};

QTEST_APPLESS_MAIN(TestPreviewProtocol)
#include "tst_previewprotocol.moc"
