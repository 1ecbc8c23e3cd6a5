#include "engine/audio/AudioClip.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace engine {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Files larger than this are not sound effects or songs of ours; refusing them bounds memory.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool Fail(std::string* error, std::string_view name, const std::string& what) {
    if (error) *error = std::string(name) + ": " + what;
    return false;
}

struct Format {
    std::uint16_t tag = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int blockAlign = 0;
};

bool ParseFmt(const std::uint8_t* p, std::uint32_t size, std::string_view name, Format& f, std::string* error) {
    if (size < 16) return Fail(error, name, "fmt chunk too short (" + std::to_string(size) + " bytes)");
    f.tag = U16(p);
    f.channels = U16(p + 2);
    std::uint32_t rate = U32(p + 4);
    f.blockAlign = U16(p + 12);
    f.bits = U16(p + 14);
    if (f.tag == kFormatExtensible) {
        if (size < 40) return Fail(error, name, "extensible fmt chunk too short");
        // The sub-format GUID starts with the plain format tag.
        f.tag = U16(p + 24);
    }
    if (f.tag != kFormatPcm && f.tag != kFormatFloat)
        return Fail(error, name, "unsupported format tag " + std::to_string(f.tag) + " (only PCM and IEEE float)");
    if (f.channels != 1 && f.channels != 2)
        return Fail(error, name, "unsupported channel count " + std::to_string(f.channels) + " (only mono and stereo)");
    if (rate == 0 || rate > 768000) return Fail(error, name, "bad sample rate " + std::to_string(rate));
    f.rate = static_cast<int>(rate);
    if (f.tag == kFormatPcm && f.bits != 8 && f.bits != 16 && f.bits != 24)
        return Fail(error, name, "unsupported PCM bit depth " + std::to_string(f.bits));
    if (f.tag == kFormatFloat && f.bits != 32)
        return Fail(error, name, "unsupported float bit depth " + std::to_string(f.bits));
    if (f.blockAlign != f.channels * f.bits / 8)
        return Fail(error, name, "block align " + std::to_string(f.blockAlign) + " does not match " +
                                     std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits");
    return true;
}

float ReadSample(const std::uint8_t* p, const Format& f) {
    switch (f.bits) {
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16: return static_cast<std::int16_t>(U16(p)) / 32768.0f;
    case 24: {
        std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        if (v & 0x800000) v -= 0x1000000;
        return static_cast<float>(v) / 8388608.0f;
    }
    default: {
        std::uint32_t u = U32(p);
        float v;
        std::memcpy(&v, &u, sizeof v);
        // NaN or infinity would poison the whole mix.
        if (!(v == v) || v > 1e30f || v < -1e30f) return 0.0f;
        return v;
    }
    }
}

} // namespace

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency, std::vector<float> data) {
    if ((channels != 1 && channels != 2) || frequency <= 0) return nullptr;
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->m_name = std::move(name);
    clip->m_channels = channels;
    clip->m_frequency = frequency;
    data.resize(data.size() - data.size() % static_cast<std::size_t>(channels));
    clip->m_frames = static_cast<std::int64_t>(data.size() / static_cast<std::size_t>(channels));
    clip->m_data = std::move(data);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes, std::string_view name,
                                             std::string* error) {
    const std::size_t n = bytes.size();
    const std::uint8_t* b = bytes.data();
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0) {
        Fail(error, name, "not a RIFF/WAVE file");
        return nullptr;
    }
    std::uint64_t riffEnd = static_cast<std::uint64_t>(U32(b + 4)) + 8;
    // Writers count the pad byte of an odd last chunk and some then leave it out.
    if (riffEnd == static_cast<std::uint64_t>(n) + 1 && (n & 1)) riffEnd = n;
    if (riffEnd > n) {
        Fail(error, name, "truncated: RIFF header declares " + std::to_string(riffEnd) + " bytes, file has " +
                              std::to_string(n));
        return nullptr;
    }
    const std::size_t end = static_cast<std::size_t>(riffEnd);

    Format fmt;
    bool haveFmt = false;
    const std::uint8_t* data = nullptr;
    std::uint32_t dataSize = 0;
    std::size_t pos = 12;
    while (pos < end) {
        if (end - pos < 8) {
            Fail(error, name, "truncated chunk header at byte " + std::to_string(pos));
            return nullptr;
        }
        const std::uint8_t* h = b + pos;
        const std::uint32_t size = U32(h + 4);
        const std::size_t body = pos + 8;
        std::string id(reinterpret_cast<const char*>(h), 4);
        if (size > end - body) {
            Fail(error, name, "truncated: chunk '" + id + "' declares " + std::to_string(size) + " bytes, " +
                                  std::to_string(end - body) + " left");
            return nullptr;
        }
        if (id == "fmt ") {
            if (!ParseFmt(b + body, size, name, fmt, error)) return nullptr;
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) {
                Fail(error, name, "data chunk before fmt chunk");
                return nullptr;
            }
            data = b + body;
            dataSize = size;
            break;
        }
        // Chunks are padded to an even size; a missing final pad byte is tolerated.
        pos = body + size + (size & 1u);
    }
    if (!haveFmt) {
        Fail(error, name, "no fmt chunk");
        return nullptr;
    }
    if (!data) {
        Fail(error, name, "no data chunk");
        return nullptr;
    }

    const std::size_t frames = dataSize / static_cast<std::size_t>(fmt.blockAlign);
    const int bytesPerSample = fmt.bits / 8;
    std::vector<float> out(frames * static_cast<std::size_t>(fmt.channels));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = ReadSample(data + i * bytesPerSample, fmt);
    auto clip = Create(std::string(name), fmt.channels, fmt.rate, std::move(out));
    if (error) error->clear();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadFromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        if (error) *error = path + ": cannot open file";
        return nullptr;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxFileBytes) {
        if (error) *error = path + ": file too large or unreadable";
        return nullptr;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        if (error) *error = path + ": read failed";
        return nullptr;
    }
    return Decode(bytes, path, error);
}

} // namespace engine
