#pragma once

#include "CodeView.h"
#include "MessageDialogs.h"
#include "MusicPlayer.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QMenu;
class QAction;
class QDialog;

namespace Ui {
class MainWindow;
}

namespace zarnivo {

class CatalogueTree;
class MusicSwitch;
class PreviewLauncher;

// The makers' addresses, the same as in the author text and the studio window.
inline constexpr char MakersMailAddress[] = "hi@kelvadri.example.com";
inline constexpr char MakersHomePage[] = "https://www.kelvadri.example.com/";

// The main window: the catalogue on the left, the code window on the right, the toolbar and
// the catalogue's context menu, in the program's skinned frame. Every command handler runs to
// completion; a failure it raises ends it and is shown by the default error display.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    // appFolder: the program's folder with its trailing separator; every data path starts with it.
    // player: what plays the background music; by default the MIDI player module beside the
    // program, on the desktop's audio, loaded at the first switch-on.
    MainWindow(const QString& appFolder, MessageDialogs dialogs,
        std::unique_ptr<MusicPlayer> player = nullptr, QWidget* parent = nullptr);
    ~MainWindow() override;

    const QString& appFolder() const { return AppFolder; }
    CodeView* codeWindow() const;
    CatalogueTree* catalogueTree() const;
    QMenu* contextMenu() const { return m_popupMenu; }
    bool MusicOn() const;
    PreviewLauncher* previewLauncher() const { return m_preview; }

    // How mail and home-page requests reach the desktop; QDesktopServices by default.
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

public slots:
    void FlatButton1Click(); // preview
    void FlatButton2Click(); // copy code
    void FlatButton3Click(); // about
    void FlatButton4Click(); // music switch
    void FlatButton5Click(); // author
    void FlatButton6Click(); // help
    void FlatButton7Click(); // mail
    void FlatButton8Click(); // home page
    void FlatButton9Click(); // exit
    void FlatButton10Click(); // studio window
    void suiTreeView1DblClick();

signals:
    // The exit question was answered yes: the application is to terminate.
    void terminateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void buildContextMenu();
    void layoutForSize(QSize frameSize);
    // Tests a data file, then loads it whole into the code window, or reports the file error.
    // Returns false when the file is missing.
    bool showTextFile(const QString& relativePath);
    void requestExit();
    template<typename Handler> void guarded(Handler&& handler);

    std::unique_ptr<Ui::MainWindow> ui;
    MessageDialogs m_dialogs;
    const QString m_executableFolder;
    QString AppFolder;
    QMenu* m_popupMenu = nullptr;
    // The most recently created studio window, while it exists.
    QPointer<QDialog> Form3;
    UrlOpener m_openUrl;
    std::unique_ptr<MusicPlayer> m_player;
    std::unique_ptr<MusicSwitch> m_music;
    PreviewLauncher* m_preview = nullptr;
    // The entry whose code the code window shows, for the preview's title; empty for the texts.
    QString m_shownEntry;
};

} // namespace zarnivo
