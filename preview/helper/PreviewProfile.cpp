#include "preview/helper/PreviewProfile.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace zarnivo {
namespace {

constexpr char DocumentHost[] = "effect";

// Documents are compared without the fragment, so that in-page anchors stay on the page.
QString documentKey(const QUrl& url)
{
    if (url.scheme() != QLatin1String(PreviewProfile::SchemeName)
        || url.host() != QLatin1String(DocumentHost))
        return {};
    return url.path();
}

void useChineseFonts(QWebEngineSettings* settings)
{
    // Without a page language Chromium picks the Japanese shapes of the CJK fonts.
    const QStringList families = QFontDatabase::families();
    if (families.contains(QStringLiteral("Noto Sans CJK SC"))) {
        settings->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("Noto Sans CJK SC"));
        settings->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("Noto Sans CJK SC"));
    }
    if (families.contains(QStringLiteral("Noto Serif CJK SC")))
        settings->setFontFamily(QWebEngineSettings::SerifFont, QStringLiteral("Noto Serif CJK SC"));
}

} // namespace

class PreviewDocuments : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto found = m_documents.constFind(documentKey(job->requestUrl()));
        if (found == m_documents.constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* body = new QBuffer(job);
        body->setData(*found);
        job->reply("text/html;charset=utf-8", body);
    }

    QHash<QString, QByteArray> m_documents;
};

class PreviewRequestGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    PreviewRequestGuard(const PreviewDocuments* documents, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_documents(documents)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QString scheme = url.scheme();
        // data: and blob: never leave the page; only the effect's own document is served.
        if (scheme == QLatin1String("data") || scheme == QLatin1String("blob")
            || m_documents->m_documents.contains(documentKey(url)))
            return;
        info.block(true);
        emit blocked(info.firstPartyUrl().isEmpty() ? info.initiator() : info.firstPartyUrl(), url);
    }

signals:
    void blocked(const QUrl& document, const QUrl& url);

private:
    const PreviewDocuments* m_documents;
};

void PreviewProfile::registerScheme()
{
    QWebEngineUrlScheme scheme(SchemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Neither secure nor local: a secure page would have plain http requests dropped as mixed
    // content, and a local one remote requests, both before the request guard sees them.
    scheme.setFlags({});
    QWebEngineUrlScheme::registerScheme(scheme);
}

PreviewProfile::PreviewProfile(QObject* parent)
    : QObject(parent)
    , m_profile(new QWebEngineProfile(this)) // no storage name: off the record
    , m_documents(new PreviewDocuments(this))
    , m_guard(new PreviewRequestGuard(m_documents, this))
{
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setSpellCheckEnabled(false);
    m_profile->setHttpAcceptLanguage(QStringLiteral("zh-CN,zh"));
    m_profile->installUrlSchemeHandler(SchemeName, m_documents);
    m_profile->setUrlRequestInterceptor(m_guard);
    connect(m_guard, &PreviewRequestGuard::blocked, this, &PreviewProfile::requestBlocked);
    connect(
        m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* download) {
            download->cancel();
            emit downloadRefused(download->page(), download->url());
        });

    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    // Let window.open reach the page, which refuses it and says so; when off it fails silently.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // mailto: and the like would otherwise start a desktop program.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    useChineseFonts(settings);
}

PreviewProfile::~PreviewProfile() = default;

QUrl PreviewProfile::publish(const QString& html)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(SchemeName));
    url.setHost(QString::fromLatin1(DocumentHost));
    url.setPath(QStringLiteral("/%1").arg(++m_lastDocument));
    // Effects are written for standards mode, and a fragment without a doctype would run in
    // quirks mode. On the first line, so that line numbers stay those of the effect's code.
    m_documents->m_documents.insert(url.path(), "<!DOCTYPE html>" + html.toUtf8());
    return url;
}

void PreviewProfile::withdraw(const QUrl& document)
{
    m_documents->m_documents.remove(documentKey(document));
}

bool PreviewProfile::isPublished(const QUrl& url) const
{
    return m_documents->m_documents.contains(documentKey(url));
}

} // namespace zarnivo

#include "PreviewProfile.moc"
