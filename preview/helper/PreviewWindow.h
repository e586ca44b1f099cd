#pragma once

#include "preview/helper/PreviewPage.h"

#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>

class QMenu;
class QWebEngineView;

namespace Ui {
class PreviewWindow;
}

namespace zarnivo {

// The preview window: the effect running as a web page, and beneath it a one-line strip with the
// latest problem (all of them in its tooltip) and a button that runs the effect again (F5).
// A problem that names a line of the code can be clicked to see that line in the code window.
// Closing it (title bar, Ctrl+W, or Esc that the page did not take for itself) only hides it and
// stops the effect.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    PreviewWindow(PreviewProfile* profile, PreviewPage::DialogPolicy policy, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Shows the window with html running in it. title is the effect's name, or empty.
    void showEffect(const QString& title, const QString& html);
    // Opens the window beside the main window next time it shows, or where the user last moved
    // it; a window already open stays where the user has it.
    void placeBeside(const PreviewPlacement& placement);
    // The page's context menu as it opens at pos (in the view): what makes sense in a preview.
    QMenu* createPageMenu(const QPoint& pos);
    // What the error strip shows: the latest problem, cut to its width with "…".
    QString stripText() const;
    // The line of the code the strip's latest problem names, or 0.
    int reportedLine() const { return m_reportedLine; }

    PreviewPage* page() const { return m_page; }
    QWebEngineView* view() const;
    // The latest things reported since the effect was last (re)started, oldest first.
    const QStringList& reports() const { return m_reports; }

    static QString windowTitleFor(const QString& title);

public slots:
    void rerun();

signals:
    // The user clicked a problem that names this line of the effect's code.
    void lineRequested(int line);
    // The user closed the window; the effect has stopped.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void addReport(const PreviewEvent& event);
    void clearReports();
    void showReportedLine(int line);
    void showPageMenu(const QPoint& pos);
    void fitStripText();
    void applyPlacedFrame();

    std::unique_ptr<Ui::PreviewWindow> ui;
    PreviewPage* m_page;
    QStringList m_reports;
    qsizetype m_reportCount = 0;
    int m_reportedLine = 0;
    QString m_stripText; // whole, before it is cut to the strip's width
    // Where placeBeside() wants the window's frame, until the window shows with its frame known.
    std::optional<QRect> m_placedFrame;
    // Where the window's frame was put, and where the user left it when it closed, if elsewhere.
    QRect m_framePlaced;
    std::optional<QRect> m_frameLeft;
    // The window manager's frame, as it last stated it.
    std::optional<QMargins> m_frameExtents;
};

} // namespace zarnivo
