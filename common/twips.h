// Window layouts are given in twips (1/1440 inch); at 96 dots per inch 15 twips make one pixel.
#pragma once

#include <QRect>

namespace kalvo {

inline constexpr int kTwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    return twips / kTwipsPerPixel;
}

constexpr QRect twips(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

} // namespace kalvo
