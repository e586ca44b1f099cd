/*
 * Tests how typed text is matched against entry names, both directly and through pinyin readings
 * made with an ICU Han-Latin transliterator, and how results are ranked by MatchKind. It also
 * tests matchCode, which scans each entry's .wz file under a program folder's dat/<category>/
 * folder for the text. Large files are read in pieces of CodeSearchPieceBytes, matches already
 * found can be skipped, and a stop callback is asked before each piece. catalogueReadings()
 * supplies the readings for the whole catalogue, and passing null readings limits a search to name
 * matches.
 */
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueSearch.h"
#include "tests/support/PrivilegeGuard.h"
#include "tests/support/ProgramFolder.h"

#include <QTest>
#include <optional>
#include <sys/stat.h>

using namespace zarnivo;
using namespace zarnivo::test;

// Lets std::optional<MatchKind> serve as a QTest data column type.
Q_DECLARE_METATYPE(std::optional<zarnivo::MatchKind>)

namespace {

constexpr std::optional<MatchKind> NoMatch = std::nullopt;

// Turns each match's category and index back into the catalogue caption, so a test can compare
// captions in match order. Every index must be within its category.
QStringList namesOf(const QList<EntryMatch>& matches)
{
    QStringList names;
    for (const EntryMatch& match : matches)
        names << catalogue()[size_t(match.category)].entries[match.index];
    return names;
}

} // namespace

class TestCatalogueSearch : public QObject {
    Q_OBJECT

private slots:
    // One reader serves every matchName row. If ICU lacks the transliterator the whole test case
    // fails here, not row by row.
    void initTestCase()
    {
        m_reader = std::make_unique<PinyinReader>();
        QVERIFY2(m_reader->isValid(), "ICU has no Han-Latin transliterator");
    }

    // Names rank before pinyin, and within each group exact before start before inside. Pinyin may
    // only begin at a syllable's start: "hubiao" fails because it begins inside "shu". Initials
    // and full syllables mix, a last syllable may be typed in part, and case and spaces do not
    // matter.
    void matchName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<MatchKind>>("kind");
        const QString click = QStringLiteral("鼠标点击效果");
        QTest::newRow("the whole name") << click << "鼠标点击效果" << std::optional(MatchKind::NameExact);
        QTest::newRow("name starts with it") << click << "鼠标" << std::optional(MatchKind::NameStart);
        QTest::newRow("name contains") << click << "点击" << std::optional(MatchKind::Name);
        QTest::newRow("ASCII in a name, other case") << "屏蔽HTML"
                                                     << "html" << std::optional(MatchKind::Name);
        QTest::newRow("initials of the whole name")
            << click << "sbdjxg" << std::optional(MatchKind::PinyinExact);
        QTest::newRow("full pinyin of the whole name")
            << click << "shubiaodianjixiaoguo" << std::optional(MatchKind::PinyinExact);
        QTest::newRow("initials start") << click << "sbdj" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("initials, upper case") << click << "SBDJ" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("initials inside") << click << "djxg" << std::optional(MatchKind::Pinyin);
        QTest::newRow("full pinyin") << click << "shubiao" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("full pinyin with spaces")
            << click << "shu biao dian" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("full pinyin, mixed case") << click << "DianJi" << std::optional(MatchKind::Pinyin);
        QTest::newRow("last syllable typed in part")
            << click << "shubiaodia" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("words ICU joins, inside")
            << click << "dianjixiaoguo" << std::optional(MatchKind::Pinyin);
        QTest::newRow("not from a syllable's start") << click << "hubiao" << NoMatch;
        QTest::newRow("initials out of order") << click << "bsdj" << NoMatch;
        QTest::newRow("punctuation is no pinyin") << click << "sb-dj" << NoMatch;
        QTest::newRow("code words are no pinyin") << click << "canvas" << NoMatch;
        QTest::newRow("empty text") << click << "" << NoMatch;
        QTest::newRow("ASCII word whole in the initials")
            << "MIDI音乐选择"
            << "midiyy" << std::optional(MatchKind::PinyinStart);
        // "myyxz" is the initials of all five units, with the ASCII word MIDI contributing only
        // its first letter, so the whole reading matches exactly.
        QTest::newRow("ASCII word by its first letter") << "MIDI音乐选择"
                                                        << "myyxz" << std::optional(MatchKind::PinyinExact);
        QTest::newRow("punctuation in a name is skipped")
            << "E-mail表单递交"
            << "emailbd" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("brackets in a name are skipped") << "计算器(一)"
                                                        << "jsqy" << std::optional(MatchKind::PinyinExact);
        // Readings ICU does not give for these names.
        QTest::newRow("音乐 as yinyue") << "背景音乐随机放"
                                        << "yinyue" << std::optional(MatchKind::Pinyin);
        // "bjyl" shows that adding the yinyue reading keeps ICU's own reading of 音乐 matchable as
        // well.
        QTest::newRow("音乐 by ICU's reading too") << "背景音乐随机放"
                                                   << "bjyl" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("弹出 as tanchu") << "左键弹出"
                                        << "tanchu" << std::optional(MatchKind::Pinyin);
        QTest::newRow("调节 as tiaojie") << "手动调节背景色"
                                         << "sdtj" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("ü typed as v") << "绿色背景"
                                      << "lvse" << std::optional(MatchKind::PinyinStart);
        QTest::newRow("ü as ICU writes it") << "绿色背景"
                                            << "luse" << std::optional(MatchKind::PinyinStart);
        // 𠮷 is outside GBK and the BMP, and ICU has no reading for it.
        QTest::newRow("character GBK lacks, by name") << "𠮷字效果"
                                                      << "𠮷" << std::optional(MatchKind::NameStart);
        // 𠮷 yields no syllable, so the pinyin reading starts at 字. "zxg" therefore matches inside
        // the name, not at its start.
        QTest::newRow("unreadable character ends the pinyin") << "𠮷字效果"
                                                              << "zxg" << std::optional(MatchKind::Pinyin);
        QTest::newRow("character GBK lacks, no match") << click << "😀" << NoMatch;
        // Several words: each must match, and the worst of them ranks the name; syllables typed
        // apart also read together.
        QTest::newRow("two words, in order") << click << "鼠标 点击" << std::optional(MatchKind::NameStart);
        QTest::newRow("two words, out of order") << click << "点击 鼠标" << std::optional(MatchKind::Name);
        QTest::newRow("two words, one missing") << click << "鼠标 拖动" << NoMatch;
        QTest::newRow("a word and pinyin") << click << "鼠标 xg" << std::optional(MatchKind::Pinyin);
        QTest::newRow("initials as two words") << click << "sb xg" << std::optional(MatchKind::Pinyin);
        QTest::newRow("several spaces") << click << "鼠标   效果" << std::optional(MatchKind::Name);
    }
    void matchName()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(std::optional<MatchKind>, kind);
        const NameReading reading = m_reader->read(name);
        // searchText prepares the typed text before matching; the name's reading is passed by
        // pointer.
        QCOMPARE(zarnivo::matchName(name, &reading, searchText(text)), kind);
    }

    void everyCatalogueNameReads()
    {
        // result() must give readings for every category and entry in catalogue order, and every
        // unit in them must carry at least one syllable.
        const auto readings = catalogueReadings().result();
        QVERIFY(readings);
        QCOMPARE(readings->size(), catalogue().size());
        for (size_t c = 0; c < catalogue().size(); ++c) {
            const QStringList& names = catalogue()[c].entries;
            QCOMPARE(qsizetype((*readings)[c].size()), names.size());
            for (size_t i = 0; i < (*readings)[c].size(); ++i) {
                for (const NameReading::Unit& unit : (*readings)[c][i].units())
                    QVERIFY2(!unit.syllables.isEmpty(), qPrintable(names[qsizetype(i)]));
            }
        }
        // Entry 4 of category 3 is 鼠标点击效果. Its initials join one letter per syllable, and its
        // syllables are joined by single spaces.
        const NameReading& click = (*readings)[3][4];
        QCOMPARE(click.initials(), QStringLiteral("sbdjxg"));
        QCOMPARE(click.syllables(), QStringLiteral("shu biao dian ji xiao guo"));
    }

    void catalogueMatchesBestFirst_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withPinyin");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name") << "鼠标点击" << true << QStringList { "鼠标点击效果" };
        QTest::newRow("one name in two categories")
            << "页面自动刷新" << true << QStringList { "页面自动刷新", "页面自动刷新" };
        // Names whose initials start with zd come first, then those containing zd later on. 页面自动刷新
        // appears twice because it is listed in two categories.
        QTest::newRow("initials starting before initials inside")
            << "zd" << true
            << QStringList { "自动跳出Frame", "文本自动滚屏", "禁用右键并自动导航", "右键自动链接",
                   "文字从左弹出", "页面自动刷新", "页面自动刷新" };
        QTest::newRow("name before pinyin") << "ma" << true
                                            << QStringList { "E-mail表单递交", "图片满天飞舞", "文字慢慢出现",
                                                   "密码输入框", "查看网址源代码" };
        // With no readings passed, pinyin text matches nothing, while plain names still match (see
        // "names match without readings").
        QTest::newRow("pinyin waits for its readings") << "sbdj" << false << QStringList();
        // The whole name, then names that start with the text, then those that contain it; the
        // same for pinyin, after every name.
        QTest::newRow("start before inside")
            << "鼠标跟踪" << true << QStringList { "鼠标跟踪器", "非图片鼠标跟踪" };
        QTest::newRow("pinyin start before inside")
            << "shubiaogenzong" << true << QStringList { "鼠标跟踪器", "非图片鼠标跟踪" };
        QTest::newRow("pinyin with spaces, start before inside")
            << "shu biao gen zong" << true << QStringList { "鼠标跟踪器", "非图片鼠标跟踪" };
        QTest::newRow("two words") << "鼠标 点击" << true << QStringList { "鼠标点击效果" };
        QTest::newRow("exact before start") << "计算器(一)" << true << QStringList { "计算器(一)" };
        QTest::newRow("names match without readings")
            << "鼠标点击" << false << QStringList { "鼠标点击效果" };
        QTest::newRow("nothing") << "zzzz" << true << QStringList();
    }
    void catalogueMatchesBestFirst()
    {
        QFETCH(QString, text);
        QFETCH(bool, withPinyin);
        QFETCH(QStringList, names);
        const auto readings = withPinyin ? catalogueReadings().result() : nullptr;
        const QList<EntryMatch> matches = matchNames(text, readings.get());
        QCOMPARE(namesOf(matches), names);
        // The ranking must hold across the whole list: match kinds never decrease.
        QVERIFY(std::is_sorted(matches.begin(), matches.end(),
            [](const EntryMatch& a, const EntryMatch& b) { return a.kind < b.kind; }));
    }

    // Where more names match, those that start with the text lead.
    void namesStartingWithTheTextLead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("leading");
        QTest::newRow("输入框") << "输入框"
                                << QStringList { "输入框特殊效果", "输入框无法输入", "输入框的新属性" };
        QTest::newRow("变色") << "变色" << QStringList { "变色表格", "变色链接" };
        QTest::newRow("srk (initials)")
            << "srk" << QStringList { "输入框特殊效果", "输入框无法输入", "输入框的新属性" };
    }
    void namesStartingWithTheTextLead()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, leading);
        const auto readings = catalogueReadings().result();
        const QStringList names = namesOf(matchNames(text, readings.get()));
        // Requiring more matches than leaders makes sure the leaders are actually ordered ahead of
        // other matches, not simply alone.
        QVERIFY2(names.size() > leading.size(), qPrintable(names.join(QLatin1Char(' '))));
        QCOMPARE(names.mid(0, leading.size()), leading);
    }

    void matchCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // Code search ignores case and decodes each file before matching, whether the file is GBK
        // text or UTF-8.
        QTest::newRow("a word of code") << "canvas" << QStringList { "礼花背景" };
        QTest::newRow("other case") << "LOCALSTORAGE" << QStringList { "颜色选择器" };
        QTest::newRow("in two files") << "mailto" << QStringList { "按钮发信(一)", "E-mail表单递交" };
        QTest::newRow("GBK text in code") << "点击" << QStringList { "鼠标点击效果" };
        QTest::newRow("character GBK lacks, in a UTF-8 file") << "😀" << QStringList { "打字效果" };
        QTest::newRow("across a CR LF line end") << "</script>\n<p>" << QStringList { "礼花背景" };
        QTest::newRow("nothing") << "document.all" << QStringList();
        QTest::newRow("empty text") << "" << QStringList();
    }
    void matchCode()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        ProgramFolder program;
        // A file's category folder and its file name tie it to a catalogue entry; namesOf reports
        // that entry's caption.
        program.write("dat/0/礼花背景.wz", "<script>var c = document.createElement('canvas');</script>\n<p>");
        program.write("dat/0/颜色选择器.wz", "localStorage.setItem('c', 1);");
        program.write("dat/6/按钮发信(一).wz", "<a href=\"mailto:a@b.c\">发信</a>");
        program.write("dat/6/E-mail表单递交.wz", "<form action=\"MAILTO:a@b.c\">");
        program.writeBytes("dat/2/打字效果.wz", "\xEF\xBB\xBF<b>\xF0\x9F\x98\x80</b>");
        // None of these may match, stop the search, or block it.
        program.write("dat/2/变色表格.wz", "canvas mailto localStorage");
        program.makeUnreadable("dat/2/变色表格.wz");
        program.replaceWithFolder("dat/2/变色链接.wz");
        QCOMPARE(::mkfifo(qPrintable(program.path("dat/2/浮动提示.wz")), 0666), 0);

        // The guard stays held through the search, so the file made unreadable really cannot be
        // read during it.
        const PrivilegeGuard unprivileged;
        QCOMPARE(namesOf(zarnivo::matchCode(program.folder(), text, {})), names);
    }

    void matchCodeSkipsAndStops()
    {
        ProgramFolder program;
        program.write("dat/0/礼花背景.wz", "canvas");
        program.write("dat/0/下雨背景.wz", "canvas");
        // Entry 8 of category 0 is 礼花背景. Passing it as already found skips its file, so only 下雨背景
        // is reported.
        const EntryMatch fireworks { 0, 8, MatchKind::Name };
        QCOMPARE(namesOf(zarnivo::matchCode(program.folder(), "canvas", { fireworks })),
            QStringList { "下雨背景" });
        // A stop callback that returns true at once ends the search before any file gives a match,
        // giving an empty list.
        QCOMPARE(
            zarnivo::matchCode(program.folder(), "canvas", {}, [](const QString&, qint64) { return true; }),
            QList<EntryMatch>());
    }

    // A large file is searched a piece at a time: what the border between two pieces cuts is
    // still found, and nothing is found that only a cut makes.
    void codeAcrossPieceBorders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        const auto upTo = [](qsizetype end) { return QByteArray(end, 'x'); };
        const qsizetype border = CodeSearchPieceBytes;
        // border - 3 bytes of 'x' put "can" at the end of the first piece and "vas" at the start
        // of the next, so the word is found only if pieces overlap.
        QTest::newRow("word across the border") << upTo(border - 3) + "canvas"
                                                << "canvas" << true;
        QTest::newRow("word across, other case") << upTo(border - 3) + "CanVas"
                                                 << "canvAS" << true;
        // The GBK text starts one byte before the border, so the two bytes of 点 are split one on
        // each side.
        QTest::newRow("GBK character across the border")
            << upTo(border - 1) + ProgramFolder::gbk("点击") << "点击" << true;
        QTest::newRow("GBK character across the second border")
            << upTo(2 * border - 1) + ProgramFolder::gbk("点击") << "点" << true;
        // 你好 cut after its first byte would read as a different character, 愫 ("\xE3\xBA").
        QTest::newRow("no character made of two halves")
            << upTo(border - 1) + ProgramFolder::gbk("你好") << "愫" << false;
        // The CR is the first piece's last byte and the LF starts the next, yet the pair still
        // reads as one line end matching "\n".
        QTest::newRow("CR LF across the border") << upTo(border - 1) + "\r\n<p>"
                                                 << "x\n<p>" << true;
        // The three leading bytes plus border - 5 'x' bytes fill border - 2 bytes, so the
        // four-byte character lies two bytes on each side of the border.
        QTest::newRow("UTF-8 character across the border")
            << "\xEF\xBB\xBF" + upTo(border - 5) + "\xF0\x9F\x98\x80"
            << "x😀" << true;
        // For text with several words, each word may be anywhere in the file, in any order, even
        // in different pieces.
        QTest::newRow("two words in different pieces") << "alpha" + upTo(border) + "omega"
                                                       << "omega alpha" << true;
        QTest::newRow("two words, one missing") << "alpha" + upTo(border) + "omega"
                                                << "alpha zeta" << false;
        // The NUL sits at offset 10; the "canvas" after it lies beyond the first border and must
        // not be found.
        QTest::newRow("nothing after a NUL") << upTo(10) + QByteArray(1, '\0') + upTo(border) + "canvas"
                                             << "canvas" << false;
    }
    void codeAcrossPieceBorders()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(bool, found);
        ProgramFolder program(ProgramFolder::Contents::Empty);
        program.writeBytes("big.wz", bytes);
        // codeContains searches a single file by path, without the catalogue or a stop callback.
        QCOMPARE(codeContains(program.path("big.wz"), text), found);
    }

    // Told to stop, the search leaves a large file at the next piece.
    void stopsInsideALargeFile()
    {
        // The stop callback gets the file path and offset before each piece. The 16-piece file is
        // asked at offsets 0, P and 2P; at 2P it returns true, ending the whole search. The later
        // file in category 6 is never reported even though it holds the word, while 礼花背景 was
        // already found in category 0.
        ProgramFolder program(ProgramFolder::Contents::Empty);
        program.write("dat/0/礼花背景.wz", "canvas");
        program.writeBytes("dat/1/页面掉下去.wz", QByteArray(16 * CodeSearchPieceBytes, 'x'));
        program.write("dat/6/按钮发信(一).wz", "canvas");
        QList<qint64> offsets;
        const auto stop = [&offsets](const QString& path, qint64 offset) {
            if (path.endsWith(QStringLiteral("页面掉下去.wz")))
                offsets << offset;
            return offset >= 2 * CodeSearchPieceBytes;
        };
        QCOMPARE(
            namesOf(zarnivo::matchCode(program.folder(), "canvas", {}, stop)), QStringList { "礼花背景" });
        QCOMPARE(offsets, (QList<qint64> { 0, CodeSearchPieceBytes, 2 * CodeSearchPieceBytes }));
    }

    // Each matchCode call reads the files again, so rewriting a file changes the next result.
    void everyOpeningReadsTheFileAgain()
    {
        ProgramFolder program;
        program.write("dat/0/礼花背景.wz", "canvas");
        QCOMPARE(namesOf(zarnivo::matchCode(program.folder(), "canvas", {})), QStringList { "礼花背景" });
        program.write("dat/0/礼花背景.wz", "svg");
        QCOMPARE(namesOf(zarnivo::matchCode(program.folder(), "canvas", {})), QStringList());
    }

private:
    // Created in initTestCase and kept for every matchName row.
    std::unique_ptr<PinyinReader> m_reader;
};

QTEST_GUILESS_MAIN(TestCatalogueSearch)
#include "tst_cataloguesearch.moc"
