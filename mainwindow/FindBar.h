#pragma once

#include "catalogue/CatalogueSearch.h"

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;

namespace zarnivo {

class CatalogueTree;
class CodeView;
class EntrySearcher;

// The find bar under the catalogue: as the user types, the tree lists only the entries whose
// name, pinyin or code holds every word of the text, best match first and selected; those found
// only in their code come last, marked. Down and Up move through the matches, Enter opens the
// selected one, Esc clears the bar and gives the tree back as it was, with the entry opened from
// the results (if any) selected in its category.
// Its commands: findAction (Ctrl+F, to the bar), findNextAction and findPreviousAction (F3 and
// Shift+F3, the text in the code window).
//
// The bar edits and reports; an EntrySearcher finds the entries (names at once, pinyin and code
// as they come, the code after a short pause in the typing) and the tree lists them.
class FindBar : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);
    ~FindBar() override;

    // What the bar searches and filters; given once, before the bar is used.
    void attach(const QString& appFolder, CatalogueTree* tree, CodeView* codeView);

    QLineEdit* editor() const { return m_editor; }
    // Whether the code of the entries is still to be searched, or being searched, for the text.
    bool isSearchingCode() const;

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
    void showMatches(const QString& text, const QList<EntryMatch>& matches);
    void moveSelection(int step);
    void openSelected();
    void showStatus();
    void focusBar();
    void clearAndLeave();

    QLineEdit* m_editor = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_findAction = nullptr;
    QAction* m_findNextAction = nullptr;
    QAction* m_findPreviousAction = nullptr;

    CatalogueTree* m_tree = nullptr;
    CodeView* m_codeView = nullptr;
    EntrySearcher* m_searcher = nullptr;
    // The text the tree lists matches for; empty when it shows the whole catalogue.
    QString m_listed;
    QMetaObject::Connection m_findWhenLoaded;
};

} // namespace zarnivo
