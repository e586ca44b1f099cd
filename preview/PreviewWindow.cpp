#include "preview/PreviewWindow.h"

#include "ui_PreviewWindow.h"

#include <QCloseEvent>
#include <QShortcut>

namespace zarnivo {
namespace {

// An effect can report thousands of problems; the window keeps the latest, and its tooltip
// lists fewer still.
constexpr qsizetype MaxReportsKept = 500;
constexpr qsizetype MaxReportsListed = 40;

} // namespace

PreviewWindow::PreviewWindow(PreviewProfile* setup, PreviewPage::DialogPolicy policy, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::PreviewWindow>())
{
    ui->setupUi(this);
    m_page = new PreviewPage(setup, policy, ui->webView);
    ui->webView->setPage(m_page);

    connect(m_page, &PreviewPage::reported, this, &PreviewWindow::addReport);
    connect(ui->reloadButton, &QPushButton::clicked, this, &PreviewWindow::rerun);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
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
    ++m_reportCount;
    m_reports.append(describePreviewEvent(event));
    if (m_reports.size() > MaxReportsKept)
        m_reports.removeFirst();
    const QString latest = m_reports.last().simplified();
    ui->reportStrip->setText(
        m_reportCount == 1 ? latest : QStringLiteral("[%1] %2").arg(m_reportCount).arg(latest));
    const QStringList listed = m_reports.mid(std::max<qsizetype>(0, m_reports.size() - MaxReportsListed));
    ui->reportStrip->setToolTip(listed.join(QLatin1Char('\n')));
}

void PreviewWindow::clearReports()
{
    m_reports.clear();
    m_reportCount = 0;
    ui->reportStrip->clear();
    ui->reportStrip->setToolTip({});
}

} // namespace zarnivo
