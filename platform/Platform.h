#pragma once

// The outside kinds the game reaches. The app installs the desktop implementations at start-up;
// tests install fakes. Game code reaches them only through here, never a desktop class.
class IPrefs;
class ICloudStore;
class ILocalization;
class IAudioPlayer;
class INotifications;
class IShareSheet;
class IGameService;
class IAnalytics;
class IWebLinks;
class ICurvedWorld;

struct Platform {
    static inline IPrefs* prefs = nullptr;
    static inline ICloudStore* cloud = nullptr;
    static inline ILocalization* localization = nullptr;
    static inline IAudioPlayer* audio = nullptr;
    static inline INotifications* notifications = nullptr;
    static inline IShareSheet* shareSheet = nullptr;
    static inline IGameService* gameService = nullptr;
    static inline IAnalytics* analytics = nullptr;
    static inline IWebLinks* webLinks = nullptr;
    static inline ICurvedWorld* curvedWorld = nullptr;
};
