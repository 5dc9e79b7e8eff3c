/*
 * Turns HTML bytes into styled text runs. The HTML library is loaded on the first page read and
 * parses the page leniently. A Reducer then walks the element tree depth first, carrying a Style
 * by value down through font and center elements and turning block elements into pending line
 * breaks. Text nodes are collapsed to single spaces and filtered to whole UTF-8 characters before
 * they become runs. ReducePageToText joins those runs, while EscapeHTMLText stands apart from the
 * parsing.
 */
#include "Kits/Host/HostPageText.h"
#include <cctype>
#include <cstring>
#include <strings.h>
#include <dlfcn.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace
{
// The HTML parser (with the Unicode libraries it brings) is loaded when the first page is read:
// linked, it was mapped and relocated before main on every start of the player, though only the
// web view uses it. Null when the library or one of its functions is missing: no page is read.
struct PageHtmlParser
{
    decltype(&htmlReadMemory) readMemory = nullptr;
    decltype(&xmlDocGetRootElement) rootElement = nullptr;
    decltype(&xmlFreeDoc) freeDoc = nullptr;
};

const PageHtmlParser* LoadPageHtmlParser()
{
    // The lambda runs once, on the first call, and C++ makes that initialisation thread-safe; the
    // library handle is never closed, so the looked-up function pointers stay valid for the rest
    // of the process.
    static const PageHtmlParser loaded = [] {
        PageHtmlParser parser;
        // RTLD_NOW binds every symbol at load, so a library that cannot be bound fails here rather
        // than on a later call; RTLD_LOCAL keeps its symbols out of the global lookup.
        void* library = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return parser;
        parser.readMemory = reinterpret_cast<decltype(parser.readMemory)>(dlsym(library, "htmlReadMemory"));
        parser.rootElement = reinterpret_cast<decltype(parser.rootElement)>(dlsym(library, "xmlDocGetRootElement"));
        parser.freeDoc = reinterpret_cast<decltype(parser.freeDoc)>(dlsym(library, "xmlFreeDoc"));
        // Returning a default parser instead of the partial one leaves readMemory null, which the
        // line below turns into a null result.
        if (!parser.readMemory || !parser.rootElement || !parser.freeDoc)
            return PageHtmlParser();
        return parser;
    }();
    return loaded.readMemory ? &loaded : nullptr;
}

// The value of the element's attribute `name` (matched without case, as HTML does), or empty.
std::string PageAttribute(const xmlNode* element, const char* name)
{
    // Only the first attribute with a matching name is read; its value is the concatenation of its
    // text children, so one with no text gives empty, as a missing one does.
    for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
    {
        if (!attribute->name || strcasecmp(reinterpret_cast<const char*>(attribute->name), name) != 0)
            continue;
        std::string value;
        for (const xmlNode* text = attribute->children; text; text = text->next)
            if (text->type == XML_TEXT_NODE && text->content)
                value += reinterpret_cast<const char*>(text->content);
        return value;
    }
    return {};
}

struct Style
{
    uint8_t rgb[3] = {0, 0, 0};
    float scale = 1.0f;
    bool centred = false;
};

// Leaves rgb untouched when it returns false, so an unknown colour keeps the colour inherited from
// the enclosing element. Example: "#FF8000" builds value 0xFF8000, giving 255, 128, 0.
bool ParseColour(const char* text, uint8_t rgb[3])
{
    static const struct { const char* name; uint8_t r, g, b; } kNames[] = {
        {"black", 0, 0, 0}, {"white", 255, 255, 255}, {"red", 255, 0, 0}, {"green", 0, 128, 0},
        {"blue", 0, 0, 255}, {"gray", 128, 128, 128}, {"grey", 128, 128, 128}, {"yellow", 255, 255, 0}};
    for (const auto& n : kNames)
        if (strcasecmp(text, n.name) == 0)
        {
            rgb[0] = n.r, rgb[1] = n.g, rgb[2] = n.b;
            return true;
        }
    // Only the six-digit form is read; "#F80" or "rgb(...)" fall through to false.
    if (text[0] == '#' && std::strlen(text) == 7)
    {
        unsigned value = 0;
        for (int i = 1; i < 7; ++i)
        {
            if (!std::isxdigit(static_cast<unsigned char>(text[i])))
                return false;
            value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(text[i]))
                                                           ? text[i] - '0'
                                                           : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10);
        }
        rgb[0] = static_cast<uint8_t>(value >> 16), rgb[1] = static_cast<uint8_t>(value >> 8),
        rgb[2] = static_cast<uint8_t>(value);
        return true;
    }
    return false;
}

// <font size>: 1-7 absolute (3 the body size) or +n / -n relative to it.
float FontScale(const char* text)
{
    // Index 0 is never read: the size is clamped to 1..7 first and used directly as the index.
    static const float kScales[8] = {1.0f, 0.65f, 0.8f, 1.0f, 1.15f, 1.5f, 2.0f, 3.0f};
    int size = 3;
    // atoi keeps the sign, so "+2" gives 5 (scale 1.5) and "-1" gives 2 (0.8); "9" clamps to 7
    // (3.0), and text with no digits reads as 0 and clamps to 1 (0.65).
    if (text[0] == '+' || text[0] == '-')
        size = 3 + std::atoi(text);
    else
        size = std::atoi(text);
    size = size < 1 ? 1 : (size > 7 ? 7 : size);
    return kScales[size];
}

// Listing "br" here is what makes it a line break although it has no children.
bool IsBlock(const char* name)
{
    static const char* kBlocks[] = {"p", "div", "br", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "tr",
                                    "table", "center", "blockquote", "pre", "hr", "title", "section", "article",
                                    "header", "footer", "dt", "dd", "form"};
    for (const char* block : kBlocks)
        if (strcasecmp(name, block) == 0)
            return true;
    return false;
}

// Length of the well-formed UTF-8 character at p (no overlongs, surrogates or values past U+10FFFF);
// 0 when the bytes there are not one.
size_t Utf8SequenceLength(const char* p)
{
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] < 0x80)
        return 1;
    size_t length = 0;
    unsigned minimum = 0, value = 0;
    // The lead byte fixes the length and the smallest value that length may encode; a stray
    // continuation byte (10xxxxxx) or a byte from F8 up matches no branch and gives 0.
    if ((u[0] & 0xE0) == 0xC0)
        length = 2, minimum = 0x80, value = u[0] & 0x1F;
    else if ((u[0] & 0xF0) == 0xE0)
        length = 3, minimum = 0x800, value = u[0] & 0x0F;
    else if ((u[0] & 0xF8) == 0xF0)
        length = 4, minimum = 0x10000, value = u[0] & 0x07;
    else
        return 0;
    // A NUL terminator fails the continuation test, so a sequence cut short by the end of the
    // string stops here without reading past it.
    for (size_t i = 1; i < length; ++i)
    {
        if ((u[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (u[i] & 0x3F);
    }
    // Example: C3 A9 decodes to 0xE9, at least 0x80, so length 2; the overlong C0 80 decodes to 0,
    // below 0x80, and gives 0.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    return length;
}

struct Reducer
{
    std::vector<HostTextRun> runs;
    // Set by Break and consumed by the next run added, so any number of block boundaries between
    // two runs give exactly one line break.
    bool pendingBreak = false;
    // Starts true and carries across text nodes, so leading whitespace is dropped and whitespace
    // split between adjacent nodes still collapses to one space.
    bool lastWasSpace = true;
    int depth = 0;

    void Break()
    {
        // No break is pending before the first run, so the text never starts with an empty line.
        pendingBreak = !runs.empty();
        lastWasSpace = true;
    }

    void AddText(const char* text, const Style& style)
    {
        std::string collapsed;
        for (const char* p = text; *p;)
        {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            {
                if (!lastWasSpace)
                    collapsed += ' ';
                lastWasSpace = true;
                ++p;
                continue;
            }
            // Only whole UTF-8 characters reach the font; control characters and broken sequences go.
            const size_t length = Utf8SequenceLength(p);
            if (length == 0)
            {
                ++p;
                continue;
            }
            // Well-formed bytes below 0x20 are skipped without changing lastWasSpace.
            if (c >= 0x20)
            {
                collapsed.append(p, length);
                lastWasSpace = false;
            }
            p += length;
        }
        if (collapsed.empty() || collapsed == " ")
            return;
        HostTextRun run;
        run.text = collapsed;
        std::memcpy(run.rgb, style.rgb, 3);
        run.scale = style.scale;
        run.centred = style.centred;
        // The break rides on the run that follows it instead of becoming a run of its own, which
        // keeps line breaks out of run text.
        run.lineBreakBefore = pendingBreak;
        pendingBreak = false;
        runs.push_back(std::move(run));
    }

    // Walks node and every sibling after it; style is taken by value, so what a font or center
    // element sets reaches only its descendants.
    void Walk(xmlNode* node, Style style)
    {
        // Pages nest deeply only to attack: the bound keeps the walk's stack small.
        if (++depth > 256)
        {
            --depth;
            return;
        }
        for (xmlNode* child = node; child; child = child->next)
        {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            {
                if (child->content)
                    AddText(reinterpret_cast<const char*>(child->content), style);
                continue;
            }
            if (child->type != XML_ELEMENT_NODE || !child->name)
                continue;
            const char* name = reinterpret_cast<const char*>(child->name);
            // These elements are skipped with their whole subtree, so none of their text becomes a
            // run.
            if (strcasecmp(name, "script") == 0 || strcasecmp(name, "style") == 0 || strcasecmp(name, "head") == 0 ||
                strcasecmp(name, "noscript") == 0 || strcasecmp(name, "template") == 0)
                continue;
            Style inner = style;
            if (strcasecmp(name, "font") == 0)
            {
                // An empty or absent attribute keeps the inherited value, and so does an
                // unparsable colour, since ParseColour then writes nothing.
                if (const std::string colour = PageAttribute(child, "color"); !colour.empty())
                    ParseColour(colour.c_str(), inner.rgb);
                if (const std::string size = PageAttribute(child, "size"); !size.empty())
                    inner.scale = FontScale(size.c_str());
            }
            else if (strcasecmp(name, "center") == 0)
                inner.centred = true;
            // Breaking both before and after the children puts a block's text on lines of its own.
            const bool block = IsBlock(name);
            if (block)
                Break();
            Walk(child->children, inner);
            if (block)
                Break();
        }
        --depth;
    }
};
}

std::vector<HostTextRun> ReducePageToRuns(const char* data, size_t size)
{
    // The 64 MiB cap also keeps size inside the int the parser takes.
    if (!data || size == 0 || size > (64u << 20))
        return {};
    const PageHtmlParser* parser = LoadPageHtmlParser();
    if (!parser)
        return {};
    // RECOVER and the quiet flags let broken markup still yield a tree, NONET keeps the parser off
    // the network, and NOBLANKS drops whitespace-only text nodes.
    htmlDocPtr document = parser->readMemory(data, static_cast<int>(size), nullptr, "UTF-8",
                                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                             HTML_PARSE_NONET | HTML_PARSE_NOBLANKS);
    if (!document)
        return {};
    Reducer reducer;
    // A document with no root element gives a null node, which Walk treats as an empty sibling
    // list.
    reducer.Walk(parser->rootElement(document), Style());
    // The runs hold their own strings, so the tree can be freed before they are returned.
    parser->freeDoc(document);
    return std::move(reducer.runs);
}

std::string ReducePageToText(const char* data, size_t size)
{
    std::string text;
    for (const HostTextRun& run : ReducePageToRuns(data, size))
    {
        // The first run never carries the flag, so the text has no leading newline.
        if (run.lineBreakBefore)
            text += '\n';
        text += run.text;
    }
    return text;
}

std::string EscapeHTMLText(const std::string& text)
{
    std::string out;
    // Escaping only lengthens the text, so this reserve is a lower bound.
    out.reserve(text.size());
    for (char c : text)
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    return out;
}
