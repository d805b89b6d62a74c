/*
 * Measures how fast the text codecs convert and recognise a document of about 10 MiB. Each
 * benchmark builds the same script text with CgiText and prepares its input before the timed loop,
 * so only the decode, encode, length count or detection is timed. The first three use the document
 * code page; the rest take a Reading as their argument. Throughput is always counted in encoded
 * bytes, so the two directions of one encoding can be compared.
 */
#include "text/reading.h"
#include "text/text_codec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>

namespace {

constexpr size_t kDocumentBytes = 10 * 1024 * 1024;

// A Perl CGI script as the editor sees it: mostly ASCII, some Japanese in strings and comments.
std::u16string CgiText()
{
    // Static, so the strings are built once though every benchmark calls this again.
    static const std::u16string lines[] = {
        u"#!/usr/bin/perl\n",
        u"# \u63B2\u793A\u677F\u306E\u66F8\u304D\u8FBC\u307F\u3092\u53D7\u3051\u4ED8\u3051\u308B\n",
        u"use strict;\n",
        u"my %form = map { split /=/, $_, 2 } split /&/, $ENV{'QUERY_STRING'};\n",
        u"print \"Content-type: text/html; charset=Shift_JIS\\n\\n\";\n",
        u"print \"<h1>\u3088\u3046\u3053\u305D</h1>\\n\";\n",
        u"if ($form{'name'} eq '') {\n",
        u"    print \"\u540D\u524D\u3092\u5165\u308C\u3066\u304F\u3060\u3055\u3044\uFF61\\n\";\n",
        u"    exit;\n",
        u"}\n",
        u"open(LOG, \">>log.txt\") || die \"\u30ED\u30B0\u304C\u958B\u3051\u307E\u305B\u3093: $!\";\n",
        u"print LOG \"$form{'name'}\\t$form{'comment'}\\n\";\n",
        u"close(LOG);\n",
        u"\n",
    };
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    std::u16string text;
    // Counts encoded bytes, not UTF-16 units: the Japanese comment line is 17 units but 31 bytes
    // in code page 932 (14 characters of two bytes, three of one).
    size_t bytes = 0;
    // Whole lines are added until the target is reached, so the text may pass it by less than one
    // line and never stops inside a line or character.
    for (size_t line = 0; bytes < kDocumentBytes; ++line) {
        const std::u16string& next = lines[line % std::size(lines)];
        text += next;
        bytes += codec.EncodedLength(next);
    }
    return text;
}

void BM_DecodeCgiText(benchmark::State& state)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    const std::string bytes = codec.Encode(CgiText());
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.Decode(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeCgiText)->Unit(benchmark::kMillisecond);

void BM_EncodeCgiText(benchmark::State& state)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    const std::u16string text = CgiText();
    // Taken once outside the loop, as it serves only the throughput figure.
    const size_t bytes = codec.EncodedLength(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.Encode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeCgiText)->Unit(benchmark::kMillisecond);

// Nothing is written here; the rate is over the bytes an encode would produce, which puts it on
// the same scale as BM_EncodeCgiText.
void BM_EncodedLengthCgiText(benchmark::State& state)
{
    const TextCodec& codec = TextCodec::ForCodePage(kDocumentCodePage);
    const std::u16string text = CgiText();
    const size_t bytes = codec.EncodedLength(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.EncodedLength(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodedLengthCgiText)->Unit(benchmark::kMillisecond);

// The same script in another reading; its figure beside BM_DecodeCgiText's in the same run.
void BM_DecodeCgiTextInReading(benchmark::State& state)
{
    // The benchmark argument is the Reading enumerator as an integer, cast back here.
    const TextCodec& codec = TextCodec::ForReading(static_cast<Reading>(state.range(0)));
    state.SetLabel(ReadingName(codec.GetReading()));
    // The characters are the same in each reading but the byte count is not: the 31-byte comment
    // line takes 45 bytes in UTF-8, at three per Japanese character. Compare times as well as
    // rates.
    const std::string bytes = codec.Encode(CgiText());
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.Decode(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DecodeCgiTextInReading)
    ->Arg(static_cast<int>(Reading::Utf8))
    ->Arg(static_cast<int>(Reading::EucJp))
    ->Unit(benchmark::kMillisecond);

void BM_EncodeCgiTextInReading(benchmark::State& state)
{
    const TextCodec& codec = TextCodec::ForReading(static_cast<Reading>(state.range(0)));
    state.SetLabel(ReadingName(codec.GetReading()));
    const std::u16string text = CgiText();
    const size_t bytes = codec.EncodedLength(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(codec.Encode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_EncodeCgiTextInReading)
    ->Arg(static_cast<int>(Reading::Utf8))
    ->Arg(static_cast<int>(Reading::EucJp))
    ->Unit(benchmark::kMillisecond);

// Choosing the reading of a loaded file scans it whole.
void BM_DetectReadingCgiText(benchmark::State& state)
{
    const TextCodec& codec = TextCodec::ForReading(static_cast<Reading>(state.range(0)));
    // The label names the encoding the input was made in, not the answer DetectReading gives.
    state.SetLabel(ReadingName(codec.GetReading()));
    const std::string bytes = codec.Encode(CgiText());
    for (auto _ : state)
        benchmark::DoNotOptimize(DetectReading(bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_DetectReadingCgiText)
    ->Arg(static_cast<int>(Reading::Cp932))
    ->Arg(static_cast<int>(Reading::Utf8))
    ->Arg(static_cast<int>(Reading::EucJp))
    ->Unit(benchmark::kMillisecond);

} // namespace
