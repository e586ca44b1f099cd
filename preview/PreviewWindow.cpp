/*
 * Runs an effect in a PreviewPage inside the form's web view and shows what the page reports in
 * the strip beneath it. Each report from the page goes through addReport, which updates the
 * strip's text and tooltip and, for a script error with a known line, makes the strip clickable so
 * that a click emits lineRequested. placeBeside must come before the window first shows: it stores
 * the frame, and showEvent applies it again once the window manager's decoration is known. Closing
 * stops the page, clears the reports and emits closed.
 */
#include "preview/PreviewWindow.h"

#include "ui_PreviewWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QShortcut>

namespace zarnivo {
namespace {

// An effect can report thousands of problems; the window keeps the latest, and its tooltip
// lists fewer still.
constexpr qsizetype MaxReportsKept = 500;
// The tooltip shows only the last 40 of the up to 500 reports kept.
constexpr qsizetype MaxReportsListed = 40;

} // namespace

PreviewWindow::PreviewWindow(PreviewProfile* profile, PreviewPage::DialogPolicy policy, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::PreviewWindow>())
{
    ui->setupUi(this);
    // The page is created with the view as its parent but deleted explicitly in the destructor, so
    // it goes before the view does.
    m_page = new PreviewPage(profile, policy, ui->webView);
    ui->webView->setPage(m_page);

    connect(m_page, &PreviewPage::reported, this, &PreviewWindow::addReport);
    connect(ui->reloadButton, &QPushButton::clicked, this, &PreviewWindow::rerun);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // F5 runs the effect again here, as it previews in the main window.
    auto* again = new QShortcut(QKeySequence(Qt::Key_F5), this);
    again->setContext(Qt::WindowShortcut);
    // A held key runs it once, not thirty times a second.
    again->setAutoRepeat(false);
    connect(again, &QShortcut::activated, this, &PreviewWindow::rerun);
    // The F5 hint, in full-width parentheses, is appended to whatever tooltip the form gave the
    // button.
    ui->reloadButton->setToolTip(ui->reloadButton->toolTip() + QStringLiteral("（F5）"));
    // Lets eventFilter see clicks on the strip, which turn a reported line into lineRequested.
    ui->reportStrip->installEventFilter(this);
}

PreviewWindow::~PreviewWindow()
{
    // The page before the view, as the engine wants.
    delete m_page;
}

QWebEngineView* PreviewWindow::view() const
{
    return ui->webView;
}

QString PreviewWindow::windowTitleFor(const QString& title)
{
    return title.isEmpty() ? QStringLiteral("预览特效") : QStringLiteral("预览特效 - %1").arg(title);
}

void PreviewWindow::showEffect(const QString& title, const QString& html)
{
    setWindowTitle(windowTitleFor(title));
    clearReports();
    m_page->run(html);
    // Clearing only the minimized flag keeps any maximized state, and lets raise and
    // activateWindow bring the window to the front.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void PreviewWindow::placeBeside(const PreviewPlacement& placement)
{
    // An open window stays where the user has put it; an empty owner or screen rectangle gives
    // nothing to place by.
    if (isVisible() || placement.owner.isEmpty() || placement.screen.isEmpty())
        return;
    m_placedFrame = previewGeometryBeside(placement);
    // The size of the frame the window manager adds is known only once the window shows; until
    // then the last one known is the best guess.
    const QSize decoration = frameGeometry().size() - geometry().size();
    // For example, a 640×480 frame with a 30-pixel title bar gives a 640×450 window, but never
    // smaller than the minimum size.
    resize((m_placedFrame->size() - decoration).expandedTo(minimumSize()));
    move(m_placedFrame->topLeft());
}

void PreviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_placedFrame)
        return;
    const QSize decoration = frameGeometry().size() - geometry().size();
    resize((m_placedFrame->size() - decoration).expandedTo(minimumSize()));
    move(m_placedFrame->topLeft());
    // Without this reset, a later show with no new placement would move the window back to this
    // frame.
    m_placedFrame.reset();
}

void PreviewWindow::rerun()
{
    clearReports();
    m_page->rerun();
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    m_page->clear();
    clearReports();
    event->accept();
    emit closed();
}

void PreviewWindow::addReport(const PreviewEvent& event)
{
    // The count covers every report since the last start, while the list keeps only the latest
    // 500: after 600 reports the strip reads "[600] …" and the list holds the last 500.
    ++m_reportCount;
    m_reports.append(describePreviewEvent(event));
    if (m_reports.size() > MaxReportsKept)
        m_reports.removeFirst();
    // simplified folds line breaks and runs of spaces, so a multi-line message fits the one-line
    // strip.
    const QString latest = m_reports.last().simplified();
    ui->reportStrip->setText(
        m_reportCount == 1 ? latest : QStringLiteral("[%1] %2").arg(m_reportCount).arg(latest));
    const QStringList listed = m_reports.mid(std::max<qsizetype>(0, m_reports.size() - MaxReportsListed));
    ui->reportStrip->setToolTip(listed.join(QLatin1Char('\n')));
    // Any other kind of report clears the clickable line, so a click always refers to the latest
    // report.
    showReportedLine(event.kind == PreviewEvent::Kind::ScriptError ? event.line : 0);
}

void PreviewWindow::showReportedLine(int line)
{
    m_reportedLine = std::max(line, 0);
    QFont font = ui->reportStrip->font();
    font.setUnderline(m_reportedLine > 0);
    ui->reportStrip->setFont(font);
    if (m_reportedLine > 0) {
        ui->reportStrip->setCursor(Qt::PointingHandCursor);
        // This hint goes in front of the tooltip that addReport has just set.
        ui->reportStrip->setToolTip(QStringLiteral("单击在代码窗口中显示第 %1 行\n\n").arg(m_reportedLine)
            + ui->reportStrip->toolTip());
    } else {
        ui->reportStrip->unsetCursor();
    }
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only on a left-button release inside the strip with a line known; while text is
    // selected, the click does nothing, so copying a message does not jump to the code.
    if (watched == ui->reportStrip && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_reportedLine > 0
        && ui->reportStrip->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())
        && !ui->reportStrip->hasSelectedText()) {
        emit lineRequested(m_reportedLine);
        // Returning true consumes the release, so the strip does not handle it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::clearReports()
{
    m_reports.clear();
    m_reportCount = 0;
    ui->reportStrip->clear();
    ui->reportStrip->setToolTip({});
    showReportedLine(0);
}

} // namespace zarnivo
