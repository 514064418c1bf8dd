/*
 * Draws the icon in code by testing sample points against a few simple shapes, so the same drawing
 * works at whatever size is asked for. createCrownIcon turns pixels into points of a unit square
 * centred on the origin, counts how many samples of a pixel fall in the tile, the crown and the
 * jewel, and blends colours by those counts. setWindowIcon draws it at 64 pixels, hands it to SDL
 * and destroys its own surface.
 */
#include "gfx/window_icon.h"

#include <SDL3/SDL_surface.h>
#include <array>

namespace vlm::gfx {

namespace {

constexpr int kSamples = 4; // per axis, for smooth edges

struct Point {
    float x, y;
};

// Same side of each edge, either winding.
bool inTriangle(Point p, Point a, Point b, Point c) {
    const auto side = [p](Point u, Point v) {
        return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x);
    };
    const float ab = side(a, b);
    const float bc = side(b, c);
    const float ca = side(c, a);
    return (ab >= 0 && bc >= 0 && ca >= 0) || (ab <= 0 && bc <= 0 && ca <= 0);
}

bool inCircle(Point p, Point centre, float radius) {
    const float dx = p.x - centre.x;
    const float dy = p.y - centre.y;
    return dx * dx + dy * dy <= radius * radius;
}

// The crown of the kit's icons on a rounded navy tile; p in -0.5..0.5, y down.
bool inTile(Point p) {
    // Half the side of the inner square left once the 0.18 corner radius is taken off: 0.32.
    // Distance is measured from that square, so (0.45, 0) has dx 0.13 and is inside, while (0.45,
    // 0.45) gives 0.0338 against 0.0324 and is cut off by the round corner.
    constexpr float kInset = 0.5f - 0.18f;
    const float dx = p.x < -kInset ? p.x + kInset : p.x > kInset ? p.x - kInset : 0;
    const float dy = p.y < -kInset ? p.y + kInset : p.y > kInset ? p.y - kInset : 0;
    return dx * dx + dy * dy <= 0.18f * 0.18f;
}

bool inCrown(Point q) {
    // Dividing the sample by 0.8 shrinks the drawn crown to 80 percent, and adding 0.03 moves it
    // up a little. inJewel must use the same mapping or the jewel drifts off the band.
    const Point p{q.x / 0.8f, q.y / 0.8f + 0.03f};
    return inTriangle(p, {-0.4f, 0.14f}, {-0.42f, -0.26f}, {-0.1f, 0.14f}) ||
           inTriangle(p, {-0.2f, 0.14f}, {0, -0.36f}, {0.2f, 0.14f}) ||
           inTriangle(p, {0.1f, 0.14f}, {0.42f, -0.26f}, {0.4f, 0.14f}) ||
           (p.x >= -0.4f && p.x <= 0.4f && p.y >= 0.08f && p.y <= 0.3f) ||
           inCircle(p, {-0.42f, -0.28f}, 0.065f) || inCircle(p, {0, -0.38f}, 0.065f) ||
           inCircle(p, {0.42f, -0.28f}, 0.065f);
}

bool inJewel(Point q) {
    return inCircle({q.x / 0.8f, q.y / 0.8f + 0.03f}, {0, 0.19f}, 0.05f);
}

} // namespace

SDL_Surface* createCrownIcon(int side) {
    SDL_Surface* icon = SDL_CreateSurface(side, side, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) {
        return nullptr;
    }
    constexpr std::array<float, 3> kNight{9, 13, 36};
    constexpr std::array<float, 3> kGold{244, 203, 82};
    constexpr std::array<float, 3> kJewel{200, 40, 60};
    const auto size = static_cast<float>(side);
    for (int y = 0; y < side; ++y) {
        // Rows are stepped by pitch, which may be larger than side * 4.
        auto* row = static_cast<unsigned char*>(icon->pixels) + y * icon->pitch;
        for (int x = 0; x < side; ++x) {
            int tile = 0;
            int crown = 0;
            int jewel = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Point p{(x + (sx + 0.5f) / kSamples) / size - 0.5f,
                                  (y + (sy + 0.5f) / kSamples) / size - 0.5f};
                    tile += inTile(p);
                    crown += inCrown(p);
                    jewel += inJewel(p);
                }
            }
            constexpr float kAll = kSamples * kSamples;
            const float onCrown = crown / kAll;
            const float onJewel = jewel / kAll;
            for (int c = 0; c < 3; ++c) {
                // Gold is laid over navy, then the jewel over that. With 8 of 16 samples in the
                // crown and none in the jewel, red is 9 + 235 * 0.5 = 126.5, stored as 126.
                const float gold = kNight[c] + (kGold[c] - kNight[c]) * onCrown;
                row[x * 4 + c] = static_cast<unsigned char>(gold + (kJewel[c] - gold) * onJewel);
            }
            row[x * 4 + 3] = static_cast<unsigned char>(255 * tile / kAll);
        }
    }
    return icon;
}

void setWindowIcon(SDL_Window* window) {
#if defined(__APPLE__)
    (void)window; // the application bundle carries the icon
#else
    SDL_Surface* icon = createCrownIcon(64);
    if (icon == nullptr) {
        return;
    }
    // A window manager that takes no icon keeps its default; nothing else depends on it.
    SDL_SetWindowIcon(window, icon);
    SDL_DestroySurface(icon);
#endif
}

} // namespace vlm::gfx
