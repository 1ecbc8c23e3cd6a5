#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/Input.h"
#include "engine/input/InputScript.h"

namespace engine {

// Plays an InputScript into Input: at each BeginFrame it pushes the events due by then (frame
// lines up to the current frame, timed lines up to the current input time), in file order.
// Events whose frame has already passed when the player is attached arrive in its first frame.
//
// A "tap" line is placed when it is due: the installed tap resolver turns its path into a
// screen point (the element's centre, whether or not anything there takes the touch), finger 0
// goes down there and up in the next frame. A path the resolver does not know throws an error
// naming the script line, which ends the run.
//
// A "wait" line holds the lines after it until the installed probe says its element is shown;
// they are then due by frames and seconds counted from that frame. Without a probe a wait
// throws like an unknown tap path.
class ScriptedInput : public InputSource {
public:
    // The point to tap for a path; empty with `why` set when there is no such element.
    using TapResolver = std::function<std::optional<Vector2>(std::string_view path, std::string& why)>;
    static void SetTapResolver(TapResolver resolver);
    static bool HasTapResolver();
    // Whether the element at a path is shown now (false when there is none).
    using VisibleProbe = std::function<bool(std::string_view path)>;
    static void SetVisibleProbe(VisibleProbe probe);

    explicit ScriptedInput(InputScript script);
    ~ScriptedInput() override;
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;

    // Registers with Input (and unregisters on destruction); applies the script's
    // mouse-as-touch setting when it has one.
    void Attach();
    void Detach();

    void Pump(std::int64_t frame, double time) override;
    // Every event has been delivered.
    bool finished() const { return m_delivered == m_script.events.size() && m_tapUps.empty(); }
    // The frame of the last frame-numbered event as written (-1 when there is none).
    std::int64_t lastFrame() const;
    const InputScript& script() const { return m_script; }
    // The script line of the wait that holds the rest of the script now, 0 when none does.
    int waitingAtLine() const;

private:
    // The lines between two waits, due from the frame and time the wait before them ended.
    struct Segment {
        std::vector<std::size_t> byFrame; // indices of frame lines, by frame then file order
        std::vector<std::size_t> byTime;  // indices of timed lines, by time then file order
        std::size_t nextFrame = 0, nextTime = 0;
        bool started = false;
        std::int64_t frame0 = 0;
        double time0 = 0;
    };
    void Collect(Segment& s, std::int64_t frame, double time);
    bool EndWait(std::int64_t frame, double time);

    InputScript m_script;
    std::vector<Segment> m_segments;
    std::size_t m_delivered = 0;
    std::optional<std::size_t> m_waiting; // the wait line that holds the next segment
    std::vector<std::size_t> m_due;
    bool m_attached = false;
    std::vector<InputEvent> m_tapUps; // releases of the taps placed last frame
};

} // namespace engine
