#pragma once
// Measures how well the desktop game's picture keeps to its sound. It starts a private sound
// server (PulseAudio with a null sink) and a private X server, records the sink's monitor with
// the server's own timing, plays level 1 in the windowed game with --trace, finds every kick of
// the level music in the recording and compares it with the wall time the trace gives for the
// picture's beat.
#include <fcntl.h>
#include <poll.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "XServer.h"

namespace audiosync {

constexpr int kRate = 48000;
constexpr double kHitchEvery = 5.0;
constexpr double kKickLikeness = 0.6; // normalised correlation with the kick that counts as one

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
                   const std::string& err, int* pipeRead = nullptr) {
    std::vector<char*> argv;
    std::vector<std::string> a = args;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    for (char** p = environ; *p; ++p) e.emplace_back(*p);
    std::vector<char*> envp;
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int fds[2] = {-1, -1};
    if (pipeRead && pipe(fds) == 0) {
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        posix_spawn_file_actions_addclose(&fa, fds[1]);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (fds[1] >= 0) close(fds[1]);
    if (pipeRead) *pipeRead = fds[0];
    return rc == 0 ? pid : 0;
}

// PulseAudio with one null sink, on a socket of its own in `dir`; its settings and runtime
// files stay in `dir` too.
class SoundServer {
public:
    explicit SoundServer(const std::string& dir) : m_socket(dir + "/pulse.sock") {
        std::filesystem::create_directories(dir + "/run");
        m_env = {"HOME=" + dir, "PULSE_RUNTIME_PATH=" + dir + "/run", "XDG_CONFIG_HOME=" + dir};
        m_pid = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--log-target=stderr",
                       "-L", "module-null-sink sink_name=vorlen_sync rate=48000",
                       "-L", "module-native-protocol-unix socket=" + m_socket + " auth-anonymous=1"},
                      m_env, "/dev/null", dir + "/pulse.log");
        for (int i = 0; i < 100 && m_pid && !std::filesystem::exists(m_socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!std::filesystem::exists(m_socket)) Stop();
    }
    ~SoundServer() { Stop(); }
    explicit operator bool() const { return m_pid != 0; }
    std::string server() const { return "unix:" + m_socket; }
    const std::vector<std::string>& env() const { return m_env; }

private:
    void Stop() {
        if (!m_pid) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }
    std::string m_socket;
    std::vector<std::string> m_env;
    pid_t m_pid = 0;
};

// Records the null sink's monitor (mono float). Each read notes when, by the server's timing,
// the last frame read was played, so that a frame's index maps to steady-clock time.
class Recorder {
public:
    explicit Recorder(const std::string& server) {
        m_loop = pa_threaded_mainloop_new();
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "vorlen-audiosync");
        pa_context_set_state_callback(m_context, &Recorder::ContextState, this);
        pa_threaded_mainloop_lock(m_loop);
        pa_threaded_mainloop_start(m_loop);
        if (pa_context_connect(m_context, server.c_str(), PA_CONTEXT_NOFLAGS, nullptr) < 0) {
            m_error = "connect: " + std::string(pa_strerror(pa_context_errno(m_context)));
            pa_threaded_mainloop_unlock(m_loop);
            return;
        }
        while (pa_context_get_state(m_context) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
            pa_threaded_mainloop_wait(m_loop);
        if (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
            m_error = "context failed";
            pa_threaded_mainloop_unlock(m_loop);
            return;
        }
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
        m_stream = pa_stream_new(m_context, "monitor", &spec, nullptr);
        pa_stream_set_read_callback(m_stream, &Recorder::OnRead, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(kRate / 200 * sizeof(float)); // 5 ms
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                          PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(m_stream, "vorlen_sync.monitor", &attr, flags) < 0)
            m_error = "record: " + std::string(pa_strerror(pa_context_errno(m_context)));
        pa_threaded_mainloop_unlock(m_loop);
    }
    ~Recorder() {
        if (!m_loop) return;
        pa_threaded_mainloop_stop(m_loop);
        if (m_stream) pa_stream_unref(m_stream);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_free(m_loop);
    }
    const std::string& error() const { return m_error; }
    // Stops taking frames; the recording and its timing stay.
    void Finish() {
        pa_threaded_mainloop_lock(m_loop);
        m_done = true;
        pa_threaded_mainloop_unlock(m_loop);
    }
    const std::vector<float>& samples() const { return m_samples; }
    struct Read {
        std::size_t frames;  // frames recorded after it
        double frameZero;    // steady-clock seconds at which frame 0 was played, by its timing
    };
    const std::vector<Read>& reads() const { return m_reads; }
    // Steady-clock seconds at which `frame` was played: the median of what the reads within a
    // second around it say. Local, because the sink's clock and the steady clock part slowly.
    double WallOf(double frame) const {
        std::vector<double> z;
        for (const Read& r : m_reads)
            if (std::fabs(static_cast<double>(r.frames) - frame) <= kRate) z.push_back(r.frameZero);
        if (z.empty()) return 0;
        std::nth_element(z.begin(), z.begin() + z.size() / 2, z.end());
        return z[z.size() / 2] + frame / kRate;
    }
    // The frame played at steady-clock time `wall`.
    double FrameAt(double wall) const {
        double f = 0;
        for (int i = 0; i < 3; ++i) f += (wall - WallOf(f)) * kRate;
        return f;
    }

private:
    static void ContextState(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Recorder*>(self)->m_loop, 0);
    }
    static void OnRead(pa_stream* s, size_t, void* user) {
        auto* self = static_cast<Recorder*>(user);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0 && pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
            if (!self->m_done) {
                const std::size_t n = bytes / sizeof(float);
                if (data) {
                    const auto* f = static_cast<const float*>(data);
                    self->m_samples.insert(self->m_samples.end(), f, f + n);
                } else {
                    self->m_samples.resize(self->m_samples.size() + n, 0.0f); // a hole
                }
            }
            pa_stream_drop(s);
        }
        if (self->m_done) return;
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(s, &latency, &negative) != 0) return;
        // The frame after the last one read is played `latency` from now (before now when
        // the server reports a positive latency).
        const double lag = (negative ? -1.0 : 1.0) * static_cast<double>(latency) * 1e-6;
        const std::size_t n = self->m_samples.size();
        self->m_reads.push_back({n, Now() - lag - static_cast<double>(n) / kRate});
    }

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    std::string m_error;
    bool m_done = false;
    std::vector<float> m_samples;
    std::vector<Read> m_reads;
};

// The start of the level music's kick, as the music synthesiser makes it.
inline std::vector<float> KickTemplate() {
    std::vector<float> k;
    double phase = 0;
    for (int i = 0; i < kRate * 60 / 1000; ++i) {
        const double t = static_cast<double>(i) / kRate;
        phase += 2 * M_PI * (45 + 110 * std::exp(-t * 30)) / kRate;
        k.push_back(static_cast<float>(std::exp(-t * 9) * std::sin(phase)));
    }
    return k;
}

// Normalised correlation of the template with the recording at `at`.
inline double Correlation(const std::vector<float>& rec, const std::vector<float>& tpl, long at) {
    if (at < 0 || at + static_cast<long>(tpl.size()) > static_cast<long>(rec.size())) return 0;
    double xy = 0, xx = 0, yy = 0;
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        const double x = rec[static_cast<std::size_t>(at) + i], y = tpl[i];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}

struct Run {
    std::string name;
    std::vector<std::string> flags;
};

struct Result {
    std::string name;
    std::string error;      // empty when the run was measured
    int beats = 0;          // beats the trace reported
    int kicks = 0;          // kicks found near them
    double meanMs = 0;      // picture minus sound, averaged
    double maxMs = 0;       // largest absolute difference
    double driftMs = 0;     // mean of the last part less the mean of the first
    double menuRms = 0;     // loudness while the main menu was up
    double menuMatch = 0;   // best correlation of that stretch with the menu song
    bool heardDevice = false;
};

struct Line {
    double arrived;
    nlohmann::json json;
};

// Best correlation of a stretch of the recording with any place in the song, both brought down
// to 4 kHz.
inline double SongMatch(const std::vector<float>& rec, std::size_t from, std::size_t frames, const std::string& wavPath) {
    std::ifstream in(wavPath, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 44) return 0;
    // 16-bit stereo PCM after a 44-byte header, as the synthesiser writes it.
    const std::size_t n = (bytes.size() - 44) / 4;
    constexpr int k = 12;
    std::vector<float> song, part;
    for (std::size_t i = 0; i + k <= n; i += k) {
        double s = 0;
        for (int j = 0; j < k; ++j) {
            const auto* p = reinterpret_cast<const std::int16_t*>(bytes.data() + 44 + 4 * (i + j));
            s += (p[0] + p[1]) / 65536.0;
        }
        song.push_back(static_cast<float>(s / k));
    }
    for (std::size_t i = from; i + k <= from + frames && i + k <= rec.size(); i += k) {
        double s = 0;
        for (int j = 0; j < k; ++j) s += rec[i + j];
        part.push_back(static_cast<float>(s / k));
    }
    double best = 0;
    for (long at = 0; at + static_cast<long>(part.size()) <= static_cast<long>(song.size()); ++at)
        best = std::max(best, Correlation(song, part, at));
    return best;
}

// Plays level 1 in the window with `run.flags` and measures it. `dir` is a fresh folder.
inline Result Measure(const Run& run, const std::string& vorlen, const std::string& songWav, const std::string& dir) {
    Result r;
    r.name = run.name;
    std::filesystem::create_directories(dir);
    SoundServer sound(dir);
    if (!sound) {
        r.error = "the sound server did not start (see " + dir + "/pulse.log)";
        return r;
    }
    XServer x(140, 190);
    if (!x) {
        r.error = "no X server";
        return r;
    }
    Recorder rec(sound.server());
    if (!rec.error().empty()) {
        r.error = "recorder: " + rec.error();
        return r;
    }
    std::vector<std::string> env = sound.env();
    env.push_back("PULSE_SERVER=" + sound.server());
    env.push_back("DISPLAY=" + x.display());
    env.push_back("SDL_AUDIODRIVER=pulseaudio");
    std::vector<std::string> args = {vorlen, "--autoplay", "--level", "1", "--trace", "--data-dir", dir + "/data"};
    args.insert(args.end(), run.flags.begin(), run.flags.end());
    // Runs the game with `a` and reads its trace lines as they come; false when it failed.
    auto play = [&](const std::vector<std::string>& a, const std::string& log, std::vector<Line>& lines) {
        int out = -1;
        const pid_t game = Spawn(a, env, "", log, &out);
        if (!game) return false;
        std::string pending;
        char buf[4096];
        for (;;) {
            const ssize_t got = read(out, buf, sizeof buf);
            if (got <= 0) break;
            const double t = Now();
            pending.append(buf, static_cast<std::size_t>(got));
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
                auto j = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
                if (!j.is_discarded()) lines.push_back({t, std::move(j)});
                pending.erase(0, nl + 1);
            }
        }
        close(out);
        int status = 0;
        waitpid(game, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    std::vector<Line> lines;
    const bool played = play(args, dir + "/game.log", lines);
    {
        std::ofstream o(dir + "/trace.jsonl");
        for (const Line& l : lines) o << std::fixed << l.arrived << " " << l.json.dump() << "\n";
    }
    if (!played) {
        rec.Finish();
        r.error = "the game failed (see " + dir + "/game.log)";
        return r;
    }
    // Then the main menu alone for 360 frames (the first start's intro is over by now).
    std::vector<Line> menuLines;
    const double menuStart = Now();
    const bool menuPlayed = play({vorlen, "--frames", "360", "--trace", "--data-dir", dir + "/data"}, dir + "/menu.log", menuLines);
    const double menuEnd = Now();
    rec.Finish();
    if (!menuPlayed) {
        r.error = "the main-menu run failed (see " + dir + "/menu.log)";
        return r;
    }
    {
        std::ifstream log(dir + "/game.log");
        for (std::string l; std::getline(log, l);)
            if (l.find("audio: output on sdl") != std::string::npos) r.heardDevice = true;
    }

    const std::vector<float>& samples = rec.samples();
    auto frameAt = [&](double wall) { return static_cast<long>(std::llround(rec.FrameAt(wall))); };

    // The main menu's song from a second after the game switched to it (past its cross-fade
    // and the sound's way out), however long a busy machine took to get there.
    double songFrom = 0;
    for (const Line& l : menuLines)
        if (l.json.value("event", "") == "menuSong") {
            songFrom = l.arrived + 1.0;
            break;
        }
    if (songFrom > menuStart && menuEnd - 0.3 > songFrom + 1.5) {
        const long a = std::max(0L, frameAt(songFrom)), b = std::min(frameAt(menuEnd - 0.3), static_cast<long>(samples.size()));
        double sum = 0;
        for (long i = a; i < b; ++i) sum += static_cast<double>(samples[static_cast<std::size_t>(i)]) * samples[static_cast<std::size_t>(i)];
        if (b > a) r.menuRms = std::sqrt(sum / static_cast<double>(b - a));
        if (b > a) r.menuMatch = SongMatch(samples, static_cast<std::size_t>(a), static_cast<std::size_t>(b - a), songWav);
    }

    const std::vector<float> tpl = KickTemplate();
    std::vector<std::pair<double, double>> offsets; // beat wall time, picture minus sound
    std::vector<double> likeness;
    std::vector<int> beatOf;
    for (const Line& l : lines) {
        if (l.json.value("event", "") != "beatWall") continue;
        ++r.beats;
        const double wall = l.json.value("wall", 0.0);
        const long centre = frameAt(wall);
        long best = -1;
        double bestC = 0;
        for (long at = centre - kRate / 10; at <= centre + kRate / 10; ++at) {
            const double c = Correlation(samples, tpl, at);
            if (c > bestC) {
                bestC = c;
                best = at;
            }
        }
        // Beats without a kick (quiet sections) find nothing this alike.
        if (best < 0 || bestC < kKickLikeness) continue;
        // Between frames: the peak of a parabola through the best and its neighbours.
        const double c0 = Correlation(samples, tpl, best - 1), c2 = Correlation(samples, tpl, best + 1);
        const double den = c0 - 2 * bestC + c2;
        const double frac = den < 0 ? 0.5 * (c0 - c2) / den : 0.0;
        const double onset = rec.WallOf(static_cast<double>(best) + frac);
        ++r.kicks;
        offsets.emplace_back(wall, (wall - onset) * 1000.0);
        likeness.push_back(bestC);
        beatOf.push_back(l.json.value("beat", 0));
    }
    {
        // For a look when a run fails: every beat's difference and the recorder's timing.
        std::ofstream o(dir + "/offsets.txt");
        for (std::size_t i = 0; i < offsets.size(); ++i)
            o << beatOf[i] << " " << std::fixed << offsets[i].first << " " << offsets[i].second << " " << likeness[i] << "\n";
        std::ofstream t(dir + "/timing.txt");
        for (const auto& read : rec.reads()) t << read.frames << " " << std::fixed << read.frameZero << "\n";
        std::ofstream raw(dir + "/recording.f32", std::ios::binary);
        raw.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
    }
    if (offsets.size() < 8) {
        r.error = "only " + std::to_string(offsets.size()) + " kicks found for " + std::to_string(r.beats) + " beats";
        return r;
    }
    double sum = 0;
    for (const auto& [w, o] : offsets) {
        sum += o;
        r.maxMs = std::max(r.maxMs, std::fabs(o));
    }
    r.meanMs = sum / static_cast<double>(offsets.size());
    // First and last minute; a shorter level compares its first and last thirds.
    const double t0 = offsets.front().first, t1 = offsets.back().first;
    const double part = std::min(60.0, (t1 - t0) / 3);
    double a = 0, b = 0;
    int na = 0, nb = 0;
    for (const auto& [w, o] : offsets) {
        if (w <= t0 + part) a += o, ++na;
        if (w >= t1 - part) b += o, ++nb;
    }
    r.driftMs = nb && na ? b / nb - a / na : 0;
    return r;
}

inline std::vector<Run> Runs() {
    return {{"plain", {}},
            {"hitches", {"--hitch-every", std::to_string(kHitchEvery)}},
            {"30 fps", {"--fps", "30"}}};
}

struct Goals {
    double meanMs = 2, maxMs = 5, driftMs = 1;
};

// The table; returns whether every run kept to the goals (the offset setting is 0).
inline bool Report(const std::vector<Result>& results, const Goals& g = {}) {
    bool ok = true;
    std::printf("%-8s %6s %6s %9s %9s %9s %8s %6s\n", "run", "beats", "kicks", "mean ms", "max ms", "drift ms", "menu", "song");
    for (const Result& r : results) {
        if (!r.error.empty()) {
            std::printf("%-8s failed: %s\n", r.name.c_str(), r.error.c_str());
            ok = false;
            continue;
        }
        std::printf("%-8s %6d %6d %9.2f %9.2f %9.2f %8.4f %6.2f\n", r.name.c_str(), r.beats, r.kicks, r.meanMs, r.maxMs,
                    r.driftMs, r.menuRms, r.menuMatch);
        std::printf("  %s: mean %.2f ms (goal within %.0f), max %.2f ms (goal %.0f), drift %.2f ms (goal under %.0f)\n",
                    r.name.c_str(), r.meanMs, g.meanMs, r.maxMs, g.maxMs, r.driftMs, g.driftMs);
        const bool heard = r.heardDevice && r.menuRms > 1e-3 && r.menuMatch > 0.7;
        if (!heard) std::printf("  %s: the menu song was not heard on the device\n", r.name.c_str());
        ok = ok && heard && std::fabs(r.meanMs) <= g.meanMs && r.maxMs <= g.maxMs && std::fabs(r.driftMs) < g.driftMs &&
             r.kicks * 2 >= r.beats; // the songs have quiet sections without a kick
    }
    std::fflush(stdout);
    return ok;
}

} // namespace audiosync
