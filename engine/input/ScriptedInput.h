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
class ScriptedInput : public InputSource {
public:
    // The point to tap for a path; empty with `why` set when there is no such element.
    using TapResolver = std::function<std::optional<Vector2>(std::string_view path, std::string& why)>;
    static void SetTapResolver(TapResolver resolver);
    static bool HasTapResolver();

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
    // The frame of the last frame-numbered event (-1 when there is none).
    std::int64_t lastFrame() const;
    const InputScript& script() const { return m_script; }

private:
    InputScript m_script;
    std::vector<std::size_t> m_byFrame;  // indices of frame lines, by frame then file order
    std::vector<std::size_t> m_byTime;   // indices of timed lines, by time then file order
    std::size_t m_nextFrame = 0, m_nextTime = 0, m_delivered = 0;
    std::vector<std::size_t> m_due;
    bool m_attached = false;
    std::vector<InputEvent> m_tapUps; // releases of the taps placed last frame
};

} // namespace engine
