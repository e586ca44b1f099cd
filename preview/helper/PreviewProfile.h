#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>

class QWebEnginePage;
class QWebEngineProfile;

namespace zarnivo {

class PreviewDocuments;
class PreviewRequestGuard;

// The web engine setup every preview page shares. The profile is off the record, so nothing is
// written to disk; effects' pages are served from memory on the zarnivo-preview: scheme (no size
// limit, unlike setHtml); and every other request is refused and reported, so an effect can
// neither reach the network nor read local files.
class PreviewProfile : public QObject {
    Q_OBJECT

public:
    static constexpr char SchemeName[] = "zarnivo-preview";

    // The scheme must be known before the application object exists.
    static void registerScheme();

    explicit PreviewProfile(QObject* parent = nullptr);
    ~PreviewProfile() override;

    QWebEngineProfile* profile() const { return m_profile; }

    // Serves html at a new address until it is withdrawn.
    QUrl publish(const QString& html);
    void withdraw(const QUrl& document);
    bool isPublished(const QUrl& url) const;

signals:
    // A request was refused. document is the address of the page it came from, when known.
    void requestBlocked(const QUrl& document, const QUrl& url);
    // A download was cancelled before anything was written.
    void downloadRefused(QWebEnginePage* page, const QUrl& url);

private:
    QWebEngineProfile* m_profile;
    PreviewDocuments* m_documents;
    PreviewRequestGuard* m_guard;
    quint64 m_lastDocument = 0;
};

} // namespace zarnivo
