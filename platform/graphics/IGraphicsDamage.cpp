// What a frame must paint again: each control's drawing is run without painting, as a digest
// of its calls and the box they cover, and compared with what the control drew last. The
// boxes of what changed (before and after) are the damage that the next frame paints again.
#include <cmath>

#include "IGraphics.h"

namespace {
// Antialiasing reaches about a pixel beyond the geometry; one more for rounding.
constexpr float kFringe = 2.f;
// Changed parts this close together are painted as one.
constexpr float kMergeDistance = 8.f;
// More separate parts than this are painted as the one box around them.
constexpr size_t kMaxParts = 8;
}  // namespace

IRECT IGraphics::toWindowBox(const IRECT& box) const
{
    const float s = mDrawScale;
    const IRECT r(std::floor(box.L * s) - kFringe, std::floor(box.T * s) - kFringe, std::ceil(box.R * s) + kFringe,
                  std::ceil(box.B * s) + kFringe);
    return IRECT(std::max(r.L, 0.f), std::max(r.T, 0.f), std::min(r.R, float(WindowWidth())),
                 std::min(r.B, float(WindowHeight())));
}

void IGraphics::addDamage(const IRECT& box)
{
    if (box.Empty()) return;
    IRECT part = toWindowBox(box);
    if (part.Empty()) return;
    for (size_t i = 0; i < mDamage.size();) {
        if (mDamage[i].GetPadded(kMergeDistance).Intersects(part)) {
            part = part.Union(mDamage[i]);
            mDamage.erase(mDamage.begin() + static_cast<long>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    mDamage.push_back(part);
    if (mDamage.size() > kMaxParts) {
        IRECT all;
        for (const IRECT& d : mDamage) all = all.Union(d);
        mDamage.assign(1, all);
    }
}

void IGraphics::findDamage()
{
    auto compare = [this](IControl& control) {
        Drawn now;
        now.valid = true;
        if (!control.IsHidden()) {
            DrawDigest digest;
            mDigest = &digest;
            struct Stop {
                DrawDigest*& digest;
                ~Stop() { digest = nullptr; }
            } stop{mDigest};
            control.Draw(*this);
            now.digest = digest.Value();
            now.box = digest.Box();
        }
        control.ClearDirty();
        Drawn& last = mDrawn[&control];
        if (last.valid && last.digest == now.digest) return;
        if (last.valid) addDamage(last.box);
        addDamage(now.box);
        last = now;
    };
    for (auto& control : mControls) compare(*control);
    if (mCornerResizer) compare(*mCornerResizer);
}
