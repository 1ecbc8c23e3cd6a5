#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/input/Input.h"
#include "engine/input/InputScript.h"

namespace engine {

// Plays an InputScript into Input: at each BeginFrame it pushes the events due by then (frame
// lines up to the current frame, timed lines up to the current input time), in file order.
// Events whose frame has already passed when the player is attached arrive in its first frame.
class ScriptedInput : public InputSource {
public:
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
    bool finished() const { return m_delivered == m_script.events.size(); }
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
};

} // namespace engine
