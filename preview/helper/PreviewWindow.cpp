#include "preview/helper/PreviewWindow.h"

#include "preview/helper/FrameExtents.h"
#include "ui_PreviewWindow.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineView>

namespace zarnivo {
namespace {

// An effect can report thousands of problems; the window keeps the latest, and its tooltip
// lists fewer still.
constexpr qsizetype MaxReportsKept = 500;
constexpr qsizetype MaxReportsListed = 40;
// Long enough for a window manager to have framed a window it was asked to show.
constexpr int FramedAfterMs = 300;

} // namespace

PreviewWindow::PreviewWindow(PreviewProfile* profile, PreviewPage::DialogPolicy policy, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::PreviewWindow>())
{
    ui->setupUi(this);
    m_page = new PreviewPage(profile, policy, ui->webView);
    ui->webView->setPage(m_page);

    connect(m_page, &PreviewPage::reported, this, &PreviewWindow::addReport);
    connect(m_page, &PreviewPage::escapeNotTaken, this, &QWidget::close);
    connect(ui->reloadButton, &QPushButton::clicked, this, &PreviewWindow::rerun);
    // Esc belongs to the page first (a calculator clears with it, a menu closes); Esc the page
    // leaves alone closes the window, as does Esc on the strip (keyPressEvent). Ctrl+W always
    // closes, as in a browser.
    auto* closeKeys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    closeKeys->setContext(Qt::WindowShortcut);
    connect(closeKeys, &QShortcut::activated, this, &QWidget::close);
    ui->webView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->webView, &QWidget::customContextMenuRequested, this, &PreviewWindow::showPageMenu);
    // F5 runs the effect again here, as it previews in the main window.
    auto* again = new QShortcut(QKeySequence(Qt::Key_F5), this);
    again->setContext(Qt::WindowShortcut);
    // A held key runs it once, not thirty times a second.
    again->setAutoRepeat(false);
    connect(again, &QShortcut::activated, this, &PreviewWindow::rerun);
    ui->reloadButton->setToolTip(ui->reloadButton->toolTip() + QStringLiteral("（F5）"));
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
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void PreviewWindow::placeBeside(const PreviewPlacement& placement)
{
    if (isVisible() || placement.owner.isEmpty() || placement.screen.isEmpty())
        return;
    // Where the user last moved the window wins, while it is still on the screen.
    if (m_frameLeft && placement.screen.contains(*m_frameLeft))
        m_placedFrame = *m_frameLeft;
    else
        m_placedFrame = previewGeometryBeside(placement);
    applyPlacedFrame();
}

void PreviewWindow::applyPlacedFrame()
{
    // The window manager's frame as it states it; before the first showing it is asked for it.
    // Without one (another platform, a window manager that does not say) the frame last seen.
    m_framePlaced = *m_placedFrame;
    // While the window manager frames a window it has just shown, it may not say; the frame it
    // gave before is the same.
    if (const std::optional<QMargins> known = windowFrameExtents(this, isVisible() ? 0 : 500))
        m_frameExtents = known;
    if (const std::optional<QMargins> extents = m_frameExtents) {
        // The window inside the frame, placed as such: the frame then lands where wanted.
        QRect inside = m_placedFrame->marginsRemoved(*extents);
        inside.setSize(inside.size().expandedTo(minimumSize()));
        setGeometry(inside);
        return;
    }
    const QSize decoration = frameGeometry().size() - geometry().size();
    resize((m_placedFrame->size() - decoration).expandedTo(minimumSize()));
    // A window's position is that of its frame.
    move(m_placedFrame->topLeft());
}

void PreviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_placedFrame)
        return;
    applyPlacedFrame();
    m_placedFrame.reset();
    // A window manager may still place a window it maps by its own rules; once it has framed
    // the window, the frame goes where it was meant to be.
    QTimer::singleShot(FramedAfterMs, this, [this, wanted = m_framePlaced] {
        const QRect frame = frameGeometry();
        if (isVisible() && frame != geometry() && frame.topLeft() != wanted.topLeft())
            setGeometry(geometry().translated(wanted.topLeft() - frame.topLeft()));
    });
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    // Here come the keys the page did not take, and those pressed on the strip.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QMenu* PreviewWindow::createPageMenu(const QPoint& pos)
{
    Q_UNUSED(pos);
    QMenu* menu = ui->webView->createStandardContextMenu();
    // A preview shows one effect: no going back or forward to another page, no saving it, no
    // source (the code window has it), no links taken elsewhere.
    const QWebEnginePage::WebAction left[] = { QWebEnginePage::Back, QWebEnginePage::Forward,
        QWebEnginePage::SavePage, QWebEnginePage::ViewSource, QWebEnginePage::OpenLinkInNewWindow,
        QWebEnginePage::OpenLinkInNewTab, QWebEnginePage::OpenLinkInThisWindow,
        QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::DownloadLinkToDisk,
        QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk,
        QWebEnginePage::InspectElement };
    for (const QWebEnginePage::WebAction action : left)
        menu->removeAction(m_page->action(action));
    // Reload runs the effect again, as the strip's button does, whatever the page did.
    if (QAction* reload = m_page->action(QWebEnginePage::Reload); menu->actions().contains(reload)) {
        auto* again = new QAction(ui->reloadButton->text(), menu);
        again->setShortcut(QKeySequence(Qt::Key_F5));
        connect(again, &QAction::triggered, this, &PreviewWindow::rerun);
        menu->insertAction(reload, again);
        menu->removeAction(reload);
    }
    // Separators left together, or at either end, by what was taken out.
    QAction* previous = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() && (!previous || previous->isSeparator()))
            menu->removeAction(action);
        else
            previous = action;
    }
    if (previous && previous->isSeparator())
        menu->removeAction(previous);
    return menu;
}

void PreviewWindow::showPageMenu(const QPoint& pos)
{
    QMenu* menu = createPageMenu(pos);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->actions().isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(ui->webView->mapToGlobal(pos));
}

void PreviewWindow::rerun()
{
    clearReports();
    m_page->rerun();
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    // Where the user moved it is where it opens next time.
    if (isVisible() && frameGeometry() != m_framePlaced)
        m_frameLeft = frameGeometry();
    m_page->clear();
    clearReports();
    event->accept();
    emit closed();
}

void PreviewWindow::addReport(const PreviewEvent& event)
{
    ++m_reportCount;
    m_reports.append(describePreviewEvent(event));
    if (m_reports.size() > MaxReportsKept)
        m_reports.removeFirst();
    const QString latest = m_reports.last().simplified();
    m_stripText = m_reportCount == 1 ? latest : QStringLiteral("[%1] %2").arg(m_reportCount).arg(latest);
    fitStripText();
    const QStringList listed = m_reports.mid(std::max<qsizetype>(0, m_reports.size() - MaxReportsListed));
    ui->reportStrip->setToolTip(listed.join(QLatin1Char('\n')));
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
        ui->reportStrip->setToolTip(QStringLiteral("单击在代码窗口中显示第 %1 行\n\n").arg(m_reportedLine)
            + ui->reportStrip->toolTip());
    } else {
        ui->reportStrip->unsetCursor();
    }
}

QString PreviewWindow::stripText() const
{
    return ui->reportStrip->text();
}

void PreviewWindow::fitStripText()
{
    // The whole text is in the strip's hint.
    const int room = ui->reportStrip->contentsRect().width();
    ui->reportStrip->setText(ui->reportStrip->fontMetrics().elidedText(m_stripText, Qt::ElideRight, room));
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->reportStrip
        && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        fitStripText();
    if (watched == ui->reportStrip && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_reportedLine > 0
        && ui->reportStrip->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())
        && !ui->reportStrip->hasSelectedText()) {
        emit lineRequested(m_reportedLine);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::clearReports()
{
    m_reports.clear();
    m_reportCount = 0;
    m_stripText.clear();
    ui->reportStrip->clear();
    ui->reportStrip->setToolTip({});
    showReportedLine(0);
}

} // namespace zarnivo
