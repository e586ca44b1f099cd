#include "MainWindow.h"

#include "CatalogueTree.h"
#include "DataFile.h"
#include "DataPaths.h"
#include "BackgroundMusicPlayer.h"
#include "DeferredMidiPlayer.h"
#include "MusicSwitch.h"
#include "PreviewLauncher.h"
#include "DeepBlueStyle.h"
#include "Skin.h"
#include "SvgPictures.h"
#include "StudioWindow.h"
#include "ui_MainWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QPlainTextEdit>
#include <QResizeEvent>

namespace zarnivo {

namespace {
    // The size the layout's positions were made for; a larger window (maximized) gives the extra
    // room to the catalogue and the code window.
    constexpr QSize DesignSize(627, 430);
} // namespace

MainWindow::MainWindow(
    const QString& appFolder, MessageDialogs dialogs, std::unique_ptr<MusicPlayer> player, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , m_dialogs(std::move(dialogs))
    , m_executableFolder(appFolder)
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_player(player ? std::move(player)
                      : std::make_unique<BackgroundMusicPlayer>(std::make_unique<DeferredMidiPlayer>(
                          appFolder + QLatin1String(DeferredMidiPlayer::ModuleFileName))))
{
    DeepBlueStyle::applyToWindow(this);
    ui->setupUi(this);
    DeepBlueStyle::applyToControls(this);
    // Take the skin's fonts now, so the about text is laid out once, in its own font.
    ensurePolished();
    // The skinned frame draws the title bar; the desktop sees a window it can only minimize.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowSystemMenuHint);
    ui->suiForm1->installEventFilter(this);
    ui->suiForm1->setCaptionFont(skinFont(QStringLiteral("隶书"), 14, true));

    // Pictures are drawn from SVG on first paint, so they stay sharp at any screen scale.
    setWindowIcon(svgIcon(QStringLiteral(":/app/app-icon.svg")));
    const struct {
        QAbstractButton* button;
        const char* picture;
        void (MainWindow::*handler)();
    } buttons[] = {
        { ui->FlatButton1, ":/toolbar/tb-preview.svg", &MainWindow::FlatButton1Click },
        { ui->FlatButton2, ":/toolbar/tb-copy.svg", &MainWindow::FlatButton2Click },
        { ui->FlatButton3, ":/toolbar/tb-about.svg", &MainWindow::FlatButton3Click },
        { ui->FlatButton4, ":/toolbar/tb-music.svg", &MainWindow::FlatButton4Click },
        { ui->FlatButton5, ":/toolbar/tb-author.svg", &MainWindow::FlatButton5Click },
        { ui->FlatButton6, ":/toolbar/tb-help.svg", &MainWindow::FlatButton6Click },
        { ui->FlatButton7, ":/toolbar/tb-mail.svg", &MainWindow::FlatButton7Click },
        { ui->FlatButton8, ":/toolbar/tb-home.svg", &MainWindow::FlatButton8Click },
        { ui->FlatButton9, ":/toolbar/tb-exit.svg", &MainWindow::FlatButton9Click },
        { ui->FlatButton10, ":/app/logo.svg", &MainWindow::FlatButton10Click },
    };
    for (const auto& [button, picture, handler] : buttons) {
        button->setIcon(svgIcon(QString::fromLatin1(picture)));
        connect(button, &QAbstractButton::clicked, this, handler);
    }
    connect(ui->suiTreeView1, &CatalogueTree::openRequested, this, &MainWindow::suiTreeView1DblClick);
    buildContextMenu();

    // The preview's engine runs in a helper program, started on the first preview only.
    m_preview = new PreviewLauncher(this);
    connect(m_preview, &PreviewLauncher::failed, this, [this](const QString& message) { m_dialogs.showError(message); });

    FormCreate();
}

MainWindow::~MainWindow() = default;

QPlainTextEdit* MainWindow::codeWindow() const { return ui->suiMemo1; }

CatalogueTree* MainWindow::catalogueTree() const { return ui->suiTreeView1; }

void MainWindow::FormCreate()
{
    AppFolder = m_executableFolder;
    // The music starts off; the player touches nothing (no SoundFont, no audio) until the first
    // switch-on. It loads and starts in the background and reports failures when they happen.
    m_player->setFailureReport([this](const QString& message) { m_dialogs.showError(message); });
    m_music = std::make_unique<MusicSwitch>(AppFolder, [this] { m_dialogs.Ferror(); }, std::move(m_player));
    guarded([this] { showTextFile(DataPaths::About); });
}

void MainWindow::buildContextMenu()
{
    m_popupMenu = new QMenu(this);
    m_popupMenu->setObjectName(QStringLiteral("suiPopupMenu1"));
    // The menu's own skin is loaded when it first opens, not while the program starts.
    connect(m_popupMenu, &QMenu::aboutToShow, this, [this] {
        if (m_popupMenu->styleSheet().isEmpty())
            m_popupMenu->setStyleSheet(skinStyleSheet(QStringLiteral("macos")));
    });
    const struct {
        const char* name;
        const char* caption;
        int icon;
        void (MainWindow::*handler)();
    } items[] = {
        { "N1", "预览特效", 7, &MainWindow::FlatButton1Click },
        { "N2", "复制代码", 8, &MainWindow::FlatButton2Click },
        { "N3", "音乐开关", 1, &MainWindow::FlatButton4Click },
        { "N4", nullptr, -1, nullptr },
        { "N5", "关于软件", 4, &MainWindow::FlatButton3Click },
        { "N6", "帮助主题", 3, &MainWindow::FlatButton6Click },
        { "N7", "作者信息", 2, &MainWindow::FlatButton5Click },
        { "N8", nullptr, -1, nullptr },
        { "N9", "发送邮件", 9, &MainWindow::FlatButton7Click },
        { "N10", "访问主页", 5, &MainWindow::FlatButton8Click },
        { "N11", "退出系统", 0, &MainWindow::FlatButton9Click },
    };
    for (const auto& item : items) {
        QAction* action = item.caption ? m_popupMenu->addAction(QString::fromUtf8(item.caption)) : m_popupMenu->addSeparator();
        action->setObjectName(QString::fromLatin1(item.name));
        if (item.handler) {
            action->setIcon(svgIcon(QStringLiteral(":/menu/menu-%1.svg").arg(item.icon)));
            connect(action, &QAction::triggered, this, item.handler);
        }
    }
    connect(ui->suiTreeView1, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& pos) { m_popupMenu->popup(ui->suiTreeView1->viewport()->mapToGlobal(pos)); });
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
    if (!dataFileExists(AppFolder + relativePath)) {
        m_dialogs.Ferror();
        return false;
    }
    // Read only after the test, and again on every use: the files may change while we run.
    ui->suiMemo1->setPlainText(loadDataText(AppFolder + relativePath));
    m_shownEntry.clear();
    return true;
}

void MainWindow::suiTreeView1DblClick()
{
    guarded([this] {
        const QTreeWidgetItem* node = ui->suiTreeView1->selectedNode();
        if (!node || !CatalogueTree::isEntry(node))
            return;
        if (showTextFile(DataPaths::snippet(CatalogueTree::stateIndex(node), node->text(0))))
            m_shownEntry = node->text(0);
    });
}

void MainWindow::FlatButton1Click()
{
    const QString code = ui->suiMemo1->toPlainText();
    if (code.isEmpty())
        return;
    m_preview->show(m_shownEntry, code);
}

void MainWindow::FlatButton2Click() { ui->suiMemo1->copy(); }

void MainWindow::FlatButton3Click()
{
    guarded([this] { showTextFile(DataPaths::About); });
}

void MainWindow::FlatButton4Click()
{
    guarded([this] { m_music->toggle(); });
}

bool MainWindow::MusicOn() const { return m_music->MusicOn(); }

void MainWindow::FlatButton5Click()
{
    guarded([this] { showTextFile(DataPaths::Author); });
}

void MainWindow::FlatButton6Click()
{
    guarded([this] { showTextFile(DataPaths::Help); });
}

void MainWindow::FlatButton7Click()
{
    // A desktop without a mail program simply does nothing.
    m_openUrl(QUrl(QStringLiteral("mailto:") + QLatin1String(MakersMailAddress)));
}

void MainWindow::FlatButton8Click() { m_openUrl(QUrl(QLatin1String(MakersHomePage))); }

void MainWindow::FlatButton9Click() { requestExit(); }

void MainWindow::FlatButton10Click()
{
    // A fresh window each time; it frees itself when closed, so at most one exists.
    auto* form = new StudioWindow(this);
    Form3 = form;
    form->exec();
}

void MainWindow::requestExit()
{
    if (m_dialogs.askExit())
        emit terminateRequested();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The window never closes by itself: the program ends only when the exit question is
    // answered yes, and then the whole application terminates.
    event->ignore();
    requestExit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->suiForm1 && event->type() == QEvent::Resize)
        layoutForSize(static_cast<QResizeEvent*>(event)->size());
    return QWidget::eventFilter(watched, event);
}

void MainWindow::layoutForSize(QSize frameSize)
{
    const int dx = std::max(0, frameSize.width() - DesignSize.width());
    const int dy = std::max(0, frameSize.height() - DesignSize.height());
    ui->suiTreeView1->setGeometry(8, 62, 161, 331 + dy);
    ui->suiMemo1->setGeometry(181, 81, 425 + dx, 312 + dy);
    ui->AALabel1->move(363 + dx / 2, 64);
    ui->FlatButton10->move(535 + dx, 36);
}

} // namespace zarnivo
