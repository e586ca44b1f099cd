#pragma once

#include "catalogue/CatalogueSearch.h"

#include <QFutureWatcher>
#include <QHash>
#include <QIcon>
#include <QThreadPool>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QTreeWidgetItem;

namespace zarnivo {

class CatalogueTree;
class CodeView;

// The find bar under the catalogue: as the user types, the tree lists only the entries whose
// name, pinyin or code holds every word of the text, best match first and selected; those found
// only in their code come last, marked. Down and Up move through the matches, Enter opens the
// selected one, Esc clears the bar and gives the tree back as it was, with the entry opened from
// the results (if any) selected in its category.
// Its commands: findAction (Ctrl+F, to the bar), findNextAction and findPreviousAction (F3 and
// Shift+F3, the text in the code window).
//
// Names match at once; the pinyin of the names is computed once, on another thread, the first
// time the bar is used, and code is searched on another thread on every change, reading the data
// files as they are now. Their results join the tree when they arrive, if the text is unchanged.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);
    ~FindBar() override;

    // What the bar searches and filters; given once, before the bar is used.
    void attach(const QString& appFolder, CatalogueTree* tree, CodeView* codeView);

    QLineEdit* editor() const { return m_editor; }
    // Whether the code of the entries is still being searched for the current text.
    bool isSearchingCode() const { return m_codeSearch.isRunning(); }
    // How the entry shown by a node matched the current text, if it did.
    std::optional<MatchKind> matchOf(const QTreeWidgetItem* node) const;

    // Selects the next (or previous) place in the code window that holds the bar's text, from the
    // other end when it runs out. False when the code window does not hold it.
    bool findInCode(bool backward = false);

signals:
    // The user asked to open the selected entry (Enter in the bar).
    void openRequested();
    // The tree shows the matches for the current text, code matches included.
    void searchFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void startReadingNames();
    void applyReadings();
    void startCodeSearch(const QString& text);
    void applyCodeMatches();
    void cancelCodeSearch();
    void showMatches(bool keepSelection);
    void saveTree();
    void restoreTree();
    void moveSelection(int step);
    void openSelected();
    void showStatus();
    void focusBar();
    void clearAndLeave();
    void noteOpened();
    // Puts every entry the list took out back into its category, as it was.
    void returnEntries();
    QList<QTreeWidgetItem*> visibleEntries() const;

    QLineEdit* m_editor = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_findAction = nullptr;
    QAction* m_findNextAction = nullptr;
    QAction* m_findPreviousAction = nullptr;

    QString m_appFolder;
    CatalogueTree* m_tree = nullptr;
    CodeView* m_codeView = nullptr;

    // The text the tree is filtered by, and its matches, best first; empty when not filtered.
    QString m_text;
    QList<EntryMatch> m_matches;
    // The tree's look before the first filter, given back when the bar is cleared.
    bool m_filtered = false;
    std::vector<bool> m_savedExpanded;
    QTreeWidgetItem* m_savedSelection = nullptr;
    // The entry last opened from the results, selected when the bar is cleared.
    QTreeWidgetItem* m_opened = nullptr;
    // Where each entry node lives in the tree, and its own hint; while filtered, the matches stand
    // at the top level in the order found.
    struct Home {
        QTreeWidgetItem* category;
        int index;
        QString hint;
    };
    QHash<QTreeWidgetItem*, Home> m_homes;
    QIcon m_codeMark;

    std::shared_ptr<const CatalogueReadings> m_readings;
    QFutureWatcher<std::shared_ptr<const CatalogueReadings>> m_readingsWatcher;

    struct CodeMatches {
        QString text;
        QList<EntryMatch> matches;
    };
    // One search of the code at a time; a newer text cancels the one running.
    QThreadPool m_codePool;
    std::shared_ptr<std::atomic_bool> m_cancelCode;
    QFutureWatcher<CodeMatches> m_codeSearch;
    QMetaObject::Connection m_findWhenLoaded;
};

} // namespace zarnivo
