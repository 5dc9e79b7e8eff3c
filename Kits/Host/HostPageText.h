#pragma once
// A web page reduced to what the text view shows: runs of text with a colour and a size, in lines
// made by block elements, script and style dropped, whitespace collapsed. Bytes of any kind give some
// (possibly empty) result, never a failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HostTextRun
{
    std::string text;         // UTF-8, no line breaks
    uint8_t rgb[3] = {0, 0, 0};
    float scale = 1.0f;       // relative to the body size
    bool centred = false;
    bool lineBreakBefore = false;
};

std::vector<HostTextRun> ReducePageToRuns(const char* data, size_t size);
// The runs' text, lines separated by '\n'.
std::string ReducePageToText(const char* data, size_t size);
// Text made safe to place inside HTML: & < > " ' become entities.
std::string EscapeHTMLText(const std::string& text);
