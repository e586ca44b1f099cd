#include "mainwindow/FindBar.h"

#include "catalogue/CatalogueTree.h"
#include "mainwindow/CodeView.h"
#include "skin/Skin.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>

namespace zarnivo {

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
}

std::optional<MatchKind> FindBar::matchOf(const QTreeWidgetItem* node) const
{
    if (!m_filtered || !node || !CatalogueTree::isEntry(node) || !node->parent())
        return std::nullopt;
    const int category = CatalogueTree::categoryOf(node);
    const int index = node->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(node));
    for (const EntryMatch& match : m_matches) {
        if (match.category == category && match.index == index)
            return match.kind;
    }
    return std::nullopt;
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
            found.matches = matchCode(folder, text, skip, [&cancel] { return cancel->load(); });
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
    m_savedExpanded.clear();
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        m_savedExpanded.push_back(m_tree->topLevelItem(i)->isExpanded());
    m_savedSelection = m_tree->selectedNode();
}

void FindBar::restoreTree()
{
    if (!m_filtered)
        return;
    m_filtered = false;
    m_text.clear();
    m_matches.clear();
    m_tree->setUpdatesEnabled(false);
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_tree->topLevelItem(i);
        category->setHidden(false);
        for (int j = 0; j < category->childCount(); ++j) {
            category->child(j)->setHidden(false);
            category->child(j)->setData(0, Qt::ToolTipRole, QVariant());
        }
    }
    // The entry the user chose while searching stays selected; a search that found nothing gives
    // back the selection from before. Selecting first: selecting a node expands its category.
    if (!m_tree->selectedNode() && m_savedSelection)
        m_tree->setCurrentItem(m_savedSelection);
    for (int i = 0; i < m_tree->topLevelItemCount() && size_t(i) < m_savedExpanded.size(); ++i)
        m_tree->topLevelItem(i)->setExpanded(m_savedExpanded[size_t(i)]);
    m_tree->setUpdatesEnabled(true);
    m_savedSelection = nullptr;
}

void FindBar::showMatches(bool keepSelection)
{
    m_tree->setUpdatesEnabled(false);
    QTreeWidgetItem* best = nullptr;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_tree->topLevelItem(i);
        const int number = CatalogueTree::categoryOf(category);
        int shown = 0;
        for (int j = 0; j < category->childCount(); ++j) {
            QTreeWidgetItem* entry = category->child(j);
            const auto match = std::find_if(m_matches.cbegin(), m_matches.cend(),
                [&](const EntryMatch& m) { return m.category == number && m.index == j; });
            const bool matched = match != m_matches.cend();
            entry->setHidden(!matched);
            entry->setData(0, Qt::ToolTipRole,
                matched && match->kind == MatchKind::Code
                    ? QVariant(QStringLiteral("代码中含有 %1").arg(m_text))
                    : QVariant());
            if (matched && match == m_matches.cbegin())
                best = entry;
            shown += matched ? 1 : 0;
        }
        category->setHidden(shown == 0);
        if (shown > 0)
            category->setExpanded(true);
    }
    QTreeWidgetItem* selected = m_tree->selectedNode();
    const bool keep = keepSelection && selected && CatalogueTree::isEntry(selected) && !selected->isHidden();
    if (!keep) {
        if (best) {
            m_tree->setCurrentItem(best);
            m_tree->scrollToItem(best);
        } else {
            m_tree->clearSelection();
            m_tree->setCurrentItem(nullptr);
        }
    }
    m_tree->setUpdatesEnabled(true);
}

void FindBar::moveSelection(int step)
{
    if (!m_tree)
        return;
    QList<QTreeWidgetItem*> entries;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* category = m_tree->topLevelItem(i);
        if (category->isHidden() || !category->isExpanded())
            continue;
        for (int j = 0; j < category->childCount(); ++j) {
            if (!category->child(j)->isHidden())
                entries.append(category->child(j));
        }
    }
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
    if (m_codeView->find(text, flags))
        return true;
    const QTextCursor before = m_codeView->textCursor();
    m_codeView->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
    if (m_codeView->find(text, flags))
        return true;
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
