// Cached text meshes: finding a 200-character wrapped label against generating it (a hit should
// cost at most a twentieth), and generation per character against only reading the same glyph
// records from the font (generation should cost at most three times the reads).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Threads/Thread.h"

namespace
{
Font* BenchFont()
{
    static Font* font = [] {
        RecordMainThread();
        InitializeEngineClasses();
        Font* f = CreateObject<Font>();
        f->SetGrid(false, 16, 16);
        f->m_LineSpacing = 16;
        f->m_FontSize = 16;
        std::vector<CharacterInfo> rects;
        for (int c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = unsigned(c);
            info.vert = Rectf(0, -2, 7, -12);
            info.uv = Rectf(c / 128.0f, 0, 1 / 128.0f, 1);
            info.width = c == ' ' ? 4.0f : 8.0f;
            rects.push_back(info);
        }
        f->SetRects(rects);
        f->AwakeAfterLoad(0);
        return f;
    }();
    return font;
}

// 200 characters of words and spaces.
const std::vector<uint16_t>& Label(int variant)
{
    static std::vector<std::vector<uint16_t>> labels;
    while (int(labels.size()) <= variant)
    {
        std::vector<uint16_t> text;
        const std::string words = "the quick brown fox jumps over the lazy dog ";
        for (int i = 0; text.size() < 200; ++i)
            text.push_back(uint16_t(words[size_t(i) % words.size()]));
        text[0] = uint16_t('A' + labels.size() % 26);
        text[1] = uint16_t('A' + labels.size() / 26 % 26);
        labels.push_back(text);
    }
    return labels[size_t(variant)];
}

UTF16Text View(const std::vector<uint16_t>& text)
{
    return MakeUTF16TextView(text.data(), int(text.size()));
}

void BM_CachedLabelHit(benchmark::State& state)
{
    Font* font = BenchFont();
    TextMeshGenerator2::Flush();
    // A few other labels in the cache too, as a GUI would have.
    for (int i = 1; i < 8; ++i)
        TextMeshGenerator2::Get(View(Label(i)), font, 0, 240, 16, 0, 0);
    const UTF16Text text = View(Label(0));
    TextMeshGenerator2::Get(text, font, 0, 240, 16, 0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(&TextMeshGenerator2::Get(text, font, 0, 240, 16, 0, 0));
    TextMeshGenerator2::Flush();
}
BENCHMARK(BM_CachedLabelHit);

void BM_GenerateLabel(benchmark::State& state)
{
    Font* font = BenchFont();
    const UTF16Text text = View(Label(0));
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&TextMeshGenerator2::Get(text, font, 0, 240, 16, 0, 0));
        TextMeshGenerator2::Flush();
    }
    state.SetItemsProcessed(state.iterations() * text.length);
}
BENCHMARK(BM_GenerateLabel);

// The floor for generation: the font lookups a layout needs for each character, and nothing else.
void BM_ReadGlyphRecords(benchmark::State& state)
{
    Font* font = BenchFont();
    const std::vector<uint16_t>& text = Label(0);
    for (auto _ : state)
    {
        float sum = 0;
        for (uint16_t c : text)
        {
            Rectf vert, uv;
            bool flipped;
            font->GetCharacterRenderInfo(c, 0, 0, vert, uv, flipped);
            sum += font->GetCharacterWidth(c, 0, 0) + vert.width + uv.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ReadGlyphRecords);
}
