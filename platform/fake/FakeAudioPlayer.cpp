/*
 * Logs each playback command as a Call in one ordered list, which tests then query through Played
 * and CountOf.
 */
#include "platform/fake/FakeAudioPlayer.h"

void FakeAudioPlayer::PlaySound(const std::string& name) { calls.push_back({Kind::play, name, nullptr, false, 0}); }

// The pointer is stored without being read. A null one is recorded as not positioned, like a call
// to the other overload.
void FakeAudioPlayer::PlaySound(const std::string& name, const engine::Transform* at) {
    calls.push_back({Kind::play, name, at, at != nullptr, 0});
}

void FakeAudioPlayer::StopAllOfSound(const std::string& name) { calls.push_back({Kind::stopAll, name, nullptr, false, 0}); }

void FakeAudioPlayer::StopPlaylist() { calls.push_back({Kind::stopPlaylist, {}, nullptr, false, 0}); }

void FakeAudioPlayer::SetMasterVolume(float volume) {
    masterVolume = volume;
    calls.push_back({Kind::setMasterVolume, {}, nullptr, false, volume});
}

std::vector<std::string> FakeAudioPlayer::Played() const {
    std::vector<std::string> out;
    for (const Call& c : calls)
        if (c.kind == Kind::play) out.push_back(c.name);
    return out;
}

// An empty name matches any name: after playing "a" and "b", CountOf(Kind::play) is 2 and with "a"
// it is 1.
int FakeAudioPlayer::CountOf(Kind kind, const std::string& name) const {
    int n = 0;
    for (const Call& c : calls) n += (c.kind == kind && (name.empty() || c.name == name)) ? 1 : 0;
    return n;
}
