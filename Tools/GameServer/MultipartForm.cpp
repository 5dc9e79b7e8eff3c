/*
 * Extracts the parts of a multipart/form-data upload. FormBoundary takes the boundary parameter
 * from the Content-Type, and ParseMultipartForm walks the body from delimiter to delimiter,
 * keeping each part's name, file name and content. Both read parameters through FindParameter. A
 * form is taken whole or not at all.
 */
#include "Tools/GameServer/MultipartForm.h"

#include "Tools/GameServer/HttpRequestHead.h"

namespace GameServer
{
namespace
{
std::string_view TrimFormSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// `key=value` or `key="value"` parameters after the first ';' of a header value.
bool FindParameter(std::string_view value, std::string_view key, std::string& found)
{
    // The text before the first ';' (the type or disposition itself) is skipped. Segments split
    // only at a ';' outside double quotes, so filename="a;b.txt" stays one value. The first key
    // that matches case-insensitively wins, with one pair of enclosing quotes removed.
    size_t start = value.find(';');
    while (start != std::string_view::npos)
    {
        ++start;
        size_t end = start;
        bool quoted = false;
        while (end < value.size() && (quoted || value[end] != ';'))
        {
            if (value[end] == '"')
                quoted = !quoted;
            ++end;
        }
        const std::string_view parameter = TrimFormSpaces(value.substr(start, end - start));
        const size_t equals = parameter.find('=');
        if (equals != std::string_view::npos && EqualsIgnoringCase(TrimFormSpaces(parameter.substr(0, equals)), key))
        {
            std::string_view text = TrimFormSpaces(parameter.substr(equals + 1));
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            found = text;
            return true;
        }
        start = end < value.size() ? end : std::string_view::npos;
    }
    return false;
}
}

std::string FormBoundary(std::string_view contentType)
{
    const std::string_view type = TrimFormSpaces(contentType.substr(0, contentType.find(';')));
    std::string boundary;
    if (!EqualsIgnoringCase(type, "multipart/form-data") || !FindParameter(contentType, "boundary", boundary) ||
        boundary.empty() || boundary.size() > 200)
        return {};
    return boundary;
}

bool ParseMultipartForm(std::string_view body, std::string_view boundary, std::vector<FormField>& fields, size_t maxFields)
{
    fields.clear();
    if (boundary.empty())
        return false;
    const std::string delimiter = "--" + std::string(boundary);
    const std::string between = "\r\n" + delimiter;
    size_t position = body.find(delimiter);
    // Text before the first delimiter is skipped, but the delimiter must begin the body or follow
    // a CRLF.
    if (position == std::string_view::npos || (position != 0 && body.substr(position - 2, 2) != "\r\n"))
        return false;
    while (true)
    {
        position += delimiter.size();
        // A "--" right after a delimiter closes the form. The fields read so far are the result,
        // and the rest of the body is ignored.
        if (body.substr(position, 2) == "--")
            return true;
        // The limit fails a form only when another part follows, so exactly maxFields fields still
        // parse.
        if (body.substr(position, 2) != "\r\n" || fields.size() == maxFields)
            break;
        position += 2;
        const size_t headEnd = body.find("\r\n\r\n", position);
        if (headEnd == std::string_view::npos)
            break;
        FormField field;
        bool named = false;
        // Each head line up to the blank line is read, but only Content-Disposition is used. A
        // part without a name parameter fails the whole form.
        for (size_t line = position; line < headEnd + 2;)
        {
            const size_t end = body.find("\r\n", line);
            const std::string_view text = body.substr(line, end - line);
            line = end + 2;
            const size_t colon = text.find(':');
            if (colon == std::string_view::npos)
                continue;
            if (EqualsIgnoringCase(TrimFormSpaces(text.substr(0, colon)), "Content-Disposition"))
            {
                const std::string_view value = text.substr(colon + 1);
                named = FindParameter(value, "name", field.name);
                FindParameter(value, "filename", field.fileName);
            }
        }
        const size_t contentStart = headEnd + 4;
        // The boundary ends a field only as a line of its own: followed by a line end or "--".
        size_t next = body.find(between, contentStart);
        // A match that is followed by neither CRLF nor "--" is content that contains the delimiter
        // text, so the search goes on one byte later.
        while (next != std::string_view::npos && body.substr(next + between.size(), 2) != "\r\n" &&
               body.substr(next + between.size(), 2) != "--")
            next = body.find(between, next + 1);
        if (!named || next == std::string_view::npos)
            break;
        field.content = body.substr(contentStart, next - contentStart);
        fields.push_back(std::move(field));
        // Skips only the CRLF that belongs to the delimiter, so the top of the loop steps over the
        // delimiter as it did for the first.
        position = next + 2;
    }
    // Every break lands here, and fields gathered so far are dropped.
    fields.clear();
    return false;
}
}
