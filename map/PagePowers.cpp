#include "map/PagePowers.h"

#include <algorithm>
#include <array>

namespace {
// None: the map draws, reports and searches with none of them.
constexpr std::array<TPagePower, 0> grantedPowers{};
} // namespace

std::span<const TPagePower> PagePowers()
{
    return grantedPowers;
}

bool PageMay(TPagePower power)
{
    const std::span<const TPagePower> granted = PagePowers();
    return std::find(granted.begin(), granted.end(), power) != granted.end();
}
