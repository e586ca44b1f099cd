#pragma once

#include <QString>
#include <QStringList>

namespace zarnivo {

// What keeps a hostile page inside the preview helper below the web engine's own rules. All of
// it must happen at the very start of main(), before the application object and before any
// thread: a process with threads cannot enter a user namespace.
class PreviewContainment {
public:
    enum class Network {
        OwnNamespace, // a network namespace of its own, with nothing in it but a loopback that is down
        EngineSettingsOnly, // the system allows no namespace: only the engine's own rules hold
    };

    // Moves this process (and so every process the engine starts) into a network namespace of
    // its own. reason says why not, when it could not.
    static Network isolateNetwork(QString* reason = nullptr);

    // Refuses this process, its threads and every process it starts any socket but local ones
    // (Unix, netlink): the layer that holds without any namespace, whatever the page's scripts do,
    // WebRTC included. Call it once the display is connected (which may be over TCP) and before
    // the engine starts. reason says why not, when it could not.
    static bool closeNetworkSockets(QString* reason = nullptr);

    // What the preview's strip says, once, when the containment is weaker than it should be:
    // empty when the helper has a network of its own.
    static QString weakerIsolationNote(
        Network network, const QString& namespaceReason, bool socketsClosed, const QString& socketReason);

    // The engine's switches that keep it from reaching out on its own (prefetching, background
    // requests) and off the GPU: compositing these pages there gains nothing, and its shader
    // caches write files.
    static QStringList engineSwitches();

    // A new temporary folder for what the engine writes, named for this program and this process
    // (zarnivo-preview-<pid>-XXXXXX); the folders of helpers that have ended without removing
    // theirs (killed) are removed first.
    static QString filesFolderTemplate();
    static void removeStaleFolders();

    // Points every cache and data folder the engine, Qt and Mesa might write at folder, and turns
    // off the shader caches that ignore those settings.
    static void keepFilesIn(const QString& folder);

    // Chromium refuses to start as root with its sandbox on; it is only ever turned off on
    // purpose (tests and CI), never here.
    static bool sandboxCannotStart(const QStringList& arguments);
};

} // namespace zarnivo
