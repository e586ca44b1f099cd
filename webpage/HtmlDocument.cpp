/*
 * Parses a UTF-8 HTML text with gumbo and turns the parse tree into flat lists of nodes that carry
 * byte offsets into that same text. The constructor keeps the text, parses it, walks the tree once
 * to fill the html, head and body nodes and the head-children, body-children, top-level and
 * all-node lists, then sorts each list by source position. Nodes the parser invented without
 * source text are kept out of the lists. The gumbo output stays alive until destruction, because
 * each Node's handle points into it and commentText() and attribute() read through that handle.
 */
#include "webpage/HtmlDocument.h"

#include <algorithm>
#include <gumbo.h>

namespace zarnivo {

HtmlDocument::HtmlDocument(QByteArray utf8)
    : m_text(std::move(utf8))
{
    // Parse errors are not wanted, and recording them costs much of the time on large pages.
    GumboOptions options = kGumboDefaultOptions;
    // With no errors recorded, the parse tree is the same; only the error list stays empty.
    options.max_errors = 0;
    // Gumbo's original_text pointers point into this buffer, so m_text must stay unchanged for
    // offsets to be pointer differences from its start.
    m_output = gumbo_parse_with_options(&options, m_text.constData(), size_t(m_text.size()));
    walk(m_output->document, 0, QByteArrayView());
    // The tree order can differ from where things stand in the source, because the parser can move
    // nodes; sorting by begin gives source order, and stable sorting keeps tree order for equal
    // begins.
    const auto bySource = [](const Node& a, const Node& b) { return a.begin < b.begin; };
    std::stable_sort(m_topLevel.begin(), m_topLevel.end(), bySource);
    std::stable_sort(m_all.begin(), m_all.end(), bySource);
    std::stable_sort(m_headChildren.begin(), m_headChildren.end(), bySource);
    std::stable_sort(m_bodyChildren.begin(), m_bodyChildren.end(), bySource);
}

HtmlDocument::~HtmlDocument()
{
    // The output is freed with the same options as the parse.
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    gumbo_destroy_output(&options, m_output);
}

HtmlDocument::Node HtmlDocument::nodeOf(const GumboNode* node) const
{
    Node result;
    result.handle = node;
    const char* base = m_text.constData();
    switch (node->type) {
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboElement& element = node->v.element;
        result.kind = Node::Element;
        result.tag = QByteArrayView(gumbo_normalized_tagname(element.tag));
        // For a tag HTML does not know, the normalized name is not usable, so the name is cut from
        // the written start tag, keeping its case.
        if (element.tag == GUMBO_TAG_UNKNOWN && element.original_tag.length) {
            GumboStringPiece name = element.original_tag;
            gumbo_tag_from_original_text(&name);
            result.tag = QByteArrayView(name.data, qsizetype(name.length));
        }
        // A start tag with no source text means the parser made the element; begin and end stay 0,
        // so written() is false.
        if (!element.original_tag.length)
            return result;
        result.begin = element.original_tag.data - base;
        result.contentBegin = result.begin + qsizetype(element.original_tag.length);
        if (element.original_end_tag.length) {
            result.contentEnd = element.original_end_tag.data - base;
            result.end = result.contentEnd + qsizetype(element.original_end_tag.length);
            result.hasEndTag = true;
        } else {
            // With no end tag the element closes where the parser closed it. For example, <br> at
            // offset 10 has begin 10 and contentBegin 14, and no children, so contentEnd and end
            // are both 14.
            result.contentEnd = std::max(result.contentBegin, qsizetype(element.end_pos.offset));
            if (element.children.length == 0)
                result.contentEnd = result.contentBegin;
            result.end = result.contentEnd;
        }
        return result;
    }
    case GUMBO_NODE_COMMENT:
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE: {
        const GumboText& text = node->v.text;
        result.kind = node->type == GUMBO_NODE_COMMENT ? Node::Comment : Node::Text;
        if (!text.original_text.length)
            return result;
        result.begin = text.original_text.data - base;
        result.end = result.begin + qsizetype(text.original_text.length);
        result.contentBegin = result.begin;
        result.contentEnd = result.end;
        return result;
    }
    case GUMBO_NODE_DOCUMENT:
        break;
    }
    return result;
}

void HtmlDocument::walk(const GumboNode* node, int depth, QByteArrayView parentTag)
{
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT)
        children = &node->v.document.children;
    else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
        children = &node->v.element.children;
    // Depth 0 is the document, 1 its children, 2 the children of html, 3 the children of head and
    // body; parentTag is the tag of the node one level up, and it is empty under the document.
    const Node own = node->type == GUMBO_NODE_DOCUMENT ? Node() : nodeOf(node);
    if (node->type != GUMBO_NODE_DOCUMENT) {
        if (own.written())
            m_all.append(own);
        if (own.kind == Node::Element && depth == 1 && own.tag == "html")
            m_html = own;
        if (depth == 3 && own.written() && parentTag == "head")
            m_headChildren.append(own);
        if (depth == 3 && own.written() && parentTag == "body")
            m_bodyChildren.append(own);
        if (own.kind == Node::Element && depth == 2 && own.tag == "head")
            m_head = own;
        if (own.kind == Node::Element && depth == 2 && own.tag == "body")
            m_body = own;
        // Document level (1) and inside html (2): what stands outside head and body; inside
        // head and body (3): their children.
        const bool isContainer
            = own.kind == Node::Element && (own.tag == "html" || own.tag == "head" || own.tag == "body");
        // The html, head and body elements are left out of this list, so their children stand in
        // for them.
        if (own.written() && !isContainer && (depth <= 3))
            m_topLevel.append(own);
    }
    if (!children)
        return;
    for (unsigned i = 0; i < children->length; ++i)
        walk(static_cast<const GumboNode*>(children->data[i]), depth + 1, own.tag);
}

QString HtmlDocument::commentText(const Node& comment) const
{
    if (comment.kind != Node::Comment || !comment.handle)
        return {};
    // This is the parser's comment text, which holds no <!-- or -->.
    return QString::fromUtf8(comment.handle->v.text.text);
}

QString HtmlDocument::attribute(const Node& element, const char* name)
{
    if (element.kind != Node::Element || !element.handle)
        return {};
    const GumboAttribute* attribute = gumbo_get_attribute(&element.handle->v.element.attributes, name);
    // A missing attribute gives a null string, while a present but empty one gives an empty
    // string, so callers can tell the two apart.
    return attribute ? QString::fromUtf8(attribute->value) : QString();
}

bool HtmlDocument::hasAnyTag() const
{
    // Only written nodes are in m_all, so elements the parser made up do not count; plain text
    // such as "hello" gives false.
    return std::any_of(
        m_all.begin(), m_all.end(), [](const Node& node) { return node.kind == Node::Element; });
}

} // namespace zarnivo
