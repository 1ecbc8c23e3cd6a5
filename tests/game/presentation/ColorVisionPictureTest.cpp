// Each colour-vision mode, seen as a person with that colour vision sees it: a running level is
// drawn offscreen, the pixels of one obstacle, one pickup and one floor tile are found by drawing
// the picture again without that object, and the Machado et al. (2009) severity-1.0 simulation of
// the mode (in linear RGB) is applied to their colours. Obstacle and floor must stay apart in
// luminance (WCAG contrast ratio); pickups, which by the art direction share the light band with
// the floor and are told from it by hue and glow, must stay apart in colour (CIEDE2000). Prints a
// table of every figure, including the normal palette through each simulation. With
// VORLEN_SCREENS_DIR set the pictures and their simulated views are written there. The same
// means check the brightness of every role after a level's first colour switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/resources/Resources.h"
#include "game/content/LevelObject.h"
#include "game/content/LevelObject_Collectable.h"
#include "game/frame/Accessibility.h"
#include "game/presentation/Background.h"
#include "game/run/LevelManager.h"
#include "game/run/Player.h"
#include "game/ui/ScreenStates.h"
#ifdef VORLEN_HAVE_GL_RENDERER
#include "engine/render/gl/OffscreenRenderer.h"
#endif

namespace {

using Mode = Accessibility::ColorVision;
using Matrix = std::array<std::array<double, 3>, 3>;

// Machado, Oliveira and Fernandes (2009), severity 1.0, on linear RGB.
const Matrix kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
const Matrix kDeuteranopia = {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
const Matrix kProtanopia = {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
const Matrix kTritanopia = {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};

const Matrix& SimulationOf(Mode m) {
    switch (m) {
    case Mode::deuteranopia: return kDeuteranopia;
    case Mode::protanopia: return kProtanopia;
    case Mode::tritanopia: return kTritanopia;
    case Mode::off: break;
    }
    return kIdentity;
}

// WCAG 2 non-text contrast for graphical objects.
constexpr double kObstacleContrast = 3.0;
// About ten times the just-noticeable difference of CIEDE2000: two clearly different colours.
constexpr double kPickupDeltaE = 20.0;

using Linear = std::array<double, 3>;

double ToLinear(double c8) {
    const double c = c8 / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double ToSrgb8(double l) {
    l = std::clamp(l, 0.0, 1.0);
    return 255.0 * (l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}

Linear Simulate(const Linear& c, const Matrix& m) {
    Linear out{};
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2], 0.0, 1.0);
    return out;
}

double Luminance(const Linear& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

double ContrastRatio(const Linear& a, const Linear& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::array<double, 3> Lab(const Linear& c) {
    const double x = (0.4124 * c[0] + 0.3576 * c[1] + 0.1805 * c[2]) / 0.95047;
    const double y = 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    const double z = (0.0193 * c[0] + 0.1192 * c[1] + 0.9505 * c[2]) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double DeltaE2000(const Linear& ca, const Linear& cb) {
    constexpr double kPi = 3.14159265358979323846;
    auto rad = [](double d) { return d * kPi / 180.0; };
    auto deg = [](double r) { return r * 180.0 / kPi; };
    const auto [l1, a1, b1] = Lab(ca);
    const auto [l2, a2, b2] = Lab(cb);
    const double cBar = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    const double g = 0.5 * (1 - std::sqrt(std::pow(cBar, 7) / (std::pow(cBar, 7) + std::pow(25.0, 7))));
    const double a1p = (1 + g) * a1, a2p = (1 + g) * a2;
    const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);
    auto hue = [&](double b, double ap) {
        if (b == 0 && ap == 0) return 0.0;
        const double h = deg(std::atan2(b, ap));
        return h < 0 ? h + 360 : h;
    };
    const double h1 = hue(b1, a1p), h2 = hue(b2, a2p);
    const double dL = l2 - l1, dC = c2p - c1p;
    double dh = 0;
    if (c1p * c2p != 0) {
        dh = h2 - h1;
        if (dh > 180) dh -= 360;
        else if (dh < -180) dh += 360;
    }
    const double dH = 2 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2));
    const double lBar = (l1 + l2) / 2, cBarP = (c1p + c2p) / 2;
    double hBar = h1 + h2;
    if (c1p * c2p != 0) {
        if (std::fabs(h1 - h2) <= 180) hBar = (h1 + h2) / 2;
        else hBar = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
    const double t = 1 - 0.17 * std::cos(rad(hBar - 30)) + 0.24 * std::cos(rad(2 * hBar)) + 0.32 * std::cos(rad(3 * hBar + 6)) -
                     0.20 * std::cos(rad(4 * hBar - 63));
    const double dTheta = 30 * std::exp(-std::pow((hBar - 275) / 25, 2));
    const double rc = 2 * std::sqrt(std::pow(cBarP, 7) / (std::pow(cBarP, 7) + std::pow(25.0, 7)));
    const double sl = 1 + 0.015 * std::pow(lBar - 50, 2) / std::sqrt(20 + std::pow(lBar - 50, 2));
    const double sc = 1 + 0.045 * cBarP, sh = 1 + 0.015 * cBarP * t;
    const double rt = -std::sin(rad(2 * dTheta)) * rc;
    return std::sqrt(std::pow(dL / sl, 2) + std::pow(dC / sc, 2) + std::pow(dH / sh, 2) + rt * (dC / sc) * (dH / sh));
}

// The formulas against published figures, so that the picture checks rest on them.
TEST(ColorVisionMath, ContrastAndDeltaEMatchTheirReferences) {
    const Linear white{1, 1, 1}, black{0, 0, 0}, grey{ToLinear(119), ToLinear(119), ToLinear(119)};
    EXPECT_NEAR(ContrastRatio(white, black), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(white, grey), 4.48, 0.02); // #777777 on white
    // Sharma, Wu and Dalal (2005), pair 1 of their test data: Lab (50, 2.6772, -79.7751) and
    // (50, 0, -82.7485) differ by 2.0425. Built here from those Lab values through XYZ.
    auto fromLab = [](double l, double a, double b) {
        auto finv = [](double t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; };
        const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
        const double x = 0.95047 * finv(fx), y = finv(fy), z = 1.08883 * finv(fz);
        return Linear{3.2406 * x - 1.5372 * y - 0.4986 * z, -0.9689 * x + 1.8758 * y + 0.0415 * z, 0.0557 * x - 0.2040 * y + 1.0570 * z};
    };
    EXPECT_NEAR(DeltaE2000(fromLab(50, 2.6772, -79.7751), fromLab(50, 0, -82.7485)), 2.0425, 0.02);
    // The simulations keep greys grey.
    for (const Matrix* m : {&kDeuteranopia, &kProtanopia, &kTritanopia}) {
        const Linear g = Simulate(grey, *m);
        EXPECT_NEAR(g[0], grey[0], 0.01);
        EXPECT_NEAR(g[2], grey[2], 0.01);
    }
}

#ifdef VORLEN_HAVE_GL_RENDERER

constexpr int kWidth = 540, kHeight = 960;
// Units from the camera within which an object counts as in play (about eight tiles).
constexpr float kNear = 13;

struct Picture {
    engine::gl::Image image;
    bool ok = false;
};

// The colour of the pixels that change when `renderer` is not drawn: the median of those that
// change clearly, which is the colour of most of its visible surface.
struct Found {
    Linear colour{};
    int pixels = 0;
    double lightLuma = 0; // the greyscale brightness (0..1) three quarters of its pixels stay below
};

class ColorVisionPicture : public ScreenStateTest<::testing::TestWithParam<int>> {
public:

    static engine::gl::OffscreenRenderer* Renderer() {
        static std::string error;
        static std::unique_ptr<engine::gl::OffscreenRenderer> r = engine::gl::OffscreenRenderer::Create(&error);
        return r.get();
    }

    bool Draw(engine::gl::Image& out) {
        std::string error;
        return Renderer()->Render(kWidth, kHeight, out, &error);
    }

    Found Without(engine::Renderer* r, const engine::gl::Image& with) {
        Found f;
        r->SetEnabled(false);
        engine::gl::Image without;
        const bool drawn = Draw(without);
        r->SetEnabled(true);
        if (!drawn || without.rgba.size() != with.rgba.size()) return f;
        std::vector<int> diff(with.rgba.size() / 4);
        int most = 0;
        for (std::size_t p = 0; p < diff.size(); ++p) {
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(with.rgba[p * 4 + c] - without.rgba[p * 4 + c]));
            diff[p] = d;
            most = std::max(most, d);
        }
        if (most < 16) return f;
        std::array<std::vector<int>, 3> channels;
        for (std::size_t p = 0; p < diff.size(); ++p)
            if (diff[p] >= std::max(16, most / 4))
                for (int c = 0; c < 3; ++c) channels[c].push_back(with.rgba[p * 4 + c]);
        f.pixels = static_cast<int>(channels[0].size());
        std::vector<double> lumas(channels[0].size());
        for (std::size_t i = 0; i < lumas.size(); ++i)
            lumas[i] = (0.299 * channels[0][i] + 0.587 * channels[1][i] + 0.114 * channels[2][i]) / 255.0;
        std::nth_element(lumas.begin(), lumas.begin() + static_cast<long>(lumas.size() * 3 / 4), lumas.end());
        f.lightLuma = lumas[lumas.size() * 3 / 4];
        for (int c = 0; c < 3; ++c) {
            auto& v = channels[c];
            std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
            f.colour[c] = ToLinear(v[v.size() / 2]);
        }
        return f;
    }

    // The nearest drawn renderer ahead of the camera with one of `materials`, and its colour.
    Found Nearest(const std::vector<std::string>& materials, const engine::gl::Image& with, std::string* which,
                  bool (*accept)(engine::Renderer*) = nullptr) {
        std::vector<std::shared_ptr<engine::Material>> wanted;
        for (const std::string& m : materials) wanted.push_back(engine::Resources::Load<engine::Material>(m));
        engine::Camera* camera = engine::Camera::main();
        if (!camera) return {};
        const engine::Vector3 eye = camera->transform()->position(), ahead = camera->transform()->forward();
        std::vector<std::pair<float, engine::Renderer*>> candidates;
        std::vector<engine::GameObject*> roots;
        engine::SceneManager::GetSceneByName(LevelScene()).GetRootGameObjects(roots);
        for (engine::GameObject* root : roots) {
            std::vector<engine::Renderer*> renderers;
            root->GetComponentsInChildren<engine::Renderer>(renderers);
            for (engine::Renderer* r : renderers) {
                if (!r->isActiveAndEnabled() || std::find(wanted.begin(), wanted.end(), r->sharedMaterial()) == wanted.end()) continue;
                if (accept && !accept(r)) continue;
                const engine::Vector3 d = r->transform()->position() - eye;
                // In play: ahead of the runner and near enough to be seen at its full size.
                const float along = engine::Vector3::Dot(d, ahead);
                if (along < 2 || d.magnitude() > kNear) continue;
                candidates.emplace_back(d.magnitude(), r);
            }
        }
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < candidates.size() && i < 8; ++i) {
            Found f = Without(candidates[i].second, with);
            if (f.pixels >= 40) {
                if (which) *which = candidates[i].second->gameObject()->name;
                return f;
            }
        }
        return {};
    }

    std::string LevelScene() const { return GameManager::LevelSceneName(m_level); }
    // Level `m_level` under way from the main menu. The runner passes through everything, so
    // that the same moment comes in every run.
    void PlayLevelUnharmed() {
        MainPage(m_level);
        InGame(true);
        if (HasFatalFailure()) return;
        Player* player = LevelManager::Instance ? LevelManager::Instance->player.get() : nullptr;
        ASSERT_NE(player, nullptr);
        player->immortalTimer = 1e6f;
    }
    int m_level = 0;
};

// A pickup counts while it still waits on its tile for the runner.
bool Uncollected(engine::Renderer* r) {
    auto* c = r->gameObject()->GetComponentInParent<LevelObject_Collectable>();
    return c && !c->collected && c->inPlace;
}
bool InPlace(engine::Renderer* r) {
    auto* o = r->gameObject()->GetComponentInParent<LevelObject>();
    return o && o->inPlace;
}

const char* Name(Mode m) { return Accessibility::ColorVisionName(m); }
unsigned Hex(double linear) { return static_cast<unsigned>(std::lround(ToSrgb8(linear))); }

void WriteSimulated(const engine::gl::Image& image, const Matrix& m, const std::string& file) {
    engine::gl::Image out = image;
    for (std::size_t p = 0; p + 3 < out.rgba.size(); p += 4) {
        const Linear s = Simulate({ToLinear(out.rgba[p]), ToLinear(out.rgba[p + 1]), ToLinear(out.rgba[p + 2])}, m);
        for (int c = 0; c < 3; ++c) out.rgba[p + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::lround(ToSrgb8(s[c])));
    }
    std::string error;
    engine::gl::WritePng(file, out, &error);
}

TEST_P(ColorVisionPicture, ObstaclesAndPickupsKeepTheirContrastWithTheFloorInEveryMode) {
    if (!Renderer()) GTEST_SKIP() << "no offscreen renderer on this machine";
    m_level = GetParam();
    const char* pictures = std::getenv("VORLEN_SCREENS_DIR");
    const Mode modes[] = {Mode::off, Mode::deuteranopia, Mode::protanopia, Mode::tritanopia};
    std::ostringstream table;
    table << "level " << m_level + 1 << ": obstacle-floor contrast ratio / pickup-floor CIEDE2000, palette -> seen as\n";
    std::vector<std::string> failures;
    for (Mode mode : modes) {
        Open("en");
        if (HasFatalFailure()) return;
        GameManager::Instance->SetColorVision(mode);
        ASSERT_NO_FATAL_FAILURE(PlayLevelUnharmed());
        Found obstacle, pickup, floor;
        std::string obstacleName, pickupName, floorName;
        engine::gl::Image with;
        for (int tries = 0; tries < 120 && !(obstacle.pixels && pickup.pixels && floor.pixels); ++tries) {
            Frames(20);
            ASSERT_TRUE(Draw(with));
            obstacle = Nearest({"materials/LevelObject_Obstacle"}, with, &obstacleName, InPlace);
            pickup = Nearest({"materials/LevelObject_Diamond", "materials/LevelObject_Crown"}, with, &pickupName, Uncollected);
            floor = Nearest({"materials/LevelObject_Tile"}, with, &floorName, InPlace);
        }
        ASSERT_GT(obstacle.pixels, 0) << "no obstacle in view in level " << m_level + 1;
        ASSERT_GT(pickup.pixels, 0) << "no pickup in view in level " << m_level + 1;
        ASSERT_GT(floor.pixels, 0) << "no floor in view in level " << m_level + 1;
        if (pictures) {
            std::filesystem::create_directories(pictures);
            const std::string base = std::string(pictures) + "/colorvision_level" + std::to_string(m_level + 1) + "_" + Name(mode);
            std::string error;
            engine::gl::WritePng(base + ".png", with, &error);
            if (mode != Mode::off) WriteSimulated(with, SimulationOf(mode), base + "_seen.png");
        }
        // Each palette through every simulation; the mode's own one is the one that must hold.
        for (Mode seenAs : modes) {
            const Matrix& m = SimulationOf(seenAs);
            const Linear o = Simulate(obstacle.colour, m), p = Simulate(pickup.colour, m), f = Simulate(floor.colour, m);
            const double contrast = ContrastRatio(o, f), deltaE = DeltaE2000(p, f);
            char row[160];
            std::snprintf(row, sizeof row, "  %-12s -> %-12s  %5.2f  %5.1f  pickup #%02X%02X%02X floor #%02X%02X%02X%s\n", Name(mode),
                          Name(seenAs), contrast, deltaE, Hex(p[0]), Hex(p[1]), Hex(p[2]), Hex(f[0]), Hex(f[1]), Hex(f[2]),
                          seenAs == mode ? "  (checked)" : "");
            table << row;
            if (seenAs != mode) continue;
            const std::string what = std::string(Name(mode)) + " in level " + std::to_string(m_level + 1) + ": ";
            if (contrast < kObstacleContrast)
                failures.push_back(what + "obstacle " + obstacleName + " against floor " + floorName + " has contrast " +
                                   std::to_string(contrast));
            if (deltaE < kPickupDeltaE)
                failures.push_back(what + "pickup " + pickupName + " against floor " + floorName + " differs by " +
                                   std::to_string(deltaE));
        }
    }
    std::cout << table.str();
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

INSTANTIATE_TEST_SUITE_P(Levels, ColorVisionPicture, ::testing::Values(0, 3, 7),
                         [](const auto& p) { return "Level" + std::to_string(p.param + 1); });

// After a colour switch the world has another hue, and every role keeps its band of brightness
// (greyscale luma of the picture): the sky stays as dark as before and well below the floor, the
// floor stays in its band, obstacles the darkest things on the road and the runner the brightest.
class ColorSwitchPicture : public ColorVisionPicture {
public:
    // The colour of the first of `renderers` that shows.
    Found FirstShown(const std::vector<engine::Renderer*>& renderers, const engine::gl::Image& with) {
        for (engine::Renderer* r : renderers) {
            Found f = Without(r, with);
            if (f.pixels >= 40) return f;
        }
        return {};
    }
    Found Sky(const engine::gl::Image& with) {
        Background* bg = LevelManager::Instance ? LevelManager::Instance->GetCurrentBackground() : nullptr;
        if (!bg || !bg->skybox) return {};
        std::vector<engine::Renderer*> renderers;
        bg->skybox->gameObject()->GetComponentsInChildren<engine::Renderer>(renderers);
        return FirstShown(renderers, with);
    }
    Found Runner(const engine::gl::Image& with) {
        Player* player = LevelManager::Instance ? LevelManager::Instance->player.get() : nullptr;
        if (!player) return {};
        const auto body = engine::Resources::Load<engine::Material>("materials/Runner_Body");
        std::vector<engine::Renderer*> renderers, shown;
        player->gameObject()->GetComponentsInChildren<engine::Renderer>(renderers);
        for (engine::Renderer* r : renderers)
            if (r->isActiveAndEnabled() && r->sharedMaterial() == body) shown.push_back(r);
        return FirstShown(shown, with);
    }
    // Whether the first colour switch of the run has turned the world all the way.
    static bool Switched() {
        Background* bg = LevelManager::Instance ? LevelManager::Instance->GetCurrentBackground() : nullptr;
        if (!bg || bg->backgroundMaterials.empty() || !bg->backgroundMaterials.front()) return false;
        const auto& m = bg->backgroundMaterials.front();
        return m->GetFloat("_Invert") >= 1 && m->GetColor("_Tint") != engine::Color::white();
    }
};

// Pixels at 540 x 960 of the runner's body and of a tile near it, seen whole.
constexpr int kWholeRunner = 3000, kWholeTile = 3000;

double Luma(const Linear& c) { return (0.299 * ToSrgb8(c[0]) + 0.587 * ToSrgb8(c[1]) + 0.114 * ToSrgb8(c[2])) / 255.0; }

TEST_P(ColorSwitchPicture, AColourSwitchChangesTheHueAndEveryRoleKeepsItsBrightness) {
    if (!Renderer()) GTEST_SKIP() << "no offscreen renderer on this machine";
    m_level = GetParam();
    Open("en");
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(PlayLevelUnharmed());
    engine::gl::Image with;
    ASSERT_TRUE(Draw(with));
    const Found skyBefore = Sky(with);
    ASSERT_GT(skyBefore.pixels, 0) << "no sky in view";
    for (int i = 0; i < 400 && !Switched(); ++i) Frames(10);
    ASSERT_TRUE(Switched()) << "level " << m_level + 1 << " passed no colour switch";
    Frames(60); // past the switch's white flash
    Found obstacle, floor, runner, sky;
    std::string obstacleName, floorName;
    // A clear view: the whole runner and a whole tile in sight (the runner passes through obstacles).
    auto clear = [&] {
        return obstacle.pixels && floor.pixels >= kWholeTile && runner.pixels >= kWholeRunner && sky.pixels;
    };
    for (int tries = 0; tries < 120 && !clear(); ++tries) {
        Frames(5);
        ASSERT_TRUE(Draw(with));
        obstacle = Nearest({"materials/LevelObject_Obstacle"}, with, &obstacleName, InPlace);
        floor = Nearest({"materials/LevelObject_Tile"}, with, &floorName, InPlace);
        runner = Runner(with);
        sky = Sky(with);
    }
    ASSERT_TRUE(Switched()) << "the world switched back before an obstacle came into view";
    ASSERT_TRUE(clear()) << "no clear view of an obstacle, a tile and the runner after the switch (pixels "
                         << obstacle.pixels << ", " << floor.pixels << ", " << runner.pixels << ")";
    if (const char* pictures = std::getenv("VORLEN_SCREENS_DIR")) {
        std::filesystem::create_directories(pictures);
        std::string error;
        engine::gl::WritePng(std::string(pictures) + "/colorswitch_level" + std::to_string(m_level + 1) + ".png", with, &error);
    }
    // The runner is a lit sphere with a shadow under it: its light side is what reads as white.
    const double lo = Luma(obstacle.colour), lf = Luma(floor.colour), lr = runner.lightLuma, ls = Luma(sky.colour),
                 ls0 = Luma(skyBefore.colour), hue = DeltaE2000(skyBefore.colour, sky.colour);
    std::printf("level %d after its colour switch: luma obstacle %.2f (%s), floor %.2f (%s), runner %.2f, sky %.2f "
                "(%.2f before), sky colour moved by %.1f; pixels %d %d %d\n",
                m_level + 1, lo, obstacleName.c_str(), lf, floorName.c_str(), lr, ls, ls0, hue, obstacle.pixels, floor.pixels,
                runner.pixels);
    EXPECT_GT(hue, 15) << "the sky keeps its colour through the switch";
    EXPECT_NEAR(ls, ls0, 0.06) << "the sky changes brightness with its colour";
    EXPECT_LT(ls, lf - 0.25) << "the sky is not well below the floor";
    EXPECT_LE(lo, 0.25) << "obstacle " << obstacleName << " is out of its dark band";
    EXPECT_GE(lf, 0.50) << "floor " << floorName << " is below its band";
    EXPECT_LE(lf, 0.78) << "floor " << floorName << " is above its band";
    EXPECT_GE(lr, 0.90) << "the runner is out of its bright band";
    EXPECT_GT(lr, lf + 0.1) << "the runner does not stand out of the floor";
}

INSTANTIATE_TEST_SUITE_P(Levels, ColorSwitchPicture, ::testing::Values(2, 5, 6, 7),
                         [](const auto& p) { return "Level" + std::to_string(p.param + 1); });

#endif

} // namespace
