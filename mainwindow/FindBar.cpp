/*
 * A find bar: a line editor beside a status label. Once attach() is called, each edit starts an
 * entry search, and its matches narrow the catalogue tree. The arrow keys move through the visible
 * entries, and Enter opens the selected one. When that entry matched in its code, the code window
 * is searched from its start once its text has fully loaded. Ctrl+F focuses the bar, and F3 or
 * Shift+F3 search the code window forward or backward, wrapping around at either end. Before
 * attach(), the tree, code view and searcher are null, and the methods that need them return
 * early.
 */
#include "mainwindow/FindBar.h"

#include "catalogue/CatalogueTree.h"
#include "catalogue/EntrySearcher.h"
#include "mainwindow/CodeView.h"
#include "skin/Skin.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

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
    // The filter lets eventFilter take the arrow keys, Enter and Escape before the line editor
    // handles them.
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

    // The actions are added to this widget, so their shortcuts work without a menu.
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
}

FindBar::~FindBar() = default;

void FindBar::attach(const QString& appFolder, CatalogueTree* tree, CodeView* codeView)
{
    m_tree = tree;
    m_codeView = codeView;
    m_searcher = new EntrySearcher(appFolder, this);
    // Every edit starts a new search. Matches may arrive in several batches for one text, and
    // finished refreshes the status once more.
    connect(m_editor, &QLineEdit::textChanged, m_searcher, &EntrySearcher::search);
    connect(m_searcher, &EntrySearcher::matchesFound, this, &FindBar::showMatches);
    connect(m_searcher, &EntrySearcher::finished, this, [this] {
        showStatus();
        emit searchFinished();
    });
}

bool FindBar::isSearchingCode() const
{
    return m_searcher && m_searcher->isSearchingCode();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // ICU takes a moment to build its pinyin; begin as soon as the user comes to search.
        if (m_searcher)
            m_searcher->prepare();
    } else if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // A key with any modifier except the keypad one goes to the editor unchanged, so Shift+Up
        // still selects text there.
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
    // The old search text is selected so that typing replaces it.
    m_editor->selectAll();
}

void FindBar::clearAndLeave()
{
    m_editor->clear();
    if (m_tree)
        m_tree->setFocus(Qt::OtherFocusReason);
}

void FindBar::showMatches(const QString& text, const QList<EntryMatch>& matches)
{
    if (!m_tree)
        return;
    if (text.isEmpty()) {
        // An empty text brings back the whole tree.
        m_tree->showAll();
    } else {
        // A new text selects its best match; more matches for the same text keep the selection.
        m_tree->showOnly(matches, text, text == m_listed);
    }
    // Remembering the text shown lets a later batch for the same text be recognised and keep the
    // user's selection.
    m_listed = text;
    showStatus();
}

void FindBar::moveSelection(int step)
{
    if (!m_tree)
        return;
    const QList<QTreeWidgetItem*> entries = m_tree->visibleEntries();
    if (entries.isEmpty())
        return;
    const qsizetype at = entries.indexOf(m_tree->selectedNode());
    // With five entries and none selected, Down picks the first and Up the last. At the last
    // entry, Down stays there, because the index is clamped rather than wrapped.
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
    // Only a visible entry opens; a folder node or a hidden node does nothing.
    if (!node || !CatalogueTree::isEntry(node) || node->isHidden())
        return;
    const bool inCode = m_tree->matchOf(node) == MatchKind::Code;
    m_tree->noteOpened();
    emit openRequested();
    if (!inCode || !m_codeView)
        return;
    // Show where the code holds the text, once all of it is in the code window.
    disconnect(m_findWhenLoaded);
    // The handler disconnects itself so it runs only once, and starts at the top so the first
    // occurrence is shown.
    const auto findFromStart = [this] {
        disconnect(m_findWhenLoaded);
        m_codeView->moveCursor(QTextCursor::Start);
        findInCode(false);
    };
    // A search made while the code is still loading would miss the text not yet in the document,
    // so it waits for loadingFinished.
    if (m_codeView->isLoading())
        m_findWhenLoaded = connect(m_codeView, &CodeView::loadingFinished, this, findFromStart);
    else
        findFromStart();
}

bool FindBar::findInCode(bool backward)
{
    const QString text = searchText(m_editor->text());
    // With nothing to look for, focus goes back to the bar so the user can type.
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
        // The cursor is restored so that the first-word search starts where the full search did.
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
    // Nothing was found before the end, so the search wraps: going forward it restarts from the
    // start, going backward from the end.
    m_codeView->moveCursor(backward ? QTextCursor::End : QTextCursor::Start);
    if (find()) {
        m_codeView->centerCursor();
        m_status->setText(backward ? QStringLiteral("已到代码开头，从末尾继续查找")
                                   : QStringLiteral("已到代码末尾，从开头继续查找"));
        return true;
    }
    // With no occurrence anywhere, the cursor and selection go back to where they were.
    m_codeView->setTextCursor(before);
    m_status->setText(QStringLiteral("代码窗口中没有“%1”").arg(text));
    return false;
}

void FindBar::showStatus()
{
    // A status is shown only while the tree shows search results.
    if (!m_tree || !m_tree->isShowingOnly()) {
        m_status->clear();
        return;
    }
    const QList<EntryMatch>& matches = m_searcher->matches();
    // For example, five matches of which two lie in code give a status of five effects found, two
    // of them in code.
    const auto inCode = std::count_if(
        matches.cbegin(), matches.cend(), [](const EntryMatch& m) { return m.kind == MatchKind::Code; });
    QString status;
    if (matches.isEmpty())
        status = QStringLiteral("没有找到");
    else if (inCode > 0)
        status = QStringLiteral("找到 %1 个特效，%2 个在代码中").arg(matches.size()).arg(inCode);
    else
        status = QStringLiteral("找到 %1 个特效").arg(matches.size());
    // While the code search is still running the counts may grow, so the status says it is still
    // searching.
    if (isSearchingCode())
        status += QStringLiteral("，正在查找代码…");
    m_status->setText(status);
}

} // namespace zarnivo
