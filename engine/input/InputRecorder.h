#pragma once
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/input/Input.h"

namespace engine {

// Writes every raw event Input delivers, with its frame, in the InputScript format, so that
// playing the recording back (with the same mouse-as-touch setting) gives the same input on
// every frame. The mouse-as-touch setting in force at the first event is written too, so the
// player restores it; a change of that setting later in the run is not replayed. Lines are
// flushed as they come, so a run that stops early keeps its input.
class InputRecorder : public InputSink {
public:
    InputRecorder() = default;
    ~InputRecorder() override;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Starts writing to `path` (created or truncated). On failure `error` names the file.
    bool Open(const std::string& path, std::string& error);
    // Registers with Input as its recorder (and unregisters on destruction or Close).
    void Attach();
    void Detach();
    // Stops recording and closes the file; false (with `error`) if writing failed.
    bool Close(std::string& error);

    void Record(std::int64_t frame, const InputEvent& e) override;
    // Everything recorded while no file was open (a file keeps its lines on disk only).
    const std::string& text() const { return m_text; }
    std::size_t eventCount() const { return m_count; }

private:
    void WriteLine(const std::string& line);
    std::ofstream m_file;
    std::string m_path;
    std::string m_text;
    std::size_t m_count = 0;
    bool m_attached = false;
    bool m_writeFailed = false;
    bool m_settingWritten = false;
};

} // namespace engine
