/*
 * Tests decodeDataText and the incremental DataTextDecoder against fixed rows, against the
 * ICU-based test::icuDecodeDataText, and against each other. The rows fix the rules: input is GBK
 * unless a UTF-8 byte-order mark leads, CR LF and a lone CR both become LF, a NUL ends the text,
 * and a bad byte becomes U+FFFD without swallowing the ASCII after it. The piecewise tests cut the
 * same inputs at every place. The decoder, fed the pieces in order and then told the input is
 * over, must give exactly the whole-text result.
 */
#include "core/TextDecoding.h"
#include "tests/support/IcuGbkReference.h"

#include <QRandomGenerator>
#include <QTest>

using namespace zarnivo;

class TestTextDecoding : public QObject {
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");

        const QString fffd(QChar::ReplacementCharacter);
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii") << QByteArray("<b>hi</b>") << "<b>hi</b>";
        QTest::newRow("gbk") << QByteArray("\xC4\xE3\xBA\xC3") << "你好";
        QTest::newRow("gbk extension beyond gb2312") << QByteArray("\x81\x40") << "丂";
        QTest::newRow("byte 80 is the euro sign") << QByteArray("\x80") << "€";
        QTest::newRow("crlf") << QByteArray("a\r\nb\r\n") << "a\nb\n";
        QTest::newRow("lone lf") << QByteArray("a\nb") << "a\nb";
        QTest::newRow("lone cr") << QByteArray("a\rb\r") << "a\nb\n";
        // Traced: the CR LF gives one LF and the lone CR a second; the LF gives a third and the
        // last CR LF a fourth, so the result is a, two breaks, b, two breaks, c.
        QTest::newRow("mixed line ends") << QByteArray("a\r\n\rb\n\r\nc") << "a\n\nb\n\nc";
        // The first CR is not followed by LF, so it stands alone; the CR LF after it is a second
        // break.
        QTest::newRow("cr cr lf") << QByteArray("a\r\r\nb") << "a\n\nb";
        QTest::newRow("nul ends the text") << QByteArray("ab\0cd", 5) << "ab";
        QTest::newRow("nul first") << QByteArray("\0abc", 4) << "";
        // The lead byte cannot pair with the space, so only the lead becomes U+FFFD and the space
        // is read again as text.
        QTest::newRow("invalid trail keeps the ascii after it") << QByteArray("\x81 x") << fffd + " x";
        QTest::newRow("invalid byte ff") << QByteArray("a\xFF"
                                                       "b")
                                         << "a" + fffd + "b";
        QTest::newRow("lead byte at the very end") << QByteArray("\xC4\xE3\xC4") << "你" + fffd;
        QTest::newRow("lead byte before a line break") << QByteArray("\xC4\r\nx") << fffd + "\nx";
        // The NUL cuts the input before the trail byte, leaving the lead unpaired at the end.
        QTest::newRow("lead byte before the nul cut") << QByteArray("a\xC4\0\xE3", 4) << "a" + fffd;
        QTest::newRow("utf8 with bom") << QByteArray("\xEF\xBB\xBF\xE4\xBD\xA0\xE5\xA5\xBD\r\n") << "你好\n";
        // After the mark, an invalid two-byte start gives one replacement character and keeps the
        // "(". The row expects one replacement character for each byte of the sequence cut off at
        // the end.
        QTest::newRow("utf8 bom, invalid and cut sequence")
            << QByteArray("\xEF\xBB\xBFok\xC3(\xE4\xBD") << "ok" + fffd + "(" + fffd + fffd;
        // Without the mark the same bytes read as GBK: one pair, then an unpaired lead.
        QTest::newRow("utf8 without bom is gbk") << QByteArray("\xE4\xBD\xA0") << "浣" + fffd;
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString decoded = decodeDataText(bytes);
        QCOMPARE(decoded, text);
        // Whatever the row, no CR and no NUL may remain in the decoded text.
        QVERIFY(!decoded.contains(QChar(u'\r')));
        QVERIFY(!decoded.contains(QChar(u'\0')));
    }

    void sameLinesWhateverTheLineEnds()
    {
        const QByteArray lf("第一行\n第二行\n\n第四行\n");
        QByteArray crlf = lf;
        crlf.replace("\n", "\r\n");
        QByteArray cr = lf;
        cr.replace("\n", "\r");
        const QString expected = decodeDataText(lf);
        QCOMPARE(decodeDataText(crlf), expected);
        QCOMPARE(decodeDataText(cr), expected);
    }

    // The decoder reads GBK through a table made from ICU's converter; every lead byte followed
    // by every byte, alone and followed by more text, must come out as ICU has it.
    void everyByteAndPairAsIcuDecodesIt()
    {
        // Starts at 1 because a NUL byte ends the text and would leave nothing to compare.
        for (int b = 1; b < 256; ++b) {
            const QByteArray one(1, char(b));
            QCOMPARE(decodeDataText(one), test::icuDecodeDataText(one));
        }
        // Only bytes from 0x80 up are tried as the first byte of a pair.
        for (int lead = 0x80; lead < 256; ++lead) {
            for (int next = 1; next < 256; ++next) {
                const QByteArray pair { char(lead), char(next) };
                // Wrapping the pair between an ASCII letter and a valid pair checks that the
                // decoder resumes correctly after it, however many of its bytes were consumed.
                const QByteArray inText = "a" + pair + "\xC4\xE3z";
                // QFAIL names the failing pair by its two hex bytes among the 128 × 255 = 32,640
                // pairs tried.
                if (decodeDataText(pair) != test::icuDecodeDataText(pair)
                    || decodeDataText(inText) != test::icuDecodeDataText(inText))
                    QFAIL(qPrintable(
                        QStringLiteral("%1 %2 decodes unlike ICU").arg(lead, 2, 16).arg(next, 2, 16)));
            }
        }
    }

    void randomBytesAsIcuDecodesThem()
    {
        // Mostly high bytes, with line breaks, so that lead bytes meet every kind of neighbour.
        QRandomGenerator random(20261213);
        static constexpr char common[]
            = { '\r', '\n', 'a', '<', '\x80', '\xFF', '\x81', '\xA1', '\xFE', '\x40' };
        // The fixed seed above makes every run draw the same 2000 inputs, so a failure can be
        // repeated.
        for (int round = 0; round < 2000; ++round) {
            // Lengths run from 1 to 63 bytes.
            QByteArray bytes(random.bounded(1, 64), Qt::Uninitialized);
            // bounded(3) is zero one time in three, which picks a byte from common; otherwise the
            // byte is any value from 1 to 255, never NUL.
            for (char& byte : bytes)
                byte = random.bounded(3) ? char(random.bounded(1, 256))
                                         : common[random.bounded(int(sizeof common))];
            if (decodeDataText(bytes) != test::icuDecodeDataText(bytes))
                QFAIL(qPrintable("decodes unlike ICU: " + bytes.toHex(' ')));
        }
    }

    // Piece by piece, cut anywhere (inside a GBK pair, a UTF-8 character, a CR LF or the
    // byte-order mark), the text is the one the whole file gives.
    void decodeInPieces_data() { decode_data(); }
    void decodeInPieces()
    {
        QFETCH(QByteArray, bytes);
        const QString whole = decodeDataText(bytes);
        // cut runs from 0 up to the size itself, so either piece may be empty.
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            DataTextDecoder decoder;
            QString text = decoder.decode(QByteArrayView(bytes).first(cut));
            // true marks the last piece, so a held-back lead byte, half a CR LF or a partial mark
            // must now be emitted or replaced.
            text += decoder.decode(QByteArrayView(bytes).sliced(cut), true);
            QVERIFY2(text == whole, qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(text)));
            // After the final call nothing may remain buffered.
            QVERIFY(decoder.isFinished());
        }
        DataTextDecoder byteByByte;
        QString text;
        for (const char byte : bytes)
            text += byteByByte.decode(QByteArrayView(&byte, 1));
        // The closing empty call flushes whatever the byte-by-byte feed still holds.
        QCOMPARE(text + byteByByte.decode({}, true), whole);
    }

    void randomBytesInRandomPieces()
    {
        QRandomGenerator random(20261213);
        static constexpr char common[] = { '\r', '\n', 'a', '\x80', '\xFF', '\x81', '\xA1', '\xFE', '\x40',
            '\xEF', '\xBB', '\xBF', '\xE4', '\xC3', '\xF0', '\x9F' };
        // Odd rounds get a byte-order mark so both the GBK and the UTF-8 paths are cut, and common
        // adds mark and UTF-8 lead bytes to the mix.
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes(random.bounded(1, 64), Qt::Uninitialized);
            for (char& byte : bytes)
                byte = random.bounded(3) ? char(random.bounded(1, 256))
                                         : common[random.bounded(int(sizeof common))];
            // Half of them UTF-8.
            if (round % 2)
                bytes.prepend("\xEF\xBB\xBF");
            DataTextDecoder decoder;
            QString text;
            for (qsizetype at = 0; at < bytes.size();) {
                // Pieces of 1 to 4 bytes, clamped to what is left.
                const qsizetype length = std::min<qsizetype>(random.bounded(1, 5), bytes.size() - at);
                text += decoder.decode(QByteArrayView(bytes).sliced(at, length));
                at += length;
            }
            text += decoder.decode({}, true);
            if (text != decodeDataText(bytes))
                QFAIL(qPrintable("decodes unlike the whole: " + bytes.toHex(' ')));
        }
    }

    void largeTextKeepsEveryCharacter()
    {
        // Each line is "中文 abc" in GBK; the decoder must not lose or add anything across its
        // internal buffers.
        const QByteArray line("\xD6\xD0\xCE\xC4 abc\r\n");
        // Each line is 10 bytes in and 7 characters out once CR LF becomes LF, so 200,000 lines
        // make 2,000,000 bytes and 1,400,000 characters.
        const QByteArray bytes = line.repeated(200'000);
        const QString text = decodeDataText(bytes);
        QCOMPARE(text.size(), qsizetype(7) * 200'000);
        QCOMPARE(text.count(QStringLiteral("中文 abc\n")), qsizetype(200'000));
    }
};

QTEST_GUILESS_MAIN(TestTextDecoding)
#include "tst_textdecoding.moc"
