#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct GumboInternalOutput;
struct GumboInternalNode;

namespace zarnivo {

// An HTML text parsed the way a browser parses it (gumbo), for the source positions of what it
// holds: tags inside comments, scripts or attribute values are what they are, not tags. Offsets
// are byte offsets into the UTF-8 text it was given, which it keeps.
class HtmlDocument {
public:
    explicit HtmlDocument(QByteArray utf8);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // A node as written in the source; not written() when the parser made it up.
    struct Node {
        enum Kind { Element, Text, Comment } kind = Element;
        QByteArrayView tag; // for elements: lower case, or as written for a tag HTML does not know
        qsizetype begin = 0;
        qsizetype end = 0;
        // For elements: the end of the start tag, and the start of the end tag (end when it
        // has none).
        qsizetype contentBegin = 0;
        qsizetype contentEnd = 0;
        bool hasEndTag = false;
        bool written() const { return end > begin; }
        const GumboInternalNode* handle = nullptr;
    };

    const QByteArray& text() const { return m_text; }
    QByteArrayView source(const Node& node) const
    {
        return QByteArrayView(m_text).sliced(node.begin, node.end - node.begin);
    }

    Node html() const { return m_html; }
    Node head() const { return m_head; }
    Node body() const { return m_body; }
    // The written children of head and body, in source order.
    const QList<Node>& headChildren() const { return m_headChildren; }
    const QList<Node>& bodyChildren() const { return m_bodyChildren; }
    // The children of head and body and what stands outside them, as written, in source order.
    const QList<Node>& topLevel() const { return m_topLevel; }
    // Every node anywhere in the document that is written in the source, in source order.
    const QList<Node>& all() const { return m_all; }
    // The text of a comment, between <!-- and -->.
    QString commentText(const Node& comment) const;
    // An element's attribute, or a null string.
    static QString attribute(const Node& element, const char* name);
    // Whether the source has any tag at all.
    bool hasAnyTag() const;

private:
    Node nodeOf(const GumboInternalNode* node) const;
    void walk(const GumboInternalNode* node, int depth, QByteArrayView parentTag);

    QByteArray m_text;
    GumboInternalOutput* m_output = nullptr;
    Node m_html;
    Node m_head;
    Node m_body;
    QList<Node> m_headChildren;
    QList<Node> m_bodyChildren;
    QList<Node> m_topLevel;
    QList<Node> m_all;
};

} // namespace zarnivo
