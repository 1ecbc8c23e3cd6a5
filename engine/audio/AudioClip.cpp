/*
 * Turns RIFF/WAVE bytes into clips of interleaved float samples, either at load or on first use.
 * ParseLayout walks the chunks to find the format and the place of the samples, and ConvertSamples
 * makes the floats. Normally LoadFromFile reads the whole file and hands it to Decode. With
 * deferral on it parses only the head and stores the path, offset and bit depth, from which
 * Undefer reads the samples later, so the file must stay unchanged until then. Both ways share the
 * same header checks, so a malformed file fails at load.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"

namespace engine {

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Files larger than this are not sound effects or songs of ours; refusing them bounds memory.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;
// What a deferred load reads to find the headers.
constexpr std::size_t kHeadBytes = 4096;

// Bytes are joined by hand, so little-endian values read alike on every host and `p` needs no
// alignment.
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

// The caller must have `size` bytes at `p`; `f` is only fit for use when this returns true.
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
    // The upper limit also keeps the cast to int below in range.
    if (rate == 0 || rate > 768000) return Fail(error, name, "bad sample rate " + std::to_string(rate));
    f.rate = static_cast<int>(rate);
    if (f.tag == kFormatPcm && f.bits != 8 && f.bits != 16 && f.bits != 24)
        return Fail(error, name, "unsupported PCM bit depth " + std::to_string(f.bits));
    if (f.tag == kFormatFloat && f.bits != 32)
        return Fail(error, name, "unsupported float bit depth " + std::to_string(f.bits));
    // For 16-bit stereo this must be 2 * 16 / 8 = 4. ConvertSamples steps through tightly packed
    // samples, so padded layouts are refused, and the check also keeps the later divisions by
    // blockAlign away from zero.
    if (f.blockAlign != f.channels * f.bits / 8)
        return Fail(error, name, "block align " + std::to_string(f.blockAlign) + " does not match " +
                                     std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits");
    return true;
}

// The bit depth alone picks the conversion, which works because ParseFmt accepts 32 bits only for
// float and 8, 16 or 24 only for PCM.
float ReadSample(const std::uint8_t* p, const Format& f) {
    switch (f.bits) {
    // 8-bit WAVE samples are unsigned with silence at 128: 0 gives -1 and 255 gives about 0.992.
    case 8: return (static_cast<int>(p[0]) - 128) / 128.0f;
    case 16: return static_cast<std::int16_t>(U16(p)) / 32768.0f;
    case 24: {
        std::int32_t v = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        // Extends the sign from bit 23: 0xFFFFFF is 16777215, and taking off 16777216 gives -1.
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
    // Drops a partial last frame: 5 stereo samples become 4, which make 2 frames.
    data.resize(data.size() - data.size() % static_cast<std::size_t>(channels));
    clip->m_frames = static_cast<std::int64_t>(data.size() / static_cast<std::size_t>(channels));
    clip->m_data = std::move(data);
    return clip;
}

namespace {

// Relaxed access is enough, since the flag publishes no other data.
std::atomic<bool> g_deferDecode{false};

// Where the samples of a RIFF/WAVE image lie. `have` bytes of an image of `total` bytes are in
// `b`; `complete` comes back false when a header the parse needs lies beyond them.
struct Layout {
    Format fmt;
    std::size_t dataOffset = 0;
    std::uint32_t dataSize = 0;
};

// `total` limits the sizes the headers may declare, while `have` limits what may be read from `b`.
// A false result with `complete` true is a format error; with `complete` false no error is set and
// the caller should parse again with the whole image. When both lengths are equal, as in Decode,
// `complete` stays true.
bool ParseLayout(const std::uint8_t* b, std::size_t have, std::size_t total, std::string_view name, Layout& out,
                 bool& complete, std::string* error) {
    complete = true;
    const std::size_t n = total;
    if (have < 12 && n >= 12) {
        complete = false;
        return false;
    }
    if (n < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return Fail(error, name, "not a RIFF/WAVE file");
    // The declared size leaves out the 8 bytes of the RIFF id and the size field. The sum is
    // 64-bit so that a size near 4 GiB cannot wrap.
    std::uint64_t riffEnd = static_cast<std::uint64_t>(U32(b + 4)) + 8;
    // Writers count the pad byte of an odd last chunk and some then leave it out.
    if (riffEnd == static_cast<std::uint64_t>(n) + 1 && (n & 1)) riffEnd = n;
    if (riffEnd > n)
        return Fail(error, name, "truncated: RIFF header declares " + std::to_string(riffEnd) + " bytes, file has " +
                                     std::to_string(n));
    const std::size_t end = static_cast<std::size_t>(riffEnd);

    bool haveFmt = false;
    bool haveData = false;
    std::size_t pos = 12;
    while (pos < end) {
        if (end - pos < 8) return Fail(error, name, "truncated chunk header at byte " + std::to_string(pos));
        if (pos + 8 > have) {
            complete = false;
            return false;
        }
        const std::uint8_t* h = b + pos;
        const std::uint32_t size = U32(h + 4);
        const std::size_t body = pos + 8;
        std::string id(reinterpret_cast<const char*>(h), 4);
        // Comparing with the space left avoids computing body + size, which could wrap where
        // size_t is 32 bits.
        if (size > end - body)
            return Fail(error, name, "truncated: chunk '" + id + "' declares " + std::to_string(size) + " bytes, " +
                                         std::to_string(end - body) + " left");
        if (id == "fmt ") {
            if (body + size > have) {
                complete = false;
                return false;
            }
            if (!ParseFmt(b + body, size, name, out.fmt, error)) return false;
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt) return Fail(error, name, "data chunk before fmt chunk");
            out.dataOffset = body;
            out.dataSize = size;
            haveData = true;
            // Stopping here means the samples need not lie within `have`, which lets a deferred
            // load parse just the head. Chunks after the data are not looked at.
            break;
        }
        // Chunks are padded to an even size; a missing final pad byte is tolerated.
        pos = body + size + (size & 1u);
    }
    if (!haveFmt) return Fail(error, name, "no fmt chunk");
    if (!haveData) return Fail(error, name, "no data chunk");
    return true;
}

// The size of `out` decides how much is read, so `data` must hold that many samples.
void ConvertSamples(const std::uint8_t* data, const Format& fmt, std::vector<float>& out) {
    const int bytesPerSample = fmt.bits / 8;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = ReadSample(data + i * bytesPerSample, fmt);
}

} // namespace

void AudioClip::SetDeferredDecode(bool on) { g_deferDecode.store(on, std::memory_order_relaxed); }

bool AudioClip::decoded() const {
    // m_frames is known from the headers, while m_data stays empty until Undefer fills it; a
    // deferred clip with no frames therefore counts as decoded from the start.
    return !m_deferred || m_data.size() == static_cast<std::size_t>(m_frames * m_channels);
}

void AudioClip::Undefer() const {
    // Several threads may ask for the samples at once: one does the reading and the others wait
    // here until m_data is filled.
    std::call_once(m_deferred->once, [this] {
        Deferred& d = *m_deferred;
        // Zeros at full length mean a failed read still leaves m_frames valid frames, so indexing
        // by frame stays in bounds.
        std::vector<float> out(static_cast<std::size_t>(m_frames * m_channels), 0.0f);
        Format fmt;
        fmt.channels = m_channels;
        fmt.bits = d.bits;
        // The tag is not stored, but the depth gives it back, since 32 bits was accepted only for
        // float.
        fmt.tag = d.bits == 32 ? kFormatFloat : kFormatPcm;
        const std::size_t bytes = out.size() * static_cast<std::size_t>(d.bits / 8);
        std::vector<std::uint8_t> raw(bytes);
        std::ifstream in(d.path, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(d.offset));
        if (in && (bytes == 0 || in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(bytes))))
            ConvertSamples(raw.data(), fmt, out);
        else
            Log::Warning(d.path + ": samples could not be read again; the clip plays as silence");
        m_data = std::move(out);
    });
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::span<const std::uint8_t> bytes, std::string_view name,
                                             std::string* error) {
    Layout layout;
    bool complete = true;
    if (!ParseLayout(bytes.data(), bytes.size(), bytes.size(), name, layout, complete, error)) return nullptr;
    const Format& fmt = layout.fmt;
    // Whole frames only: 1001 data bytes at a block align of 4 give 250 frames, and the last byte
    // is ignored.
    const std::size_t frames = layout.dataSize / static_cast<std::size_t>(fmt.blockAlign);
    std::vector<float> out(frames * static_cast<std::size_t>(fmt.channels));
    ConvertSamples(bytes.data() + layout.dataOffset, fmt, out);
    auto clip = Create(std::string(name), fmt.channels, fmt.rate, std::move(out));
    if (error) error->clear();
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::LoadFromFile(const std::string& path, std::string* error) {
    // Opened at the end so that tellg gives the file size.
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
    const auto total = static_cast<std::size_t>(size);
    in.seekg(0);
    if (g_deferDecode.load(std::memory_order_relaxed)) {
        // The headers sit at the front of every file we make; a file laid out otherwise is read whole.
        std::vector<std::uint8_t> head(std::min<std::size_t>(total, kHeadBytes));
        if (!head.empty() && !in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()))) {
            if (error) *error = path + ": read failed";
            return nullptr;
        }
        Layout layout;
        bool complete = true;
        // Passing the full file size lets a chunk that claims more bytes than the file has fail
        // now, although its samples are not read.
        if (ParseLayout(head.data(), head.size(), total, path, layout, complete, error)) {
            const Format& fmt = layout.fmt;
            const std::size_t frames = layout.dataSize / static_cast<std::size_t>(fmt.blockAlign);
            auto clip = std::shared_ptr<AudioClip>(new AudioClip());
            clip->m_name = path;
            clip->m_channels = fmt.channels;
            clip->m_frequency = fmt.rate;
            clip->m_frames = static_cast<std::int64_t>(frames);
            // Its presence makes data() call Undefer; m_data is left empty until then.
            clip->m_deferred = std::make_unique<Deferred>();
            clip->m_deferred->path = path;
            clip->m_deferred->offset = layout.dataOffset;
            clip->m_deferred->bits = fmt.bits;
            if (error) error->clear();
            return clip;
        }
        // With `complete` true the file is malformed and `error` already says why. Otherwise the
        // headers reach past the first 4096 bytes, so the file is read whole from the start below
        // and decoded at once.
        if (complete) return nullptr;
        in.clear();
        in.seekg(0);
    }
    std::vector<std::uint8_t> bytes(total);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        if (error) *error = path + ": read failed";
        return nullptr;
    }
    return Decode(bytes, path, error);
}

} // namespace engine
