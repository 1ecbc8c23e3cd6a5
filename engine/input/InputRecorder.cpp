/*
 * Formats each event passed to Record as a line of text, which WriteLine sends to the open file
 * or, without a usable file, to a string in memory. Open chooses the destination and Attach starts
 * the flow of events; the two are independent. Close detaches first, so no event arrives while the
 * file is being finished.
 */
#include "engine/input/InputRecorder.h"

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/input/InputScript.h"

namespace engine {

InputRecorder::~InputRecorder() {
    // A destructor has no way to return the error, so call Close directly to learn whether the
    // file is complete.
    std::string ignored;
    Close(ignored);
}

bool InputRecorder::Open(const std::string& path, std::string& error) {
    if (m_file.is_open()) m_file.close();
    // Binary mode keeps line ends as a single newline on Windows as well.
    m_file.open(path, std::ios::binary | std::ios::trunc);
    if (!m_file) {
        error = path + ": cannot write the input recording: " + std::strerror(errno);
        return false;
    }
    m_path = path;
    m_writeFailed = false;
    m_file << "# input recording: <frame> <event> ...\n";
    m_file.flush();
    return true;
}

void InputRecorder::Attach() {
    if (m_attached) return;
    Input::SetRecorder(this);
    m_attached = true;
}

void InputRecorder::Detach() {
    if (!m_attached) return;
    Input::SetRecorder(nullptr);
    m_attached = false;
}

bool InputRecorder::Close(std::string& error) {
    Detach();
    if (!m_file.is_open()) return !m_writeFailed;
    m_file.flush();
    bool ok = static_cast<bool>(m_file) && !m_writeFailed;
    m_file.close();
    if (!ok) error = m_path + ": writing the input recording failed";
    return ok;
}

void InputRecorder::WriteLine(const std::string& line) {
    if (!m_file.is_open() || m_writeFailed) {
        m_text += line;
        m_text += '\n';
        return;
    }
    m_file << line << '\n';
    // Flushing before the test makes a full disk show up at this line instead of in some later
    // write.
    m_file.flush();
    if (!m_file) {
        m_writeFailed = true;
        Log::Error(m_path + ": writing the input recording failed; later input is kept in memory");
    }
}

void InputRecorder::Record(std::int64_t frame, const InputEvent& e) {
    if (!m_settingWritten) {
        WriteLine(InputScript::FormatMouseAsTouch(Input::mouseAsTouch()));
        m_settingWritten = true;
    }
    WriteLine(InputScript::FormatEvent(frame, e));
    ++m_count;
}

} // namespace engine
