/*
 * Holds the fixed table of snippet categories and their entries, and derives a display title for
 * each entry. catalogue() builds the table once and hands out a read-only view of it. entryNote()
 * picks a distinguishing note by category number and entry name. entryTitle() appends that note in
 * full-width parentheses, so entries that share a name still read differently. Callers rely on the
 * category numbers and on entry order exactly as stored here.
 */
#include "catalogue/Catalogue.h"

#include <array>

namespace zarnivo {

// The returned span points into function-local static storage, so it stays valid for the rest of
// the program and is never rebuilt.
std::span<const Category> catalogue()
{
    // The static is built on the first call, and C++ makes that first construction thread-safe.
    // Each category number here equals its position in the array (0 to 6). The size 7 must match
    // the number of initializers, or the code will not compile if there are more.
    static const std::array<Category, 7> categories { {
        { 0, QStringLiteral("背景类"),
            { QStringLiteral("按钮驱动背景"), QStringLiteral("按钮使背景变化"),
                QStringLiteral("按钮使背景闪烁"), QStringLiteral("背景图片居中"),
                QStringLiteral("背景向下移动二"), QStringLiteral("背景向下移动一"),
                QStringLiteral("背景颜色测试"), QStringLiteral("精彩的变色文字"), QStringLiteral("礼花背景"),
                QStringLiteral("链接驱动背景色"), QStringLiteral("闪烁的霓虹灯"),
                QStringLiteral("手动调节背景色"), QStringLiteral("鼠标使链接变色"),
                QStringLiteral("下雨背景"), QStringLiteral("颜色选择器"), QStringLiteral("页面产生百叶窗"),
                QStringLiteral("背景图片自己选") } },
        { 1, QStringLiteral("页面类"),
            { QStringLiteral("字符从天而降"), QStringLiteral("页面左右分开"), QStringLiteral("页面向右滚屏"),
                QStringLiteral("页面缩小特效"), QStringLiteral("页面掉下去"), QStringLiteral("文本自动滚屏"),
                QStringLiteral("文本框栏目介绍"), QStringLiteral("图片满天飞舞"),
                QStringLiteral("特酷消隐字体"), QStringLiteral("特酷的文本输出"),
                QStringLiteral("鼠标响应图片"), QStringLiteral("滚动显示的LOGO"),
                QStringLiteral("炽热的文字特效") } },
        { 2, QStringLiteral("文字类"),
            { QStringLiteral("flash效果文字"), QStringLiteral("爆炸式效果"), QStringLiteral("变色表格"),
                QStringLiteral("变色链接"), QStringLiteral("打字效果"), QStringLiteral("浮动提示"),
                QStringLiteral("左键弹出"), QStringLiteral("推拉门式"), QStringLiteral("闪光文字"),
                QStringLiteral("魔幻文字"), QStringLiteral("文本框滚动"), QStringLiteral("闪烁的文字"),
                QStringLiteral("可以拖动的文字"), QStringLiteral("窗口顶端的文字"),
                QStringLiteral("带超链接滚动字") } },
        { 3, QStringLiteral("鼠标类"),
            { QStringLiteral("非图片鼠标跟踪"), QStringLiteral("改变链接属性"),
                QStringLiteral("跟随鼠标的字符"), QStringLiteral("禁用右键并自动导航"),
                QStringLiteral("鼠标点击效果"), QStringLiteral("鼠标放上新页面"),
                QStringLiteral("鼠标跟踪器"), QStringLiteral("鼠标控制窗口"), QStringLiteral("图片跟随鼠标"),
                QStringLiteral("显示链接特征"), QStringLiteral("显示鼠标坐标"),
                QStringLiteral("右键打开收藏夹"), QStringLiteral("右键自动链接"),
                QStringLiteral("字符围绕鼠标") } },
        { 4, QStringLiteral("状态栏"),
            { QStringLiteral("文字从右弹出"), QStringLiteral("文字慢慢出现"),
                QStringLiteral("状态栏固定信息"), QStringLiteral("文字右到左移动"),
                QStringLiteral("文字从左弹出"), QStringLiteral("显示标准时钟") } },
        { 5, QStringLiteral("技巧类"),
            { QStringLiteral("更方便的单选框"), QStringLiteral("光标选择输入框"),
                QStringLiteral("加快图片显示"), QStringLiteral("禁止页面加缓存"),
                QStringLiteral("密码输入框"), QStringLiteral("屏蔽HTML"), QStringLiteral("输入框特殊效果"),
                QStringLiteral("输入框无法输入"), QStringLiteral("页面自动刷新"),
                QStringLiteral("制作分析统计器"), QStringLiteral("自动跳出Frame") } },
        { 6, QStringLiteral("综合类"),
            { QStringLiteral("计算器(一)"), QStringLiteral("计算器(二)"), QStringLiteral("计算器(三)"),
                QStringLiteral("按钮发信(一)"), QStringLiteral("按钮发信(二)"),
                QStringLiteral("按钮发信(三)"), QStringLiteral("按钮发信(四)"),
                QStringLiteral("按钮发信(五)"), QStringLiteral("E-mail表单递交"),
                QStringLiteral("FTP页面登录"), QStringLiteral("JS容错脚本"), QStringLiteral("MIDI音乐选择"),
                QStringLiteral("背景音乐随机放"), QStringLiteral("查看网址源代码"),
                QStringLiteral("调用其他网页"), QStringLiteral("访问时间限制"),
                QStringLiteral("可选页面信息"), QStringLiteral("批量邮件发送"),
                QStringLiteral("首字母改为大写"), QStringLiteral("输入框的新属性"),
                QStringLiteral("随日期播放音乐"), QStringLiteral("页面热键脚本"),
                QStringLiteral("页面自动刷新"), QStringLiteral("依浏览器用CSS"),
                QStringLiteral("直接页面显示器"), QStringLiteral("综合的搜索引擎") } },
    } };
    // Converting to a span copies nothing; every caller sees the same elements.
    return categories;
}

// The match uses the category number, not the category's array position. Any other pairing gets no
// note, including 页面自动刷新 under a category other than 5 or 6.
QString entryNote(int category, const QString& entry)
{
    // Two entries named 页面自动刷新 hold different effects.
    if (entry == u"页面自动刷新") {
        // Category 5 is 技巧类.
        if (category == 5)
            return QStringLiteral("倒计时后刷新本页，可停止");
        // Category 6 is 综合类.
        if (category == 6)
            return QStringLiteral("访客自选刷新间隔");
    }
    // An empty result makes entryTitle return the name unchanged and leaves the tree's hint blank.
    return {};
}

QString entryTitle(int category, const QString& entry)
{
    // For example, entryTitle(5, "页面自动刷新") gives "页面自动刷新（倒计时后刷新本页，可停止）", while entryTitle(0,
    // "礼花背景") gives just "礼花背景".
    const QString note = entryNote(category, entry);
    // The two-argument arg() substitutes both markers in a single pass, so a "%" inside the entry
    // name cannot be taken for a marker.
    return note.isEmpty() ? entry : QStringLiteral("%1（%2）").arg(entry, note);
}

} // namespace zarnivo
