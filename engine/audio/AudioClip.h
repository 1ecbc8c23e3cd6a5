#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Decoded sound: interleaved float frames (-1..1) at the clip's own sample rate.
// Immutable once made, so the audio thread can read it while the main thread holds it.
class AudioClip {
public:
    // `data` holds frames × channels interleaved samples; channels is 1 or 2, frequency > 0.
    static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency,
                                             std::vector<float> data);

    // Parses a RIFF/WAVE image: PCM 8/16/24-bit or IEEE float 32, mono or stereo, any rate.
    // Returns null and sets `error` ("<name>: <what is wrong>") on a malformed or truncated image.
    static std::shared_ptr<AudioClip> Decode(std::span<const std::uint8_t> bytes, std::string_view name,
                                             std::string* error);
    // Reads and decodes a file; the error names the path. With deferred decoding on, only the
    // headers are read and checked here; the samples are read at the first data() or Sample().
    static std::shared_ptr<AudioClip> LoadFromFile(const std::string& path, std::string* error);
    // For runs that never mix a sample: files loaded from then on wait to be decoded until
    // their samples are read. A file that became unreadable meanwhile reads as silence (logged).
    static void SetDeferredDecode(bool on);

    const std::string& name() const { return m_name; }
    int channels() const { return m_channels; }
    int frequency() const { return m_frequency; }
    // Frames (one sample per channel each).
    std::int64_t samples() const { return m_frames; }
    // Seconds.
    float length() const { return static_cast<float>(static_cast<double>(m_frames) / m_frequency); }
    // Safe from any thread; a deferred clip decodes here once.
    const float* data() const {
        if (m_deferred) Undefer();
        return m_data.data();
    }
    // Sample of one channel of one frame; channel 1 of a mono clip reads channel 0.
    float Sample(std::int64_t frame, int channel) const {
        return data()[static_cast<std::size_t>(frame * m_channels + (channel < m_channels ? channel : 0))];
    }
    // Whether the samples are in memory (false for a deferred clip not yet read).
    bool decoded() const;

private:
    AudioClip() = default;
    void Undefer() const;

    struct Deferred {
        std::string path;
        std::uint64_t offset = 0; // of the first sample in the file
        int bits = 0;
        std::once_flag once;
    };
    std::string m_name;
    int m_channels = 1;
    int m_frequency = 48000;
    std::int64_t m_frames = 0;
    mutable std::vector<float> m_data;
    mutable std::unique_ptr<Deferred> m_deferred;
};

} // namespace engine
