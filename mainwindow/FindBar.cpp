#include "mainwindow/FindBar.h"

#include "catalogue/CatalogueTree.h"
#include "mainwindow/CodeView.h"
#include "skin/Skin.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPromise>

namespace zarnivo {
namespace {

// The mark of an entry found only in its code: "</>" in a small box.
QIcon codeMarkIcon(const QFont& font)
{
    QIcon icon;
    for (const qreal ratio : { 1.0, 2.0 }) {
        QPixmap picture(QSize(22, 16) * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0x1F, 0x5F, 0xA8));
        painter.drawRoundedRect(QRectF(0.5, 1.5, 21, 13), 2, 2);
        QFont small = font;
        small.setPixelSize(10);
        small.setBold(true);
        painter.setFont(small);
        painter.drawText(QRectF(0, 1, 22, 14), Qt::AlignCenter, QStringLiteral("</>"));
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

} // namespace

FindBar::FindBar(QWidget* parent)
    : QWidget(parent)
{
    m_editor = new QLineEdit(this);
    m_editor->setObjectName(QStringLiteral("findEditor"));
    m_editor->setPlaceholderText(QStringLiteral("查找特效：名称、拼音或代码（Ctrl+F）"));
    m_editor->setAccessibleName(QStringLiteral("查找特效"));
    m_editor->setClearButtonEnabled(true);
    m_editor->setFont(skinFont(QStringLiteral("宋体"), 12));
    m_editor->installEventFilter(this);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setFont(skinFont(QStringLiteral("宋体"), 12));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_editor, 1);
    layout->addWidget(m_status, 1);
    setFocusProxy(m_editor);

    const auto addCommand = [this](const char* name, const QString& text, const QKeySequence& keys) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(keys);
        addAction(action);
        return action;
    };
    m_findAction = addCommand("findAction", QStringLiteral("查找特效"), QKeySequence(Qt::CTRL | Qt::Key_F));
    m_findNextAction
        = addCommand("findNextAction", QStringLiteral("在代码中查找下一个"), QKeySequence(Qt::Key_F3));
    m_findPreviousAction = addCommand(
        "findPreviousAction", QStringLiteral("在代码中查找上一个"), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(m_findAction, &QAction::triggered, this, &FindBar::focusBar);
    connect(m_findNextAction, &QAction::triggered, this, [this] { findInCode(false); });
    connect(m_findPreviousAction, &QAction::triggered, this, [this] { findInCode(true); });

    m_codeMark = codeMarkIcon(m_editor->font());
    m_codePool.setMaxThreadCount(1);
    connect(m_editor, &QLineEdit::textChanged, this, &FindBar::search);
    connect(&m_readingsWatcher, &QFutureWatcherBase::finished, this, &FindBar::applyReadings);
    connect(&m_codeSearch, &QFutureWatcherBase::finished, this, &FindBar::applyCodeMatches);
}

FindBar::~FindBar()
{
    cancelCodeSearch();
    m_codePool.waitForDone();
}

void FindBar::attach(const QString& appFolder, CatalogueTree* tree, CodeView* codeView)
{
    m_appFolder = appFolder;
    m_tree = tree;
    m_codeView = codeView;
    m_homes.clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_tree->topLevelItem(i);
        for (int j = 0; j < category->childCount(); ++j)
            m_homes.insert(category->child(j), { category, j, category->child(j)->toolTip(0) });
    }
    connect(m_tree, &CatalogueTree::openRequested, this, &FindBar::noteOpened);
}

std::optional<MatchKind> FindBar::matchOf(const QTreeWidgetItem* node) const
{
    const auto home = m_homes.constFind(const_cast<QTreeWidgetItem*>(node));
    if (!m_filtered || home == m_homes.cend())
        return std::nullopt;
    const int category = CatalogueTree::categoryOf(node);
    for (const EntryMatch& match : m_matches) {
        if (match.category == category && match.index == home->index)
            return match.kind;
    }
    return std::nullopt;
}

void FindBar::noteOpened()
{
    QTreeWidgetItem* node = m_tree ? m_tree->selectedNode() : nullptr;
    if (m_filtered && node && CatalogueTree::isEntry(node) && !node->isHidden())
        m_opened = node;
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // ICU takes a moment to build its pinyin; begin as soon as the user comes to search.
        startReadingNames();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Down:
            moveSelection(1);
            return true;
        case Qt::Key_Up:
            moveSelection(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            openSelected();
            return true;
        case Qt::Key_Escape:
            clearAndLeave();
            return true;
        default:
            break;
        }
    }
    return false;
}

void FindBar::focusBar()
{
    m_editor->setFocus(Qt::ShortcutFocusReason);
    m_editor->selectAll();
}

void FindBar::clearAndLeave()
{
    m_editor->clear();
    if (m_tree)
        m_tree->setFocus(Qt::OtherFocusReason);
}

void FindBar::search()
{
    if (!m_tree)
        return;
    cancelCodeSearch();
    const QString text = searchText(m_editor->text());
    if (text.isEmpty()) {
        restoreTree();
        showStatus();
        emit searchFinished();
        return;
    }
    startReadingNames();
    saveTree();
    m_text = text;
    m_matches = matchNames(text, m_readings.get());
    showMatches(false);
    startCodeSearch(text);
    showStatus();
}

void FindBar::startReadingNames()
{
    if (!m_readings && !m_readingsWatcher.future().isValid())
        m_readingsWatcher.setFuture(catalogueReadings());
}

void FindBar::applyReadings()
{
    m_readings = m_readingsWatcher.result();
    if (!m_filtered)
        return;
    // The names may now match by pinyin; what the code search found stays until it reports again.
    QList<EntryMatch> matches = matchNames(m_text, m_readings.get());
    for (const EntryMatch& match : std::as_const(m_matches)) {
        if (match.kind == MatchKind::Code
            && std::none_of(matches.begin(), matches.end(),
                [&](const EntryMatch& m) { return m.category == match.category && m.index == match.index; }))
            matches.append(match);
    }
    m_matches = matches;
    showMatches(true);
    showStatus();
}

void FindBar::startCodeSearch(const QString& text)
{
    auto cancel = std::make_shared<std::atomic_bool>(false);
    m_cancelCode = cancel;
    auto promise = std::make_shared<QPromise<CodeMatches>>();
    m_codeSearch.setFuture(promise->future());
    promise->start();
    m_codePool.start([promise, cancel, text, folder = m_appFolder, skip = m_matches] {
        CodeMatches found { text, {} };
        if (!cancel->load())
            found.matches
                = matchCode(folder, text, skip, [&cancel](const QString&, qint64) { return cancel->load(); });
        promise->addResult(found);
        promise->finish();
    });
}

void FindBar::cancelCodeSearch()
{
    if (m_cancelCode)
        m_cancelCode->store(true);
    m_cancelCode.reset();
}

void FindBar::applyCodeMatches()
{
    if (m_codeSearch.future().resultCount() == 0)
        return;
    const CodeMatches found = m_codeSearch.result();
    if (!m_filtered || found.text != m_text) {
        showStatus();
        return;
    }
    QList<EntryMatch> matches;
    for (const EntryMatch& match : std::as_const(m_matches)) {
        if (match.kind != MatchKind::Code)
            matches.append(match);
    }
    for (const EntryMatch& match : found.matches) {
        if (std::none_of(matches.begin(), matches.end(),
                [&](const EntryMatch& m) { return m.category == match.category && m.index == match.index; }))
            matches.append(match);
    }
    m_matches = matches;
    showMatches(true);
    showStatus();
    emit searchFinished();
}

void FindBar::saveTree()
{
    if (m_filtered)
        return;
    m_filtered = true;
    m_opened = nullptr;
    m_savedExpanded.clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_savedExpanded.push_back(m_tree->topLevelItem(i)->isExpanded());
    m_savedSelection = m_tree->selectedNode();
}

void FindBar::returnEntries()
{
    // Taken out first, then put back in their places from the first: each then finds the
    // entries before it already there.
    QList<QTreeWidgetItem*> taken;
    for (int i = m_tree->topLevelItemCount() - 1; i >= 0; --i) {
        if (m_homes.contains(m_tree->topLevelItem(i)))
            taken.append(m_tree->takeTopLevelItem(i));
    }
    std::sort(taken.begin(), taken.end(), [this](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return m_homes.value(a).index < m_homes.value(b).index;
    });
    for (QTreeWidgetItem* entry : std::as_const(taken)) {
        const Home home = m_homes.value(entry);
        home.category->insertChild(home.index, entry);
    }
}

void FindBar::restoreTree()
{
    if (!m_filtered)
        return;
    m_filtered = false;
    m_text.clear();
    m_matches.clear();
    m_tree->setUpdatesEnabled(false);
    returnEntries();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_tree->topLevelItem(i);
        category->setHidden(false);
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem* entry = category->child(j);
            entry->setHidden(false);
            entry->setToolTip(0, m_homes.value(entry).hint);
            entry->setIcon(0, QIcon());
        }
    }
    for (int i = 0; i < m_tree->topLevelItemCount() && size_t(i) < m_savedExpanded.size(); ++i)
        m_tree->topLevelItem(i)->setExpanded(m_savedExpanded[size_t(i)]);
    // The tree as it was, plus the entry opened from the results, shown in its category. The
    // selection is never left where the user cannot see it (in a closed category), where a later
    // Preview would still act on it.
    QTreeWidgetItem* selection = m_opened ? m_opened : m_savedSelection;
    if (m_opened && m_opened->parent())
        m_opened->parent()->setExpanded(true);
    if (selection && selection->parent() && !selection->parent()->isExpanded())
        selection = nullptr;
    m_tree->clearSelection();
    m_tree->setCurrentItem(selection);
    if (!selection)
        m_tree->clearSelection();
    m_tree->setUpdatesEnabled(true);
    if (selection)
        m_tree->scrollToItem(selection);
    m_savedSelection = nullptr;
    m_opened = nullptr;
}

void FindBar::showMatches(bool keepSelection)
{
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem* selected = m_tree->selectedNode();
    returnEntries();
    // The matches, best first, stand at the top level above the categories, which hide.
    QList<QTreeWidgetItem*> found;
    for (const EntryMatch& match : std::as_const(m_matches)) {
        for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* category = m_tree->topLevelItem(i);
            if (CatalogueTree::categoryOf(category) == match.category
                && match.index < category->childCount()) {
                QTreeWidgetItem* entry = category->child(match.index);
                // Out of its category, the entry's hint names it.
                QStringList hint { category->text(0) };
                if (!m_homes.value(entry).hint.isEmpty())
                    hint << m_homes.value(entry).hint;
                if (match.kind == MatchKind::Code)
                    hint << QStringLiteral("名称中没有，代码中含有“%1”").arg(m_text);
                entry->setIcon(0, match.kind == MatchKind::Code ? m_codeMark : QIcon());
                entry->setToolTip(0, hint.join(QStringLiteral(" · ")));
                found.append(entry);
                break;
            }
        }
    }
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_tree->topLevelItem(i)->setHidden(true);
    for (QTreeWidgetItem* entry : std::as_const(found)) {
        const Home home = m_homes.value(entry);
        home.category->removeChild(entry);
        entry->setHidden(false);
        m_tree->addTopLevelItem(entry);
    }
    const bool keep = keepSelection && selected && found.contains(selected);
    QTreeWidgetItem* current = keep ? selected : found.value(0);
    m_tree->clearSelection();
    m_tree->setCurrentItem(current);
    if (!current)
        m_tree->clearSelection();
    m_tree->setUpdatesEnabled(true);
    if (current)
        m_tree->scrollToItem(current);
}

QList<QTreeWidgetItem*> FindBar::visibleEntries() const
{
    QList<QTreeWidgetItem*> entries;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = m_tree->topLevelItem(i);
        if (node->isHidden())
            continue;
        if (CatalogueTree::isEntry(node)) {
            entries.append(node);
            continue;
        }
        if (!node->isExpanded())
            continue;
        for (int j = 0; j < node->childCount(); ++j) {
            if (!node->child(j)->isHidden())
                entries.append(node->child(j));
        }
    }
    return entries;
}

void FindBar::moveSelection(int step)
{
    if (!m_tree)
        return;
    const QList<QTreeWidgetItem*> entries = visibleEntries();
    if (entries.isEmpty())
        return;
    const qsizetype at = entries.indexOf(m_tree->selectedNode());
    const qsizetype next = at < 0 ? (step > 0 ? 0 : entries.size() - 1)
                                  : std::clamp<qsizetype>(at + step, 0, entries.size() - 1);
    m_tree->setCurrentItem(entries[next]);
    m_tree->scrollToItem(entries[next]);
}

void FindBar::openSelected()
{
    if (!m_tree)
        return;
    const QTreeWidgetItem* node = m_tree->selectedNode();
    if (!node || !CatalogueTree::isEntry(node) || node->isHidden())
        return;
    const bool inCode = matchOf(node) == MatchKind::Code;
    noteOpened();
    emit openRequested();
    if (!inCode || !m_codeView)
        return;
    // Show where the code holds the text, once all of it is in the code window.
    disconnect(m_findWhenLoaded);
    const auto findFromStart = [this] {
        disconnect(m_findWhenLoaded);
        m_codeView->moveCursor(QTextCursor::Start);
        findInCode(false);
    };
    if (m_codeView->isLoading())
        m_findWhenLoaded = connect(m_codeView, &CodeView::loadingFinished, this, findFromStart);
    else
        findFromStart();
}

bool FindBar::findInCode(bool backward)
{
    const QString text = searchText(m_editor->text());
    if (!m_codeView || text.isEmpty()) {
        focusBar();
        return false;
    }
    const QTextDocument::FindFlags flags
        = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    // Several words: the text as typed if the code holds it, else its first word.
    const QStringList words = searchWords(text);
    const auto find = [&] {
        const QTextCursor from = m_codeView->textCursor();
        if (m_codeView->find(text, flags))
            return true;
        m_codeView->setTextCursor(from);
        return words.size() > 1 && m_codeView->find(words.first(), flags);
    };
    // The place found in the middle of the view, with lines around it, not at its edge.
    if (find()) {
        m_codeView->centerCursor();
        showStatus();
        return true;
    }
    const QTextCursor before = m_codeView->textCursor();
    m_codeView->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
    if (find()) {
        m_codeView->centerCursor();
        m_status->setText(backward ? QStringLiteral("已到代码开头，从末尾继续查找")
                                   : QStringLiteral("已到代码末尾，从开头继续查找"));
        return true;
    }
    m_codeView->setTextCursor(before);
    m_status->setText(QStringLiteral("代码窗口中没有“%1”").arg(text));
    return false;
}

void FindBar::showStatus()
{
    if (!m_filtered) {
        m_status->clear();
        return;
    }
    const auto inCode = std::count_if(
        m_matches.cbegin(), m_matches.cend(), [](const EntryMatch& m) { return m.kind == MatchKind::Code; });
    QString status;
    if (m_matches.isEmpty())
        status = QStringLiteral("没有找到");
    else if (inCode > 0)
        status = QStringLiteral("找到 %1 个特效，%2 个在代码中").arg(m_matches.size()).arg(inCode);
    else
        status = QStringLiteral("找到 %1 个特效").arg(m_matches.size());
    if (isSearchingCode())
        status += QStringLiteral("，正在查找代码…");
    m_status->setText(status);
}

} // namespace zarnivo
