#pragma once

#include "preview/PreviewPage.h"

#include <QStringList>
#include <QWidget>
#include <memory>

class QWebEngineView;

namespace Ui {
class PreviewWindow;
}

namespace zarnivo {

// The preview window: the effect running as a web page, and beneath it a one-line strip with the
// latest problem (all of them in its tooltip) and a button that runs the effect again.
// Closing it (title bar or Esc) only hides it and stops the effect.
class PreviewWindow : public QWidget {
    Q_OBJECT

public:
    PreviewWindow(PreviewProfile* setup, PreviewPage::DialogPolicy policy, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    // Shows the window with html running in it. title is the effect's name, or empty.
    void showEffect(const QString& title, const QString& html);

    PreviewPage* page() const { return m_page; }
    QWebEngineView* view() const;
    // The latest things reported since the effect was last (re)started, oldest first.
    const QStringList& reports() const { return m_reports; }

    static QString windowTitleFor(const QString& title);

public slots:
    void rerun();

signals:
    // The user closed the window; the effect has stopped.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void addReport(const PreviewEvent& event);
    void clearReports();

    std::unique_ptr<Ui::PreviewWindow> ui;
    PreviewPage* m_page;
    QStringList m_reports;
    qsizetype m_reportCount = 0;
};

} // namespace zarnivo
