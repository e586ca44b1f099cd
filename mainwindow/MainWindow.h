#pragma once

#include "core/MessageDialogs.h"
#include "mainwindow/CodeView.h"
#include "music/MusicPlayer.h"
#include "music/MusicSwitch.h"
#include "settings/EffectSettings.h"

#include <QHash>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QTreeWidgetItem;

namespace Ui {
class MainWindow;
}

namespace zarnivo {

class CatalogueTree;
class PageCommands;
class PreviewClient;
class SettingsPanel;

// The makers' addresses, the same as in the author text and the studio window.
inline constexpr char MakersMailAddress[] = "hi@kelvadri.example.com";
inline constexpr char MakersHomePage[] = "https://www.kelvadri.example.com/";

// What the main window drives, made where the program is put together and handed to the window:
// the background music's player and how it draws a piece, and the client of the preview helper.
struct MainWindowParts {
    std::unique_ptr<MusicPlayer> musicPlayer;
    PieceDraw drawPiece = drawPieceFromClock;
    std::unique_ptr<PreviewClient> preview;

    MainWindowParts();
    MainWindowParts(MainWindowParts&&) noexcept;
    MainWindowParts& operator=(MainWindowParts&&) noexcept;
    ~MainWindowParts();
};

// The main window: the catalogue on the left, the code window on the right, the toolbar and
// the catalogue's context menu, in the program's skinned frame. Each command is one action
// (previewAction, copyAction, musicAction, aboutAction, helpAction, authorAction, mailAction,
// homePageAction, exitAction, studioAction) shared by its toolbar button and its menu item.
// Every command runs to completion; a failure it raises ends it and is shown by the default
// error display.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    // appFolder: the program's folder with its trailing separator; every data path starts with it.
    // parts: the music player and the preview's client, both required; the window owns them.
    MainWindow(
        const QString& appFolder, MessageDialogs dialogs, MainWindowParts parts, QWidget* parent = nullptr);
    ~MainWindow() override;

    const QString& appFolder() const { return m_appFolder; }
    CodeView* codeView() const;
    CatalogueTree* catalogueTree() const;
    QMenu* contextMenu() const { return m_contextMenu; }
    bool isMusicOn() const;
    PreviewClient* previewClient() const { return m_preview; }
    // The 设置 panel, once it has been shown; null before.
    SettingsPanel* settingsPanel() const { return m_settingsPanel; }
    QAction* settingsAction() const { return m_settingsAction; }

    // Opens the catalogue's selected entry into the code window, as a double-click does; does
    // nothing when no entry is selected.
    void openSelectedEntry();

    // What Preview says, beside its button, when there is no effect to preview.
    static QString pickEffectFirstNote();

    // The code the code window shows and the effect it belongs to (name empty for the about,
    // help and author texts). Copy, save as a page, open in the browser and insert all take
    // the effect from here, so whatever the code window holds is what they carry.
    struct ShownCode {
        QString name;
        QString code;
    };
    ShownCode shownEffectCode() const;

    // The short note in the window that says what a command did, and hides itself.
    QLabel* noteLabel() const { return m_note; }

    // How mail and home-page requests, and pages for the browser, reach the desktop;
    // QDesktopServices by default. False when the desktop could not open the address: the user
    // is told (and, for mail and the home page, offered a copy).
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // Save as a page, open in the browser, insert into the user's page.
    PageCommands* pageCommands() const { return m_pages; }

signals:
    // The exit question was answered yes: the application is to terminate.
    void terminateRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void placeOnScreen();
    void connectActions();
    void buildContextMenu();
    void connectKeyboard();
    void openContextMenuFromKeyboard();
    void openContextMenuOn(QTreeWidgetItem* node, const QPoint& globalPos);
    void forgetMenuNode();

    void previewEffect();
    void copyCode();
    void saveAsPage();
    void openInBrowser();
    void insertIntoPage();
    // The effect for a command that takes it out of the program: the context menu's entry,
    // opened first, else what the code window shows; false (and a note) when there is none.
    bool takeEffect(ShownCode& effect);
    void toggleMusic();
    void showMusicState(bool on);
    void showAbout();
    void showHelp();
    void showAuthor();
    void sendMail();
    void openHomePage();
    void offerToCopy(const QString& problem, const QString& address);
    void confirmExit();
    void showStudioWindow();
    // Shows the 设置 panel beside the preview, with the effect shown (activate: give it focus).
    void showSettings();
    void showSettingsPanel(bool activate);
    // Reads the settings of the effect just put in the code window, and brings back the values
    // the user gave it earlier in this run.
    void takeEffectSettings(const QString& key);
    // Writes values into the shown effect's code: the code window and a running preview follow.
    void applySettings(const QList<SettingValue>& values);

    // Tests a data file, then loads it whole into the code window, or reports the file error.
    // Returns false when the file is missing.
    bool showTextFile(const QString& relativePath);
    bool openEntry(const QTreeWidgetItem* node);
    // The code window shows the entry of node, as its file still holds it.
    bool shownUnchanged(const QTreeWidgetItem* node) const;
    void notePickEffectFirst();
    void buildNote();
    void showNote(const QString& text);
    // The entry the context menu was opened on, for the menu's commands; null otherwise.
    const QTreeWidgetItem* menuEntry() const;
    // Shows a line of the code last previewed, which the preview named.
    void showPreviewedLine(int line);
    template<typename Handler> void guarded(Handler&& handler);

    std::unique_ptr<Ui::MainWindow> ui;
    MessageDialogs m_dialogs;
    const QString m_appFolder;
    QMenu* m_contextMenu = nullptr;
    UrlOpener m_openUrl;
    std::unique_ptr<MusicSwitch> m_music;
    PreviewClient* m_preview = nullptr;
    // The entry whose code the code window shows, for the preview's title; empty for the texts.
    QString m_shownEntry;
    QString m_shownTitle; // the entry's name, with what sets it apart from its namesake
    // The effect last handed to the preview, whose line numbers the preview reports.
    QString m_previewedEntry;
    QString m_previewedTitle;
    QString m_previewedCode;
    // The node the context menu was opened on, while its commands run.
    QTreeWidgetItem* m_menuNode = nullptr;
    QLabel* m_note = nullptr;
    PageCommands* m_pages = nullptr;
    QTimer m_noteTimer;
    // The effect's code as its file has it, its settings, and the user's values per effect (by
    // data path) for as long as the program runs; the files are never written.
    QString m_fileCode;
    QString m_settingsKey;
    EffectSettings m_effectSettings;
    QHash<QString, QList<SettingValue>> m_keptValues;
    SettingsPanel* m_settingsPanel = nullptr;
    QAction* m_settingsAction = nullptr;
};

} // namespace zarnivo
