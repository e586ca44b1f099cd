#include "core/DataFile.h"
#include "webpage/EffectPage.h"
#include "webpage/HostPage.h"
#include "webpage/HtmlDocument.h"

#include <QStringEncoder>
#include <benchmark/benchmark.h>

using namespace zarnivo;

namespace {

// One of the larger effects of the catalogue, as the code window holds it.
QString sampleEffect()
{
    return loadDataText(QStringLiteral(ZARNIVO_DAT_DIR "/0/下雨背景.wz"));
}

// A home page of about a megabyte: many sections of Chinese text, GBK, CR LF, with a marker.
QByteArray megabytePage()
{
    QStringEncoder gbk("GBK");
    QByteArray page
        = gbk(QStringLiteral("<html>\r\n<head>\r\n<meta charset=gbk>\r\n<title>很大的主页</title>\r\n"
                             "<script>var s = '</body>';</script>\r\n</head>\r\n<body>\r\n"));
    const QByteArray section = gbk(QStringLiteral(
        "<div class=\"entry\"><h2>日记</h2><p>今天天气很好，出去走了走，拍了几张照片。"
        "<a href=\"photo.html\" title=\"</body>\">照片</a></p><!-- 旧的 </body> --></div>\r\n"));
    while (page.size() < 1024 * 1024)
        page += section;
    page += gbk(QStringLiteral("<!-- 特效放这里 -->\r\n</body>\r\n</html>\r\n"));
    return page;
}

} // namespace

// Reading a 1 MB page and inserting an effect: the work behind 插入到我的网页… before the
// preview is shown (detecting the encoding, parsing, placing, encoding the parts).
static void BM_InsertIntoMegabytePage(benchmark::State& state)
{
    const QByteArray page = megabytePage();
    const QString effect = sampleEffect();
    for (auto _ : state) {
        const HostPage host(page);
        benchmark::DoNotOptimize(host.inserted(QStringLiteral("下雨背景"), effect, MarkupSpot::Marker));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}
BENCHMARK(BM_InsertIntoMegabytePage)->Unit(benchmark::kMillisecond);

// The page 保存为网页 and 在浏览器中打开 write.
static void BM_SaveAsPage(benchmark::State& state)
{
    const QString effect = sampleEffect();
    for (auto _ : state)
        benchmark::DoNotOptimize(effectPage(QStringLiteral("下雨背景"), effect));
}
BENCHMARK(BM_SaveAsPage)->Unit(benchmark::kMillisecond);

// The parse alone, the larger part of the insertion.
static void BM_ParseMegabytePage(benchmark::State& state)
{
    const QByteArray page = QString::fromUtf8(megabytePage()).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlDocument(page).all().size());
}
BENCHMARK(BM_ParseMegabytePage)->Unit(benchmark::kMillisecond);
