/*
 * Builds a picture of one level's results, of all results together or of an invitation, and passes
 * it to the platform's share sheet. Each public share operation picks a layout, fills its labels
 * and calls Share, which loads the sprites, renders through the capture camera and unloads the
 * sprites again. The sheet is not shown at once: RenderAndShare sets m_pending and a short wait,
 * and Update shows the sheet when that has run out. The sheet's answer comes back to
 * FinishedSharing, which records it and may put up a timed notice. While m_pending is set, further
 * shares are refused.
 */
#include "game/run/ShareImage.h"

#include <cctype>
#include <exception>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/Trace.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/render/RenderTexture.h"
#include "engine/resources/Resources.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "game/ui/Popup_LevelStats.h"
#include "game/ui/ScreenText.h"
#include "platform/Analytics.h"
#include "platform/Platform.h"

using ScreenText::Term;

namespace {

// LoadAssets and UnloadAssets both use these paths, so a sprite is released under the same path it
// was loaded from.
constexpr const char* kLogoPath = "UI/Logo/Logo_combined";
constexpr const char* kAppstorePath = "UI/Other/Badge_AppStore";
constexpr const char* kGoogleplayPath = "UI/Other/Badge_GooglePlay";
constexpr const char* kIconPath = "UI/Other/Icon_low_android";
// Bottom colour for pictures that belong to no single level: the combined statistics, and an
// invitation when there are no levels.
const engine::Color kCombinedBottom{0.22f, 0.08f, 0.12f, 1};

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because tolower is undefined for negative char values,
    // which bytes outside ASCII can be.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Passing a null sprite empties the images, which is how UnloadAssets uses it. Unset entries in
// the list are skipped.
void SetSprite(const std::vector<engine::Ref<engine::Image>>& images, const std::shared_ptr<engine::Sprite>& sprite) {
    for (const auto& i : images)
        if (i) i->sprite = sprite;
}

} // namespace

// The share picture reads the statistics exactly as the statistics popup shows them.
std::string ShareImage::TimeText(long long t) { return Popup_LevelStats::TimeText(t); }

std::string ShareImage::StatsLines(long long seconds, long long retries, long long checkpoints, long long shields) {
    return Popup_LevelStats::StatsBlock(seconds, retries, checkpoints, shields);
}

long long ShareImage::Percent(double fraction) { return ScreenText::Percent(fraction); }

// The upper-case id is the last part of the background's resource path: "ab1" loads
// "UI/BackgroundIcons/AB1". The share's subject uses the lower-case form instead.
std::string ShareImage::BackgroundName(const GameManager::Level& level) {
    std::string id = level.levelId;
    for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

void ShareImage::Awake() {
    Instance = this;
    // The canvas stays disabled except while RenderAndShare draws it, so the share layout does not
    // show during play.
    if (shareCanvas) shareCanvas->SetEnabled(false);
    if (noticeRoot) noticeRoot->SetActive(false);
}

void ShareImage::OnDestroy() {
    UnloadAssets();
    m_image.reset();
}

// The three layouts share one canvas. Each caller passes exactly one true, which also hides the
// layout left over from the share before.
void ShareImage::SetRoots(bool stats, bool levelComplete, bool invite) {
    if (shareStatsRoot) shareStatsRoot->SetActive(stats);
    if (shareLevelCompleteRoot) shareLevelCompleteRoot->SetActive(levelComplete);
    if (inviteRoot) inviteRoot->SetActive(invite);
}

// Labels and roots are filled before Share checks for a share in progress. That does not alter a
// waiting picture, because its pixels were already handed to the sheet.
void ShareImage::ShareLevelComplete(const GameManager::Level& level) {
    GameManager* gm = GameManager::Instance;
    // Without a GameManager the totals read 0, and the share still goes ahead.
    const int dPer = gm ? gm->diamondsPerLevel : 0, cPer = gm ? gm->crownsPerLevel : 0;
    SetRoots(false, true, false);
    // The term is used twice: with colour markup around the name for the label, and with the plain
    // name for the caption, where markup would appear as text.
    const std::string w = Term("SHARE_WIN");
    ScreenText::Set(bragNameLabel.get(), ScreenText::Replace(w, "<NAME>", "<color=yellow>" + level.name));
    ScreenText::Set(percentageLabel.get(), std::to_string(Percent(level.percentageCompleted)) + "%");
    ScreenText::Set(diamondsLabel.get(), "<sprite name=diamond> " + std::to_string(level.diamondsCollected) + " / " +
                                             std::to_string(dPer));
    ScreenText::Set(crownsLabel.get(),
                    "<sprite name=crown> " + std::to_string(level.crownsCollected) + " / " + std::to_string(cPer));
    ScreenText::Set(levelCompleteStatsLabel.get(),
                    StatsLines(level.timeSpentInSeconds, level.totalRetries, level.checkpointsUsed, level.shieldsUsed));
    Share("ShareLevelComplete", Lower(level.levelId), BackgroundName(level), level.levelColor, level.perfectRunCompleted,
          ScreenText::Replace(w, "<NAME>", level.name) + " #vorlen");
}

void ShareImage::ShareLevelStats(const GameManager::Level& level) {
    GameManager* gm = GameManager::Instance;
    const int dPer = gm ? gm->diamondsPerLevel : 0, cPer = gm ? gm->crownsPerLevel : 0;
    // The statistics layout also serves ShareCombinedStats, which turns the count of perfect runs
    // on; a single level has to turn it off again.
    if (perfectRunAmountRoot) perfectRunAmountRoot->SetActive(false);
    SetRoots(true, false, false);
    ScreenText::Set(nameAndPercentageLabel.get(), "<color=yellow><size=-90>" + level.name + "<color=white></size>\n" +
                                                      std::to_string(Percent(level.percentageCompleted)) + "%");
    ScreenText::Set(collectablesLabel.get(), "<sprite name=diamond> " + std::to_string(level.diamondsCollected) + " / " +
                                                 std::to_string(dPer) + "     <sprite name=crown> " +
                                                 std::to_string(level.crownsCollected) + " /" + std::to_string(cPer));
    ScreenText::Set(statsLabel.get(),
                    StatsLines(level.timeSpentInSeconds, level.totalRetries, level.checkpointsUsed, level.shieldsUsed));
    Share("ShareLevelStats", Lower(level.levelId), BackgroundName(level), level.levelColor, level.perfectRunCompleted,
          Term("SHARE_STATS"));
}

// Adds up the available levels and shows the sums in the same layout as a single level's
// statistics. Without a GameManager every sum stays 0 and the picture is still shared.
void ShareImage::ShareCombinedStats() {
    GameManager* gm = GameManager::Instance;
    const long long dPer = gm ? gm->diamondsPerLevel : 0, cPer = gm ? gm->crownsPerLevel : 0;
    if (perfectRunAmountRoot) perfectRunAmountRoot->SetActive(true);
    SetRoots(true, false, false);
    long long n = 0, retries = 0, diamonds = 0, crowns = 0, seconds = 0, shields = 0, checkpoints = 0, perfect = 0;
    double percent = 0;
    if (gm)
        for (const GameManager::Level& l : gm->GetLevels()) {
            // Skipped before n is raised, so an unavailable level adds nothing to the sums, the
            // possible totals or the mean. With 3 available levels of 10 diamonds each, the label
            // ends in "/ 30".
            if (l.notYetAvailable) continue;
            ++n;
            retries += l.totalRetries;
            diamonds += l.diamondsCollected;
            crowns += l.crownsCollected;
            seconds += l.timeSpentInSeconds;
            shields += l.shieldsUsed;
            checkpoints += l.checkpointsUsed;
            // Fractions are summed and turned into a percentage only once, after dividing by n:
            // 0.5 and 1.0 over two levels give 0.75. Rounding each level first could shift the
            // mean.
            percent += l.percentageCompleted;
            perfect += l.perfectRunCompleted ? 1 : 0;
        }
    // No available level reads 0 % rather than dividing by zero.
    const long long mean = n > 0 ? Percent(percent / static_cast<double>(n)) : 0;
    ScreenText::Set(nameAndPercentageLabel.get(),
                    "<color=black><size=-90>Vorlen<color=white></size>\n" + std::to_string(mean) + " %");
    ScreenText::Set(collectablesLabel.get(), "<sprite name=diamond> " + std::to_string(diamonds) + " / " +
                                                 std::to_string(dPer * n) + "     <sprite name=crown> " +
                                                 std::to_string(crowns) + " /" + std::to_string(cPer * n));
    ScreenText::Set(perfectRunsLabel.get(), std::to_string(perfect) + " / " + std::to_string(n));
    ScreenText::Set(statsLabel.get(), StatsLines(seconds, retries, checkpoints, shields));
    // The perfect flag is passed as true whatever the count is, so the perfect-run icons are shown
    // on every combined picture.
    Share("ShareCombinedStats", "all", "Combined", kCombinedBottom, true, Term("SHARE_STATS") + " #vorlen");
}

void ShareImage::InviteFriend() {
    GameManager* gm = GameManager::Instance;
    SetRoots(false, false, true);
    // An empty list has to be caught here, since there would be no valid index to pick below. The
    // invitation then uses the combined background and colour.
    if (!gm || gm->GetLevels().empty()) {
        Share("InviteFriend", "invite", "Combined", kCombinedBottom, false, Term("SHARE_DOWNLOAD") + " #vorlen");
        return;
    }
    const auto& levels = gm->GetLevels();
    // The index relies on Range leaving out its upper bound: with 5 levels, 4 is the last valid
    // pick.
    const int pick = engine::Random::Range(0, static_cast<int>(levels.size()));
    const GameManager::Level& l = levels[static_cast<std::size_t>(pick)];
    Share("InviteFriend", "invite", BackgroundName(l), l.levelColor, false, Term("SHARE_DOWNLOAD") + " #vorlen");
}

// Common path of all four share operations. Sprites are loaded, the picture is rendered and handed
// over, and the sprites are released whether that worked or not. Success here means only that the
// picture waits for Update to show it.
void ShareImage::Share(const char* operation, const std::string& subject, const std::string& background,
                       engine::Color bottom, bool perfect, const std::string& caption) {
    if (m_pending) {
        engine::Log::Info(std::string("ShareImage: ") + operation + " waits for the share in progress; not shared");
        return;
    }
    // Set only after the check above, so a refused request does not overwrite the operation and
    // caption that FinishedSharing reports for the waiting share.
    m_operation = operation;
    m_caption = caption;
    bool ok = false;
    try {
        LoadAssets(background, bottom, perfect);
        // RenderAndShare reads the subject from this member, so it must be set before that call.
        m_subject = subject;
        ok = RenderAndShare(caption);
    } catch (const std::exception& e) {
        // RenderAndShare catches its own standard exceptions and returns false, so this handler
        // serves mainly LoadAssets. Either way ok stays false and the failure is traced below.
        engine::Log::Warning(std::string("ShareImage: ") + e.what());
    }
    if (!ok) {
        engine::Log::Error("Share Failed");
        engine::Trace::Emit("share", m_operation, {{"file", ""}, {"caption", m_caption}, {"result", "failed"}});
    }
    // The sprites are needed only for the rendering; what waits for the sheet is the finished
    // picture in m_image.
    UnloadAssets();
}

// Loads the five sprites and assigns them to the canvas images. It must run before the rendering,
// and each call is paired with an UnloadAssets. Unset images and icons are skipped.
void ShareImage::LoadAssets(const std::string& levelBackground, engine::Color bottomColor, bool perfectRunActive) {
    // Releases whatever an earlier call still holds, before its pointers are overwritten and the
    // old background's path can no longer be looked up.
    UnloadAssets();
    loadedBackgroundSprite = engine::Resources::Load<engine::Sprite>("UI/BackgroundIcons/" + levelBackground);
    loadedLogoSprite = engine::Resources::Load<engine::Sprite>(kLogoPath);
    loadedAppstoreSprite = engine::Resources::Load<engine::Sprite>(kAppstorePath);
    loadedlGoogleplaySprite = engine::Resources::Load<engine::Sprite>(kGoogleplayPath);
    loadedIconSprite = engine::Resources::Load<engine::Sprite>(kIconPath);
    for (const auto& image : backgroundImages) {
        if (!image) continue;
        image->sprite = loadedBackgroundSprite;
        if (auto* rt = engine::RectTransform::Of(image->gameObject()))
            rt->SetSizeWithCurrentAnchors(false, rt->rect().width * 0.5f);
    }
    SetSprite(logoImages, loadedLogoSprite);
    SetSprite(appstoreBadges, loadedAppstoreSprite);
    SetSprite(googleplayBadges, loadedlGoogleplaySprite);
    SetSprite(iconImages, loadedIconSprite);
    for (const auto& image : bottomImages)
        if (image) image->color = bottomColor;
    for (const auto& icon : perfectRunIcons)
        if (icon) icon->SetActive(perfectRunActive);
}

// May be called at any time, also twice in a row: with nothing held, it only clears the images
// again.
void ShareImage::UnloadAssets() {
    // The images let go of the sprites first, so none still refers to a sprite whose resource is
    // being unloaded.
    for (const auto* images : {&backgroundImages, &iconImages, &logoImages, &appstoreBadges, &googleplayBadges})
        SetSprite(*images, nullptr);
    // The background's path varies with the level, so it is looked up from the sprite itself, and
    // this must happen before the reset below. The order of paths has to match that of held.
    const std::string paths[] = {loadedBackgroundSprite ? engine::Resources::PathOf(loadedBackgroundSprite.get()) : "",
                                 kLogoPath, kAppstorePath, kGoogleplayPath, kIconPath};
    const bool held[] = {loadedBackgroundSprite != nullptr, loadedLogoSprite != nullptr, loadedAppstoreSprite != nullptr,
                         loadedlGoogleplaySprite != nullptr, loadedIconSprite != nullptr};
    for (int i = 0; i < 5; ++i)
        if (held[i] && !paths[i].empty()) engine::Resources::Unload(paths[i]);
    loadedBackgroundSprite.reset();
    loadedLogoSprite.reset();
    loadedAppstoreSprite.reset();
    loadedlGoogleplaySprite.reset();
    loadedIconSprite.reset();
}

// Every failure in here is thrown, so that one block at the end can undo the camera target, the
// canvas, the picture and the pending flag. The order matters: the canvas must be enabled before
// the camera renders, and the pixels read before the target is released.
bool ShareImage::RenderAndShare(const std::string& text) {
    std::string why;
    try {
        if (!shareCanvas || !captureCamera) throw std::runtime_error("the share canvas or capture camera is missing");
        shareCanvas->SetEnabled(true);
        engine::RenderTexture target(pictureSize, pictureSize, 24);
        if (!target.Create(&why)) throw std::runtime_error(why);
        captureCamera->targetTexture = target.name();
        m_image = std::make_unique<engine::Texture2D>(pictureSize, pictureSize);
        const bool drawn = captureCamera->Render(&why) && m_image->ReadPixels(target, &why);
        // Cleared before the target is released and before drawn is checked, so the camera does
        // not keep the name of a released target on either outcome.
        captureCamera->targetTexture.clear();
        target.Release();
        if (!drawn) throw std::runtime_error(why);

        IShareSheet* sheet = Platform::shareSheet;
        if (!sheet) throw std::runtime_error("this platform has no share sheet");
        if (!sheet->Create(&why)) throw std::runtime_error(why);
        sheet->SetText(text);
        sheet->SetSubject(m_subject);
        SharePicture picture;
        picture.width = m_image->width();
        picture.height = m_image->height();
        picture.rgb = m_image->rgb();
        if (!sheet->AddImage(picture, &why)) throw std::runtime_error(why);
        // Set only when the sheet has accepted the picture; from here on Update counts the wait
        // down from showDelay and Share refuses new requests.
        m_pending = true;
        m_wait = showDelay;
        shareCanvas->SetEnabled(false);
        return true;
    } catch (const std::exception& e) {
        engine::Log::Warning(std::string("ShareImage: the picture is not shared: ") + e.what());
    }
    // A throw can come from any step above, so everything is put back here, including parts that
    // may not have been changed yet.
    if (captureCamera) captureCamera->targetTexture.clear();
    if (shareCanvas) shareCanvas->SetEnabled(false);
    m_image.reset();
    m_pending = false;
    return false;
}

void ShareImage::Update() {
    // Stands ahead of the early return below, so a notice also runs out when no share is waiting.
    // Unscaled time keeps both timers going while the game's time scale is 0.
    if (m_noticeLeft > 0) {
        m_noticeLeft -= engine::Time::unscaledDeltaTime;
        if (m_noticeLeft <= 0 && noticeRoot) noticeRoot->SetActive(false);
    }
    if (!m_pending) return;
    m_wait -= engine::Time::unscaledDeltaTime;
    if (m_wait > 0) return;
    // Cleared before Show, so the wait is already over if the sheet calls back at once. It is also
    // cleared when the sheet is not ready: the share is dropped, not tried again.
    m_pending = false;
    IShareSheet* sheet = Platform::shareSheet;
    if (sheet && sheet->IsReady()) {
        // The sheet gets the position of the first touch, or of the mouse when no finger is down.
        const engine::Vector2 at = engine::Input::touchCount() > 0 ? engine::Input::GetTouch(0).position
                                                                   : engine::Input::mousePosition();
        sheet->Show(at.x, at.y, [this](const ShareResult& r) { FinishedSharing(r); });
    } else {
        engine::Log::Warning("ShareImage: the share sheet was not ready; the picture is not shared");
    }
    // The sheet received its pixels in RenderAndShare, so this copy is no longer needed.
    m_image.reset();
}

// A failure gives the failure term plus the reason, a result without a file gives the sheet's own
// notice, which may be empty, and a saved file gives a translated sentence with its name.
std::string ShareImage::NoticeFor(const ShareResult& result) {
    if (!result.ok()) return Term("SHARE_FAILED") + result.reason;
    // A sheet that saved a file gets the player's own words; a phone's sheet speaks for itself.
    if (result.file.empty()) return result.notice;
    // Keeps the part after the last slash or backslash: "out/a.png" becomes "a.png". Without a
    // separator find_last_of returns npos, and npos + 1 wraps to 0, so the whole name stays.
    const std::string file = result.file.substr(result.file.find_last_of("/\\") + 1);
    std::string text = ScreenText::Replace(Term("SHARE_SAVED"), "<FILE>", file);
    if (result.captionCopied) text += " " + Term("SHARE_CAPTION_COPIED");
    return text;
}

// Runs for successes and failures alike: the result's name goes to the analytics and the trace,
// and only a failure is also logged as an error.
void ShareImage::FinishedSharing(const ShareResult& result) {
    if (Platform::analytics) Platform::analytics->Share("image", result.name);
    const std::string notice = NoticeFor(result);
    engine::Trace::Emit("share", m_operation,
                        {{"file", result.file}, {"caption", m_caption}, {"result", result.name}, {"notice", notice}});
    if (!result.ok()) engine::Log::Error("Share Failed: " + result.reason);
    // An empty notice leaves the screen as it is.
    if (!notice.empty()) Notice(notice);
}

// A new notice replaces the one on screen and starts the time again from noticeSeconds. Without a
// noticeRoot the timer is not started either.
void ShareImage::Notice(const std::string& text) {
    if (!noticeRoot) return;
    ScreenText::Set(noticeLabel.get(), text);
    noticeRoot->SetActive(true);
    m_noticeLeft = noticeSeconds;
}

// Only the two shares that take no argument are registered as methods. The loaded sprites are not
// registered as fields, as they live only from LoadAssets to UnloadAssets.
ENGINE_COMPONENT(ShareImage) {
    type.Base<engine::Behaviour>()
        .Field("captureCamera", &ShareImage::captureCamera)
        .Field("shareCanvas", &ShareImage::shareCanvas)
        .Field("shareStatsRoot", &ShareImage::shareStatsRoot)
        .Field("shareLevelCompleteRoot", &ShareImage::shareLevelCompleteRoot)
        .Field("inviteRoot", &ShareImage::inviteRoot)
        .Field("perfectRunAmountRoot", &ShareImage::perfectRunAmountRoot)
        .Field("perfectRunsLabel", &ShareImage::perfectRunsLabel)
        .Field("nameAndPercentageLabel", &ShareImage::nameAndPercentageLabel)
        .Field("collectablesLabel", &ShareImage::collectablesLabel)
        .Field("statsLabel", &ShareImage::statsLabel)
        .Field("levelCompleteStatsLabel", &ShareImage::levelCompleteStatsLabel)
        .Field("bragNameLabel", &ShareImage::bragNameLabel)
        .Field("percentageLabel", &ShareImage::percentageLabel)
        .Field("diamondsLabel", &ShareImage::diamondsLabel)
        .Field("crownsLabel", &ShareImage::crownsLabel)
        .Field("logoImages", &ShareImage::logoImages)
        .Field("iconImages", &ShareImage::iconImages)
        .Field("appstoreBadges", &ShareImage::appstoreBadges)
        .Field("googleplayBadges", &ShareImage::googleplayBadges)
        .Field("backgroundImages", &ShareImage::backgroundImages)
        .Field("bottomImages", &ShareImage::bottomImages)
        .Field("perfectRunIcons", &ShareImage::perfectRunIcons)
        .Field("noticeRoot", &ShareImage::noticeRoot)
        .Field("noticeLabel", &ShareImage::noticeLabel)
        .Field("noticeSeconds", &ShareImage::noticeSeconds)
        .Method("ShareCombinedStats", &ShareImage::ShareCombinedStats)
        .Method("InviteFriend", &ShareImage::InviteFriend);
}
