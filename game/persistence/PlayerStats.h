#pragma once
#include <string>

#include "engine/scene/Component.h"

// The persisted player-wide settings and counters. Reading a property returns the field;
// setting one stores it and writes it to the key-value store at once, with its write mode.
class PlayerStats : public engine::Behaviour {
public:
    static constexpr const char* qualitySettingKey = "playerSettings_qualitySetting";
    static constexpr const char* frameRateTargetKey = "playerSettings_frameRateTarget";
    static constexpr const char* lastLevelPlayedKey = "playerSettings_lastLevelPlayed";
    static constexpr const char* soundMutedKey = "playerSettings_soundMuted";
    static constexpr const char* musicMutedKey = "playerSettings_musicMuted";
    static constexpr const char* sessionsKey = "playerSettings_sessions";
    static constexpr const char* hasSeenIntroKey = "playerSettings_hasSeenIntro";
    static constexpr const char* autoSignInToGPGSKey = "playerSettings_autoSignInToGPGS";
    static constexpr const char* audioOffsetKey = "playerSettings_audioOffset";
    static constexpr int audioOffsetLimit = 250; // milliseconds either way
    static constexpr const char* reducedMotionKey = "playerSettings_reducedMotion";
    static constexpr const char* colorVisionKey = "playerSettings_colorVision";
    static constexpr const char* textSizeKey = "playerSettings_textSize";

    int qualitySetting() const { return m_qualitySetting; }
    void qualitySetting(int value);
    int frameRateTarget() const { return m_frameRateTarget; }
    void frameRateTarget(int value);
    int lastLevelPlayed() const { return m_lastLevelPlayed; }
    void lastLevelPlayed(int value);
    // Also hands the state to GameManager.SetSoundMuteState.
    bool soundMuted() const { return m_soundMuted; }
    void soundMuted(bool value);
    // Also hands the state to GameManager.SetMusicMuteState.
    bool musicMuted() const { return m_musicMuted; }
    void musicMuted(bool value);
    // Sessions over all of the player's devices; each device counts its own share.
    int sessions() const { return m_sessions; }
    // Counts one more session on this device and takes the new total.
    void AddSession();
    // Takes the stored total again (another device may have counted).
    void ReloadSessions();
    bool hasSeenIntro() const { return m_hasSeenIntro; }
    void hasSeenIntro(bool value);
    bool autoSignInToGPGS() const { return m_autoSignInToGPGS; }
    void autoSignInToGPGS(bool value);
    // Milliseconds by which the sound reaches the player late (negative: early); kept on this
    // device only, clamped to ±audioOffsetLimit.
    int audioOffset() const { return m_audioOffset; }
    void audioOffset(int value);
    // Reduced flashing and motion (see Accessibility); kept on this device only.
    bool reducedMotion() const { return m_reducedMotion; }
    void reducedMotion(bool value);
    // The colour-vision palette, an Accessibility::ColorVision value; kept on this device only,
    // anything unknown read as off.
    int colorVision() const { return m_colorVision; }
    void colorVision(int value);
    // The text size, an Accessibility::TextSize value; kept on this device only, anything
    // unknown read as the normal size.
    int textSize() const { return m_textSize; }
    void textSize(int value);


private:
    int m_qualitySetting = 0;
    int m_frameRateTarget = 0;
    int m_lastLevelPlayed = 0;
    bool m_soundMuted = false;
    bool m_musicMuted = false;
    int m_sessions = 0;
    bool m_hasSeenIntro = false;
    bool m_autoSignInToGPGS = false;
    int m_audioOffset = 0;
    bool m_reducedMotion = false;
    int m_colorVision = 0;
    int m_textSize = 0;
};
