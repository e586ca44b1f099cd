/*
 * Builds the program's main window for benchmarks on a given folder, points its preview client at
 * this build's helper and picks one catalogue entry; the default dialog handler answers every box
 * with ResultNone.
 */
#include "PickedEntryWindow.h"

#include "app/ProgramParts.h"
#include "catalogue/CatalogueTree.h"
#include "preview/client/PreviewClient.h"

namespace zarnivo::bench {

MessageDialogs unansweredDialogs()
{
    return MessageDialogs([](const MessageRequest&) { return int(ResultNone); });
}

std::unique_ptr<MainWindow> pickedEntryWindow(
    const QString& folder, const QString& entry, MessageDialogs dialogs)
{
    auto window = std::make_unique<MainWindow>(folder, std::move(dialogs), programParts(folder));
    window->previewClient()->setHelperPath(QStringLiteral(ZARNIVO_PREVIEW_HELPER));
    CatalogueTree* tree = window->catalogueTree();
    // Matches the exact name at any depth; when nothing matches, value(0) gives null and no entry
    // is picked.
    tree->setCurrentItem(tree->findItems(entry, Qt::MatchExactly | Qt::MatchRecursive).value(0));
    return window;
}

} // namespace zarnivo::bench
