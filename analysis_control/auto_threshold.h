#pragma once
// Auto threshold: the wall search of one zone, reading the edges from the
// zone's own picture, with the cut-offs that stand for the levels it read
// them at.
//
// The search marks a column as wall when its darkness reaches cut-off times
// the columns' spread, so each cut-off stands for one darkness level. A
// brightfield picture of a vessel shows, across the zone: background (not
// flat, often with a bright halo beside each wall), a dark wall whose edge
// to the background is a steep rise, a lumen about as bright as the
// background but speckled and often darker towards the walls, and the other
// wall. A wall may be several dark lines with gaps between them as bright as
// the lumen, and its edge to the lumen is a ramp of several columns. The
// zone may hold more than the vessel: the tip of the pipette, debris.
//
// So the rule reads each edge where a careful eye would: halfway up its
// step.
//   - The vessel's walls are among the dark objects of the zone (runs of
//     columns at least halfway from the picture's bright level to its
//     darkest, those closer together than a wall's lines are one object):
//     two neighbouring objects of about one thickness with background
//     beside them on the outside (or one object, a vessel whose lumen is
//     filled in, that spans a good part of the zone and whose sides stand
//     out of its middle; or the outer two of several objects, those between
//     them clearly lighter: patches of a dark lumen, which reach the
//     objects' level where the walls are blurred by the vessel's motion).
//     Something else dark in the zone (the pipette's tip beside the vessel)
//     does not hide the vessel; where two such pairs lie in the zone, it
//     cannot tell which is the vessel and says so.
//   - Each outer edge is where the columns, going out from the wall's line
//     next to the background, cross halfway between the background beside
//     the wall (the median of the columns past the edge's blur) and that
//     line; a gap of a few columns between a wall's lines, or its body
//     between them, does not end the wall. A wall darker than its
//     background by less than 30% of the background's brightness is not
//     read: its edge would lie at one of its faint lines or the next as
//     noise takes it.
//   - Each lumen edge is where the columns (each with its two neighbours,
//     so that the lumen's speckle stays lumen), going out from the middle
//     between the walls' darkest columns, first reach halfway from the
//     lumen (the median of the middle third between them) to that wall's
//     darkest: where the lumen's light turns into the wall, not part-way up
//     a shoulder or slow rise of the wall's inner side that stays lighter
//     than that. A wall's inner line that comes within a twentieth of the
//     walls' contrast against the lumen of that level, with a lighter gap
//     between it and the rest of the wall, ends the lumen too, which never
//     runs on through it. Walls that do not stand out of the lumen by a
//     quarter of their contrast against the background leave the lumen
//     untold, and say so.
// The levels are the picture's whatever its light, so a dim picture is
// read as a bright one is, down to a background darker than a quarter of
// the camera's range (too dark). The cut-offs handed back are those that
// mark from the level between the two sides' levels (beyond the sliders'
// 6.0 on a dim picture); a zone keeps its own while they stay near those
// levels, so that they do not flicker. A frame on which no vessel passes
// these checks reports nothing (no walls, or walls without a lumen): never
// a wrong wall.
//
// A vessel that runs through the zone at a slant blurs its edges in the
// columns' means; it is measured upright, on the zone's rows shifted back by
// the slant that its edges in the zone's upper and lower halves show, each
// wall by its own (a vessel that widens or narrows along the zone has walls
// of different slants), so that its diameters are those across the zone's
// middle row: its walls read again on those columns (the same two objects,
// against the picture's bright level).

// When no walls are found because of the picture, the verdict says why:
// too dark (a background darker than a quarter of the camera's range, or an
// even black), too bright (a white background with the walls barely
// showing), or a zone that holds more dark objects than the vessel.
//
// Pure functions of a zone's picture and columns; run on the analysis
// workers.
#include <cstdint>

#include "analysis_control/zone_search.h"

namespace ORV {

// What a zone's picture allows the wall search.
enum class PictureVerdict : std::int32_t {
  kMeasurable = 0,  // or nothing to say about the light: the walls were found, or missed for another reason
  kTooDark = 1,     // no cut-off tells the walls from the background: more light or a longer exposure
  kTooBright = 2,   // the background is white and the walls are washed out: less light or a shorter exposure
  // With auto threshold: the walls are found, but no level tells the lumen
  // from them: more light, or the focus on the walls' inner edges.
  kLumenUnclear = 3,
  // With auto threshold: no walls, and the zone holds more dark objects
  // than the vessel's two walls: the zone drawn across the vessel only.
  kSeveralObjects = 4,
  // Not the light: the zone reaches past the picture's side, where no wall
  // can be found (it is moved back into the picture).
  kOutsidePicture = 5,
  // Not the light: with the user's cut-offs, no walls, in a picture whose
  // vessel Auto Threshold finds: Auto Threshold, or other cut-offs.
  kCutOffsMissWalls = 6,
  // Not the light: the picture is searched inverted (Invert image), and the
  // vessel's walls show in it only as the camera gives it: Invert image
  // off.
  kInvertedPicture = 7,
};

struct AutoThresholdResult {
  bool found = false;  // two walls inside the zone
  std::int32_t outerLeft = 0;
  std::int32_t outerRight = 0;
  bool lumenFound = false;  // and the lumen between them
  std::int32_t lumenLeft = 0;
  std::int32_t lumenRight = 0;
  // The cut-offs in force after this frame: the given ones where nothing
  // was read, else those of the levels read (then the flag is set where
  // they differ from the given ones, or those were not the zone's own).
  double outerCutOff = 0.0;
  double innerCutOff = 0.0;
  bool outerChosen = false;
  bool innerChosen = false;
  // Without walls: whether the picture is to blame; with walls and without
  // a lumen: kLumenUnclear.
  PictureVerdict picture = PictureVerdict::kMeasurable;
};

// The search of one zone's columns, from the zone's present cut-offs: the
// cut-offs read are handed back as chosen where they differ from these or
// these were not the zone's own (`keepOuter`, `keepInner`: the defaults, or
// the user's). Without `ignoreLumen` the lumen is searched as well.
AutoThresholdResult SearchWithAutoThreshold(const ColumnProfile& columns, double outerCutOff, double innerCutOff,
                                            bool ignoreLumen, bool keepOuter = true, bool keepInner = true);

// The search of one zone's picture: SearchWithAutoThreshold on its
// `columns`; and when a wall found there lies at a slant to the zone (its
// edge in the zone's lower rows, as `halves` has them, lies kSlantPixels or
// more, across the zone's height, from that in its upper rows), the search
// on the columns of the zone's rows shifted to stand each wall upright (the
// columns left of the vessel's middle by the left wall's slant, the others
// by the right wall's). The diameters are then those across the zone's
// middle row, as if the zone had been turned to the vessel, rather than the
// width of the slanting vessel's blur; `columns` then holds the upright
// columns, which the edges were read on.
AutoThresholdResult SearchZoneWithAutoThreshold(const GreyImageView& pixels, ColumnProfile& columns,
                                                const ColumnHalves& halves, double outerCutOff, double innerCutOff,
                                                bool ignoreLumen, bool keepOuter = true, bool keepInner = true);

// The same on the zone's running sums (`columns` their Profile), which
// give its halves and the upright columns without reading the pixels
// again.
AutoThresholdResult SearchZoneWithAutoThreshold(const ColumnRunningSums& sums, ColumnProfile& columns,
                                                double outerCutOff, double innerCutOff, bool ignoreLumen,
                                                bool keepOuter = true, bool keepInner = true);

// Why a plain search found no walls: the picture too dark or too bright for
// the wall search (as Auto Threshold judges it: a background darker than a
// quarter of the camera's range or an even black, a white one with the
// walls washed out), a zone of more dark objects than the vessel, or, where
// Auto Threshold finds the vessel's walls in it, cut-offs that miss them;
// kMeasurable where the columns show no vessel.
PictureVerdict JudgePicture(const ColumnProfile& columns);

// Why a search of a zone's inverted picture (Invert image) found no walls,
// `verdict` being what the search said of the inverted `columns` it read:
// where the picture as the camera gives it shows the vessel's walls (as
// Auto Threshold reads them), the inversion is to blame (kInvertedPicture);
// the light is judged on the picture as the camera gives it, which the
// lamp changes (too dark or too bright there, else nothing to say of the
// light, whatever the inverted picture's); any other verdict stands.
PictureVerdict JudgeInvertedPicture(const ColumnProfile& columns, PictureVerdict verdict);

}  // namespace ORV
