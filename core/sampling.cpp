#include "core/sampling.h"

#include <array>

#include "core/colour.h"
#include "core/readout.h"

namespace tamblor {

Readout SamplingStep(PixelSurface& canvas, Generator& random, bool marking, Counters& counters) {
  const int y = random.Draw(Seitenlaenge);
  const int x = random.Draw(Seitenlaenge);
  const Point at{x, y};
  ++counters.Versuche;

  // Each test reads the pixel afresh. Nothing is written before the third test, so its three
  // reads go out together; the fourth follows a possible blue mark.
  const std::array<Point, 3> points{at, at, at};
  std::array<TColor, 3> seen;
  canvas.ReadPixels(points, seen);
  if (seen[0] == clBlue) ++counters.Treffer;
  if (seen[1] == clBlack) ++counters.Treffer;
  if (seen[2] == clWhite) {
    ++counters.Treffer;
    if (marking) canvas.SetPixel(at, clBlue);
  }
  if (canvas.Pixel(at) == clSilver && marking) canvas.SetPixel(at, clTeal);

  return {IntegerText(counters.Versuche), IntegerText(counters.Treffer),
          EstimateText(counters.Treffer, counters.Versuche)};
}

}  // namespace tamblor
