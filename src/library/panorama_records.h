// Between the public panorama and the records the file side and the
// engine work on: the size record of a panorama, its faces as a list.
#pragma once

#include "../panorama.h"

namespace omniremap {

// The size record of a panorama in memory; `format` stands for where its
// values come from (a float format when they are linear), which is all the
// writers and the engine ask of it.
PanoramaInfo info_of(const Panorama& panorama);

// Checks that a panorama's faces are what its kind needs: the face count,
// square faces of one size for the face kinds, one channel count of 3 or 4,
// pixel buffers that hold their pictures. The line says what is wrong.
bool check_panorama(const Panorama& panorama, Status& status);

FaceList face_list(const Panorama& panorama);

// The size record of a panorama of `kind` and `channels`: a kind of square
// faces has them `edge` pixels across and its file's size follows from
// that; any other kind is `width` by `height`.
PanoramaInfo sized_info(MapKind kind, int channels, int edge, int width, int height);

// The same for a panorama of views: the face count, sizes and channels as
// check_panorama, and faces whose pixels are there and whose rows do not
// overlap.
PanoramaInfo info_of(const PanoramaView& panorama);
bool check_view(const PanoramaView& panorama, Status& status);

// The faces of a view as the engine reads them, in place.
SourceFaces source_faces(const PanoramaView& panorama);

// The face size of a picture of cells of `kind`, or 0 with the line that
// says why it is not one.
int cells_face_size(MapKind kind, int width, int height, int channels, Status& status);

// The view `samples` samples (floats, bytes or words, as it holds) further
// on: a cell or an eye of a picture.
ImageView moved_by(const ImageView& view, std::ptrdiff_t samples);

// What convert makes of its arguments, for the plan of frames to make the
// same: the check of a target; whether the engine's lookups for a pair of
// kinds can be recorded (no camera kind, no partial source, no target with
// holes: those count coverage or weigh pairs of lookups); the size record
// of such an output for a source of `source_channels`; and the engine's
// setup of a source (angles in radians, the target's look included).
bool check_convert_target(const Target& target, Status& status);
bool plan_records_lookups(MapKind source_kind, MapKind target_kind);
PanoramaInfo target_info(const Target& target, int source_channels);
SourceSetup setup_of(const Source& source, const Target& target);

// A source with every setting of `source` but its pixels, which are `view`:
// a lent copy that copies no panorama.
Source lent_source(const Source& source, const PanoramaView& view);

}  // namespace omniremap
