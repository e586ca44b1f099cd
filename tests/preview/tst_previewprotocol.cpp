#include "preview/PreviewProtocol.h"

#include <QTest>

using namespace zarnivo;

class TestPreviewProtocol : public QObject {
    Q_OBJECT

private slots:
    // Pipes hand over bytes in pieces of any size; frames must come out whole and in order.
    void framesSurviveAnySplit_data()
    {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("all at once") << 0;
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("pieces of 7") << 7;
        QTest::newRow("pieces of 4096") << 4096;
    }
    void framesSurviveAnySplit()
    {
        QFETCH(int, pieceSize);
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
        const qsizetype step = pieceSize > 0 ? pieceSize : stream.size();
        for (qsizetype at = 0; at < stream.size(); at += step)
            received += reader.feed(QByteArrayView(stream).sliced(at, std::min(step, stream.size() - at)));

        QVERIFY2(!reader.failed(), qPrintable(reader.error()));
        QCOMPARE(received.size(), sent.size());
        for (qsizetype i = 0; i < sent.size(); ++i) {
            QCOMPARE(received[i].id, sent[i].id);
            QCOMPARE(received[i].title, sent[i].title);
            QCOMPARE(received[i].html, sent[i].html);
        }
    }

    void malformedInputStopsTheReader_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("unknown keyword") << QByteArray("show 1 0 0\n");
        QTest::newRow("missing length") << QByteArray("page 1 0\n");
        QTest::newRow("extra field") << QByteArray("page 1 0 0 0\n");
        QTest::newRow("negative length") << QByteArray("page 1 0 -4\n");
        QTest::newRow("not a number") << QByteArray("page 1 0 4x\n");
        QTest::newRow("html too large") << "page 1 0 " + QByteArray::number(PreviewMaxHtmlBytes + 1) + '\n';
        QTest::newRow("title too large") << "page 1 " + QByteArray::number(PreviewMaxTitleBytes + 1) + " 0\n";
        QTest::newRow("no line end in sight") << QByteArray(200, 'p');
    }
    void malformedInputStopsTheReader()
    {
        QFETCH(QByteArray, input);
        PreviewFrameReader reader;
        QVERIFY(reader.feed(input).isEmpty());
        QVERIFY(reader.failed());
        QVERIFY(!reader.error().isEmpty());
        // Even a good frame after the damage is not trusted.
        QVERIFY(reader.feed(encodePreviewPage({ 2, {}, QStringLiteral("x") })).isEmpty());
    }

    void helperLinesRoundTrip_data()
    {
        QTest::addColumn<PreviewEvent>("event");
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
        QCOMPARE(line.count('\n'), 1);
        const auto message = parsePreviewHelperLine(QByteArrayView(line).chopped(1));
        QVERIFY(message);
        QCOMPARE(message->type, PreviewHelperMessage::Type::Event);
        QCOMPARE(message->id, 7u);
        QCOMPARE(message->event, event);
    }

    void loadedUnusedAndFatalLines()
    {
        auto loaded = parsePreviewHelperLine(QByteArrayView(encodePreviewLoaded(3, true)).chopped(1));
        QVERIFY(
            loaded && loaded->type == PreviewHelperMessage::Type::Loaded && loaded->id == 3 && loaded->ok);
        loaded = parsePreviewHelperLine(QByteArrayView(encodePreviewLoaded(4, false)).chopped(1));
        QVERIFY(
            loaded && loaded->type == PreviewHelperMessage::Type::Loaded && loaded->id == 4 && !loaded->ok);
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
        QTest::newRow("unused without id") << QByteArray("unused");
        QTest::newRow("unused with more") << QByteArray("unused 1 2");
    }
    void strayLinesAreIgnored()
    {
        QFETCH(QByteArray, line);
        QVERIFY(!parsePreviewHelperLine(line));
    }
};

QTEST_APPLESS_MAIN(TestPreviewProtocol)
#include "tst_previewprotocol.moc"
