#include "mainwindow/MainWindow.h"

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueTree.h"
#include "core/DataFile.h"
#include "core/DataPaths.h"
#include "core/WindowPlacement.h"
#include "mainwindow/CodeView.h"
#include "mainwindow/EnterKeyClicks.h"
#include "mainwindow/FindBar.h"
#include "mainwindow/PageCommands.h"
#include "mainwindow/SettingsPanel.h"
#include "music/MusicSwitch.h"
#include "preview/client/PreviewClient.h"
#include "skin/DeepBlueStyle.h"
#include "skin/Skin.h"
#include "skin/SvgPictures.h"
#include "studio/StudioWindow.h"
#include "ui_MainWindow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>

namespace zarnivo {

MainWindowParts::MainWindowParts() = default;
MainWindowParts::MainWindowParts(MainWindowParts&&) noexcept = default;
MainWindowParts& MainWindowParts::operator=(MainWindowParts&&) noexcept = default;
MainWindowParts::~MainWindowParts() = default;

MainWindow::MainWindow(
    const QString& appFolder, MessageDialogs dialogs, MainWindowParts parts, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , m_dialogs(std::move(dialogs))
    , m_appFolder(appFolder)
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    DeepBlueStyle::applyToWindow(this);
    ui->setupUi(this);
    DeepBlueStyle::applyToControls({ ui->toolbarPanel, ui->codeLabel, ui->catalogueTree, ui->codeView });
    // Take the skin's fonts now, so the about text is laid out once, in its own font.
    ensurePolished();
    // The skinned frame draws the title bar; the desktop sees a window it can only minimize.
    setWindowFlags(
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowSystemMenuHint);
    ui->skinFrame->setCaptionFont(skinFont(QStringLiteral("隶书"), 14, true));
    // Pictures are drawn from SVG on first paint, so they stay sharp at any screen scale.
    setWindowIcon(svgIcon(QStringLiteral(":/app/app-icon.svg")));
    placeOnScreen();
    // Resizable from its edges, as a window that maximizes should be, down to the size it was
    // drawn at (or the screen, when that is smaller).
    setMinimumSize(size().boundedTo(screen()->availableGeometry().size()));
    ui->skinFrame->setResizable(true);

    m_pages = new PageCommands(this, m_dialogs, [this](const QUrl& url) { return m_openUrl(url); });
    connect(m_pages, &PageCommands::note, this, &MainWindow::showNote);
    connectActions();
    buildContextMenu();
    connectKeyboard();
    buildNote();
    ui->findBar->attach(m_appFolder, ui->catalogueTree, ui->codeView);
    connect(ui->findBar, &FindBar::openRequested, this, &MainWindow::openSelectedEntry);

    // The preview's engine runs in a helper program, started on the first preview only.
    Q_ASSERT(parts.preview && parts.musicPlayer);
    m_preview = parts.preview.release();
    m_preview->setParent(this);
    connect(m_preview, &PreviewClient::failed, this,
        [this](const QString& message) { m_dialogs.showError(message); });
    connect(m_preview, &PreviewClient::lineRequested, this, &MainWindow::showPreviewedLine);

    // The music starts off; the player touches nothing (no SoundFont, no audio) until the first
    // switch-on. Its failures may come later than the switch-on that caused them.
    parts.musicPlayer->setFailureReport([this](const QString& message) { m_dialogs.showError(message); });
    m_music = std::make_unique<MusicSwitch>(
        m_appFolder, [this] { m_dialogs.reportMissingFile(); }, std::move(parts.musicPlayer),
        parts.drawPiece);
    // The button stays pressed while the music is on, and its hint says which it is; a piece
    // that ends by itself lets it up.
    ui->musicAction->setCheckable(true);
    m_music->setStateReport([this](bool on) { showMusicState(on); });
    showMusicState(false);
    guarded([this] { showTextFile(DataPaths::About); });
}

MainWindow::~MainWindow() = default;

void MainWindow::placeOnScreen()
{
    // The window opens where it was drawn, at (125, 148) from the screen's corner, pulled in on
    // a screen too small to hold it there.
    const QScreen* screen = this->screen();
    const QPoint drawnAt = screen->geometry().topLeft() + QPoint(125, 148);
    move(keptInside(drawnAt, size(), screen->availableGeometry()));
}

CodeView* MainWindow::codeView() const
{
    return ui->codeView;
}

CatalogueTree* MainWindow::catalogueTree() const
{
    return ui->catalogueTree;
}

void MainWindow::connectActions()
{
    // The toolbar shows the larger picture of a command, its menu item the smaller one.
    const struct {
        QAction* action;
        QToolButton* button;
        const char* toolbarPicture;
        const char* menuPicture;
        void (MainWindow::*command)();
    } commands[] = {
        { ui->previewAction, ui->previewButton, "tb-preview", "menu-preview", &MainWindow::previewEffect },
        { ui->copyAction, ui->copyButton, "tb-copy", "menu-copy", &MainWindow::copyCode },
        { ui->musicAction, ui->musicButton, "tb-music", "menu-music", &MainWindow::toggleMusic },
        { ui->aboutAction, ui->aboutButton, "tb-about", "menu-about", &MainWindow::showAbout },
        { ui->helpAction, ui->helpButton, "tb-help", "menu-help", &MainWindow::showHelp },
        { ui->authorAction, ui->authorButton, "tb-author", "menu-author", &MainWindow::showAuthor },
        { ui->mailAction, ui->mailButton, "tb-mail", "menu-mail", &MainWindow::sendMail },
        { ui->homePageAction, ui->homePageButton, "tb-home", "menu-home", &MainWindow::openHomePage },
        { ui->exitAction, ui->exitButton, "tb-exit", "menu-exit", &MainWindow::confirmExit },
        { ui->studioAction, ui->logoButton, nullptr, nullptr, &MainWindow::showStudioWindow },
    };
    for (const auto& [action, button, toolbarPicture, menuPicture, command] : commands) {
        action->setIcon(toolbarPicture
                ? svgIcon(QStringLiteral(":/menu/%1.svg").arg(QLatin1String(menuPicture)),
                    QStringLiteral(":/toolbar/%1.svg").arg(QLatin1String(toolbarPicture)))
                : svgIcon(QStringLiteral(":/app/logo.svg")));
        connect(action, &QAction::triggered, this, command);
        button->setDefaultAction(action);
        addAction(action);
    }
    connect(ui->catalogueTree, &CatalogueTree::openRequested, this, &MainWindow::openSelectedEntry);

    // 设置 is on F6 and comes with the preview of an effect that has settings: the toolbar and
    // the menu keep their drawn layout.
    m_settingsAction = new QAction(QStringLiteral("设置"), this);
    m_settingsAction->setObjectName(QStringLiteral("settingsAction"));
    m_settingsAction->setShortcut(QKeySequence(Qt::Key_F6));
    m_settingsAction->setToolTip(QStringLiteral("改这个特效的颜色、速度、文字等，预览和代码随之改变（F6）"));
    connect(m_settingsAction, &QAction::triggered, this, &MainWindow::showSettings);
    addAction(m_settingsAction);

    // Menu items only: the toolbar stays as drawn.
    const std::pair<QAction*, void (MainWindow::*)()> pageCommands[] = {
        { ui->saveAsPageAction, &MainWindow::saveAsPage },
        { ui->openInBrowserAction, &MainWindow::openInBrowser },
        { ui->insertIntoPageAction, &MainWindow::insertIntoPage },
    };
    for (const auto& [action, command] : pageCommands) {
        connect(action, &QAction::triggered, this, command);
        addAction(action);
    }
}

void MainWindow::buildContextMenu()
{
    m_contextMenu = new QMenu(this);
    m_contextMenu->setObjectName(QStringLiteral("contextMenu"));
    // The menu's own skin is loaded when it first opens, not while the program starts.
    connect(m_contextMenu, &QMenu::aboutToShow, this, [this] {
        if (m_contextMenu->styleSheet().isEmpty())
            m_contextMenu->setStyleSheet(skinStyleSheet(QStringLiteral("macos")));
    });
    m_contextMenu->addActions({ ui->previewAction, ui->copyAction, ui->musicAction });
    m_contextMenu->addSeparator();
    m_contextMenu->addActions({ ui->aboutAction, ui->helpAction, ui->authorAction });
    m_contextMenu->addSeparator();
    m_contextMenu->addActions({ ui->mailAction, ui->homePageAction, ui->exitAction });
    m_contextMenu->addSeparator();
    m_contextMenu->addActions({ ui->saveAsPageAction, ui->openInBrowserAction, ui->insertIntoPageAction });
    connect(ui->catalogueTree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        openContextMenuOn(ui->catalogueTree->itemAt(pos), ui->catalogueTree->viewport()->mapToGlobal(pos));
    });
    // The menu's commands run after it hides: forget its node once the chosen one has run, or
    // once the menu closed without a choice.
    connect(m_contextMenu, &QMenu::triggered, this, &MainWindow::forgetMenuNode);
    connect(m_contextMenu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!m_contextMenu->isVisible())
                forgetMenuNode();
        });
    });
}

void MainWindow::openContextMenuOn(QTreeWidgetItem* node, const QPoint& globalPos)
{
    // A category has no code to copy.
    m_menuNode = node;
    for (QAction* action :
        { ui->copyAction, ui->saveAsPageAction, ui->openInBrowserAction, ui->insertIntoPageAction })
        action->setEnabled(!node || CatalogueTree::isEntry(node));
    m_contextMenu->popup(globalPos);
}

void MainWindow::forgetMenuNode()
{
    m_menuNode = nullptr;
    for (QAction* action :
        { ui->copyAction, ui->saveAsPageAction, ui->openInBrowserAction, ui->insertIntoPageAction })
        action->setEnabled(true);
}

const QTreeWidgetItem* MainWindow::menuEntry() const
{
    return m_menuNode && CatalogueTree::isEntry(m_menuNode) ? m_menuNode : nullptr;
}

void MainWindow::connectKeyboard()
{
    // The menu key and Shift+F10 open the catalogue's menu, as on any desktop.
    for (const QKeySequence& keys : { QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu) }) {
        auto* shortcut = new QShortcut(keys, ui->catalogueTree);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, &MainWindow::openContextMenuFromKeyboard);
    }
    // Enter on a focused picture button runs its command, as Space does.
    auto* enter = new EnterKeyClicks(this);
    for (QToolButton* button :
        { ui->previewButton, ui->copyButton, ui->musicButton, ui->aboutButton, ui->helpButton,
            ui->authorButton, ui->mailButton, ui->homePageButton, ui->exitButton, ui->logoButton })
        enter->watch(button);
}

void MainWindow::openContextMenuFromKeyboard()
{
    CatalogueTree* tree = ui->catalogueTree;
    QPoint at;
    if (QTreeWidgetItem* node = tree->selectedNode()) {
        tree->scrollToItem(node);
        const QRect row = tree->visualItemRect(node);
        at = QPoint(row.left() + row.height() / 2, row.bottom());
    }
    openContextMenuOn(tree->selectedNode(), tree->viewport()->mapToGlobal(at));
}

template<typename Handler> void MainWindow::guarded(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        m_dialogs.showError(QString::fromUtf8(error.what()));
    }
}

bool MainWindow::showTextFile(const QString& relativePath)
{
    if (!dataFileExists(m_appFolder + relativePath)) {
        m_dialogs.reportMissingFile();
        return false;
    }
    // Read only after the test, and again on every use: the files may change while we run.
    QString text;
    try {
        text = loadDataText(m_appFolder + relativePath);
    } catch (const DataFileError& error) {
        if (error.kind() != DataFileError::Kind::TooLarge)
            throw;
        throw UserError(QString::fromLatin1(CodeViewCapacityMessage));
    }
    ui->codeView->setText(text);
    m_shownEntry.clear();
    m_fileCode.clear();
    m_settingsKey.clear();
    m_effectSettings = {};
    if (m_settingsPanel)
        m_settingsPanel->showNoEffect();
    return true;
}

bool MainWindow::openEntry(const QTreeWidgetItem* node)
{
    const QString path = DataPaths::snippet(CatalogueTree::categoryOf(node), node->text(0));
    if (!showTextFile(path))
        return false;
    m_shownEntry = node->text(0);
    m_shownTitle = entryTitle(CatalogueTree::categoryOf(node), m_shownEntry);
    takeEffectSettings(path);
    return true;
}

bool MainWindow::shownUnchanged(const QTreeWidgetItem* node) const
{
    const QString path = DataPaths::snippet(CatalogueTree::categoryOf(node), node->text(0));
    if (m_shownEntry != node->text(0) || m_settingsKey != path || m_fileCode.isEmpty())
        return false;
    try {
        return loadDataText(m_appFolder + path) == m_fileCode;
    } catch (const std::exception&) {
        return false; // opening it again says what is wrong
    }
}

void MainWindow::takeEffectSettings(const QString& key)
{
    m_fileCode = ui->codeView->text();
    m_settingsKey = key;
    m_effectSettings = readEffectSettings(m_fileCode);
    QList<SettingValue> defaults;
    for (const LocatedSetting& setting : std::as_const(m_effectSettings.settings))
        defaults.append(setting.defaultValue);

    // Values kept from an earlier visit apply while the file still declares the same settings.
    QList<SettingValue> values = m_keptValues.value(key);
    bool kept = values.size() == defaults.size() && values != defaults;
    for (qsizetype i = 0; kept && i < values.size(); ++i)
        kept = checkSettingValue(m_effectSettings.settings[i].declaration, values[i]).usable();
    if (!kept) {
        m_keptValues.remove(key);
        values = defaults;
    }
    if (m_settingsPanel)
        m_settingsPanel->showEffect(m_shownEntry, m_effectSettings, values, kept);
    if (kept) {
        const CustomisedCode customised = customiseCode(m_fileCode, m_effectSettings.settings, values);
        QList<CodeView::Mark> marks;
        for (const auto& [start, length] : customised.marks)
            marks.append({ start, length });
        ui->codeView->setRevisedText(customised.code, marks);
        QToolTip::showText(ui->codeView->mapToGlobal(QPoint(0, 0)),
            QStringLiteral("这个特效用的是你先前改过的设置（见“设置”，F6）；标出的是改过的值。"),
            ui->codeView, {}, 6000);
    }
}

void MainWindow::applySettings(const QList<SettingValue>& values)
{
    if (m_settingsKey.isEmpty() || ui->codeView->text().isEmpty())
        return;
    QList<SettingValue> defaults;
    for (const LocatedSetting& setting : std::as_const(m_effectSettings.settings))
        defaults.append(setting.defaultValue);
    if (values == defaults)
        m_keptValues.remove(m_settingsKey);
    else
        m_keptValues.insert(m_settingsKey, values);

    const CustomisedCode customised = customiseCode(m_fileCode, m_effectSettings.settings, values);
    QList<CodeView::Mark> marks;
    for (const auto& [start, length] : customised.marks)
        marks.append({ start, length });
    ui->codeView->setRevisedText(customised.code, marks);
    // The running preview shows the change at once.
    if (m_preview->isRunning() && m_previewedEntry == m_shownEntry) {
        m_previewedCode = customised.code;
        m_preview->show(m_shownEntry, customised.code);
    }
}

void MainWindow::showSettings()
{
    guarded([this] {
        // The panel goes beside the effect's live preview: the entry picked in the catalogue, as
        // Preview takes it, unless the preview already runs the effect shown.
        const QTreeWidgetItem* node = ui->catalogueTree->selectedNode();
        const bool pickedAnother = node && CatalogueTree::isEntry(node) && node->text(0) != m_shownEntry;
        if (pickedAnother || !(m_preview->isRunning() && m_previewedEntry == m_shownEntry))
            previewEffect();
        showSettingsPanel(true);
    });
}

void MainWindow::showSettingsPanel(bool activate)
{
    if (!m_settingsPanel) {
        m_settingsPanel = new SettingsPanel(this);
        connect(m_settingsPanel, &SettingsPanel::valuesChanged, this, &MainWindow::applySettings);
        if (m_shownEntry.isEmpty()) {
            m_settingsPanel->showNoEffect();
        } else {
            QList<SettingValue> values = m_keptValues.value(m_settingsKey);
            if (values.size() != m_effectSettings.settings.size()) {
                values.clear();
                for (const LocatedSetting& setting : std::as_const(m_effectSettings.settings))
                    values.append(setting.defaultValue);
            }
            m_settingsPanel->showEffect(
                m_shownEntry, m_effectSettings, values, m_keptValues.contains(m_settingsKey));
        }
    }
    if (!m_settingsPanel->isVisible()) {
        // Beside where the preview opens: right of it where the screen has room, else left.
        const QScreen* screen = this->screen();
        const QRect free = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 1024);
        const QRect preview = previewGeometryBeside({ frameGeometry(), free });
        const QSize size(m_settingsPanel->width(), std::min(std::max(preview.height(), 360), free.height()));
        QPoint at(preview.right() + 1, preview.top());
        if (at.x() + size.width() > free.right() + 1 && preview.left() - size.width() >= free.left())
            at.setX(preview.left() - size.width());
        m_settingsPanel->resize(size);
        m_settingsPanel->move(keptInside(at, size, free));
        m_settingsPanel->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        m_settingsPanel->show();
    }
    if (activate) {
        m_settingsPanel->raise();
        m_settingsPanel->activateWindow();
        if (QWidget* first = m_settingsPanel->fieldOf(0))
            first->setFocus(Qt::ActiveWindowFocusReason);
    }
}

void MainWindow::openSelectedEntry()
{
    guarded([this] {
        const QTreeWidgetItem* node = ui->catalogueTree->selectedNode();
        if (node && CatalogueTree::isEntry(node))
            openEntry(node);
    });
}

QString MainWindow::pickEffectFirstNote()
{
    return QStringLiteral("请先在左边的目录中选择一个特效，再预览。");
}

void MainWindow::previewEffect()
{
    guarded([this] {
        // The entry the user picked, read again, as a double-click would show it; else what the
        // code window shows, when that is an effect.
        // One already shown whose file has not changed stays as it is: showing a large file
        // again, at each repeat of a held key, would hold the window.
        const QTreeWidgetItem* node = ui->catalogueTree->selectedNode();
        if (node && CatalogueTree::isEntry(node) && !shownUnchanged(node) && !openEntry(node))
            return;
        const QString code = ui->codeView->text();
        if (m_shownEntry.isEmpty() || code.isEmpty()) {
            notePickEffectFirst();
            return;
        }
        m_previewedEntry = m_shownEntry;
        m_previewedTitle = m_shownTitle;
        m_previewedCode = code;
        const QScreen* screen = this->screen();
        // Where there is no room beside the window, the preview may cover the code window, never
        // the title bar, the toolbar or the catalogue.
        const QRect codeWindow(ui->codeView->mapToGlobal(QPoint(0, 0)), ui->codeView->size());
        m_preview->show(m_shownTitle, code,
            PreviewPlacement { frameGeometry(), screen ? screen->availableGeometry() : QRect(), codeWindow });
        // An effect with settings brings its panel along, without taking the keyboard.
        if (!m_effectSettings.settings.isEmpty() || !m_effectSettings.problems.isEmpty())
            showSettingsPanel(false);
    });
}

void MainWindow::notePickEffectFirst()
{
    // Not a message box: the program's only two are the file error report and the exit question.
    const QWidget* near = ui->previewButton->isVisible() ? static_cast<QWidget*>(ui->previewButton) : this;
    QToolTip::showText(
        near->mapToGlobal(QPoint(0, near->height())), pickEffectFirstNote(), ui->previewButton, {}, 6000);
}

void MainWindow::showPreviewedLine(int line)
{
    // The code window may have moved on to another text since; the line belongs to the code
    // that was previewed, so that comes back first.
    if (ui->codeView->text() != m_previewedCode) {
        ui->codeView->setText(m_previewedCode);
        m_shownEntry = m_previewedEntry;
        m_shownTitle = m_previewedTitle;
    }
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
    ui->codeView->setFocus(Qt::OtherFocusReason);
    ui->codeView->selectTextLine(line);
}

MainWindow::ShownCode MainWindow::shownEffectCode() const
{
    return { m_shownEntry, ui->codeView->text() };
}

namespace {

qsizetype lineCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype breaks = text.count(QLatin1Char('\n'));
    return text.endsWith(QLatin1Char('\n')) ? breaks : breaks + 1;
}

} // namespace

void MainWindow::copyCode()
{
    guarded([this] {
        // From the context menu on an entry: that entry, opened as a double-click does, whole.
        if (const QTreeWidgetItem* node = menuEntry()) {
            ui->catalogueTree->setCurrentItem(const_cast<QTreeWidgetItem*>(node));
            if (!openEntry(node))
                return;
        } else {
            const QString selected = ui->codeView->selectedText();
            if (!selected.isEmpty()) {
                ui->codeView->copy();
                showNote(QStringLiteral("已复制选中的 %1 行").arg(lineCount(selected)));
                return;
            }
        }
        const QString code = shownEffectCode().code;
        if (code.isEmpty()) {
            showNote(QStringLiteral("代码窗口是空的，没有复制任何内容"));
            return;
        }
        QGuiApplication::clipboard()->setText(code);
        showNote(QStringLiteral("已复制全部代码（%1 行）").arg(lineCount(code)));
    });
}

bool MainWindow::takeEffect(ShownCode& effect)
{
    if (const QTreeWidgetItem* node = menuEntry()) {
        ui->catalogueTree->setCurrentItem(const_cast<QTreeWidgetItem*>(node));
        if (!openEntry(node))
            return false;
    }
    effect = shownEffectCode();
    if (effect.name.isEmpty() || effect.code.isEmpty()) {
        showNote(QStringLiteral("请先在左边的目录中双击一个特效，让代码窗口显示它的代码。"));
        return false;
    }
    return true;
}

void MainWindow::saveAsPage()
{
    guarded([this] {
        ShownCode effect;
        if (takeEffect(effect))
            m_pages->saveAsPage(effect.name, effect.code);
    });
}

void MainWindow::openInBrowser()
{
    guarded([this] {
        ShownCode effect;
        if (takeEffect(effect))
            m_pages->openInBrowser(effect.name, effect.code);
    });
}

void MainWindow::insertIntoPage()
{
    guarded([this] {
        ShownCode effect;
        if (takeEffect(effect))
            m_pages->insertIntoPage(effect.name, effect.code);
    });
}

void MainWindow::buildNote()
{
    // A line of text over the foot of the code window: it says what a command did without a
    // dialog and without moving anything in the window's layout.
    m_note = new QLabel(ui->codeView);
    m_note->setObjectName(QStringLiteral("windowNote"));
    m_note->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_note->setStyleSheet(QStringLiteral(
        "QLabel { background: #fffbe0; color: #333; border: 1px solid #c8b560; padding: 2px 6px; }"));
    m_note->hide();
    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(4000);
    connect(&m_noteTimer, &QTimer::timeout, m_note, &QWidget::hide);
}

void MainWindow::showNote(const QString& text)
{
    m_note->setText(text);
    m_note->adjustSize();
    const QRect area = ui->codeView->viewport()->geometry();
    m_note->move(area.left() + 4, std::max(area.top(), area.bottom() - m_note->height() - 4));
    m_note->show();
    m_note->raise();
    m_noteTimer.start();
}

void MainWindow::toggleMusic()
{
    guarded([this] { m_music->toggle(); });
}

void MainWindow::showMusicState(bool on)
{
    ui->musicAction->setChecked(on);
    ui->musicAction->setToolTip(on ? QStringLiteral("音乐开关：音乐已打开，单击关闭")
                                   : QStringLiteral("音乐开关：音乐已关闭，单击打开"));
}

bool MainWindow::isMusicOn() const
{
    return m_music->isMusicOn();
}

void MainWindow::showAbout()
{
    guarded([this] { showTextFile(DataPaths::About); });
}

void MainWindow::showHelp()
{
    guarded([this] { showTextFile(DataPaths::Help); });
}

void MainWindow::showAuthor()
{
    guarded([this] { showTextFile(DataPaths::Author); });
}

void MainWindow::sendMail()
{
    const QString address = QLatin1String(MakersMailAddress);
    if (!m_openUrl(QUrl(QStringLiteral("mailto:") + address)))
        offerToCopy(QStringLiteral("没有打开邮件程序：这台电脑上可能没有设置邮件程序。"), address);
}

void MainWindow::openHomePage()
{
    const QString address = QLatin1String(MakersHomePage);
    if (!m_openUrl(QUrl(address)))
        offerToCopy(QStringLiteral("没有打开主页：这台电脑上可能没有设置网页浏览器。"), address);
}

void MainWindow::offerToCopy(const QString& problem, const QString& address)
{
    // The address can still be pasted into whatever the user has.
    if (m_dialogs.offerToCopyAddress(problem, address))
        QGuiApplication::clipboard()->setText(address);
}

void MainWindow::confirmExit()
{
    if (m_dialogs.askExit())
        emit terminateRequested();
}

void MainWindow::showStudioWindow()
{
    // A fresh window each time; it frees itself when closed, so at most one exists.
    auto* studio = new StudioWindow(this);
    studio->exec();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window never closes by itself: the program ends only when the exit question is
    // answered yes, and then the whole application terminates.
    event->ignore();
    confirmExit();
}

} // namespace zarnivo
