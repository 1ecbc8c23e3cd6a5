/*
 * Appends the parts of a WAV file to a byte vector in call order: Header, then Fmt, then data
 * chunks, then Finish to fill in the total size. Nothing checks that order or the values given.
 */
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Builds WAV images byte by byte, so tests can also make them wrong on purpose.
struct WavBuilder {
    std::vector<std::uint8_t> bytes;

    void Raw(const void* p, std::size_t n) {
        auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Copies exactly four characters, so shorter ids need padding, as in "fmt ".
    void Tag(const char* t) { Raw(t, 4); }
    // Low byte first, as RIFF numbers are stored.
    void U16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void Header() {
        Tag("RIFF");
        U32(0); // patched by Finish
        Tag("WAVE");
    }
    void Fmt(std::uint16_t tag, int channels, int rate, int bits) {
        Tag("fmt ");
        U32(16);
        U16(tag);
        U16(static_cast<std::uint16_t>(channels));
        U32(static_cast<std::uint32_t>(rate));
        U32(static_cast<std::uint32_t>(rate * channels * bits / 8));
        U16(static_cast<std::uint16_t>(channels * bits / 8));
        U16(static_cast<std::uint16_t>(bits));
    }
    void Chunk(const char* id, const std::vector<std::uint8_t>& body) {
        Tag(id);
        U32(static_cast<std::uint32_t>(body.size()));
        Raw(body.data(), body.size());
        // Chunks are padded to an even length, but the size field keeps the true one: a body of 3
        // bytes is stored as size 3 and 4 bytes.
        if (body.size() & 1) bytes.push_back(0);
    }
    // The RIFF size leaves out the first 8 bytes, so Header must have run. Four mono samples
    // through Pcm16 make 52 bytes and a size of 44.
    std::vector<std::uint8_t> Finish() {
        const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
        std::memcpy(bytes.data() + 4, &riff, 4); // little-endian host
        return bytes;
    }

    // A complete 16-bit file of the given samples.
    static std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples, int channels, int rate) {
        WavBuilder w;
        w.Header();
        w.Fmt(1, channels, rate, 16);
        std::vector<std::uint8_t> body(samples.size() * 2);
        std::memcpy(body.data(), samples.data(), body.size());
        w.Chunk("data", body);
        return w.Finish();
    }
};
