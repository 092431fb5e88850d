// An input of the converter, once looked at (X/Y text, CSV, an ATLAS data file or a GDAL
// source), and what is done to each of its features on its way between the globe and the sheet:
// latitudes checked, longitudes carried into a frame and lines cut at its edge, each vertex
// transformed, every failure reported in the batch's messages and marked on its vertex.
#pragma once

#include <memory>
#include <string>
#include <terrax/projection.hpp>
#include <vector>

#include "batch.hpp"
#include "gdalio.hpp"
#include "geometry.hpp"
#include "options.hpp"
#include "placement.hpp"
#include "textinput.hpp"

namespace tx::cli {

// What one input is, once looked at.
enum class InputKind { xy, csv, atlas, gis };

struct Input {
  std::string path;  // as given, "-" for standard input
  std::string name;  // in messages
  InputKind kind = InputKind::xy;
  bool sheet = false;  // its coordinates are sheet millimetres
  TextSource text;     // the whole text of an X/Y, CSV or ATLAS input, or the first piece
  std::unique_ptr<TextStream> stream;  // the rest of an X/Y text read in pieces
  std::unique_ptr<GisSource> gis;
};

// Looks at an input: what it holds, whether it can be read. X/Y and CSV text holds sheet
// millimetres for inverse and with --sheet, degrees otherwise; a GIS source says for itself.
// A pool, where one is given, shares the first look at a large text. With `pieces`, X/Y text
// that is no regular file is left to be read in pieces through `stream` where it is longer than
// one; every other input is read whole.
bool openinput(Input& in, const Options& o, std::string& error, terrax::Pool* pool = nullptr,
               bool pieces = false);

// Latitudes beyond the poles fail before anything is done to a geographic feature.
void checklatitudes(Batch& batch, const Input& in, Feature& f);

// Carries a geographic feature into `frame`, cutting its lines and polygons at the frame's edge,
// and densifies it by `step` degrees (0: not at all).
void intoframe(Batch& batch, const Input& in, Feature& f, Frame frame, double step);

// Every vertex that has not failed, degrees to sheet millimetres or back; a vertex that the
// arithmetic cannot take fails (marked, reported), one whose numbers are no solution is suspect.
void forwardall(Batch& batch, const Input& in, Feature& f, terrax::Arithmetic a);
// A point off the map by at most `snap` mm is taken from the nearest point of its outline.
// With `solved`, the precise solves of the feature's vertices are taken from it, in order.
struct Solved;
void inverseall(Batch& batch, const Input& in, Feature& f, terrax::Arithmetic a, double snap = 0,
                Solved* solved = nullptr);

// The precise solves of every vertex of a batch that has not failed, in the batch's order, by
// the library's array call (four points side by side, the point call's bits), for inverseall.
struct Solved {
  std::vector<terrax::InverseResult> results;
  std::size_t next = 0;
};
Solved solveall(const Batch& batch);

// --fit: every vertex that has not failed, tablet coordinates to sheet millimetres (before
// inverseall), or sheet millimetres to tablet coordinates (after forwardall), where a sheet
// point that the placement cannot take back fails.
void tosheetall(Feature& f, const Placement& placement);
void totabletall(Batch& batch, const Input& in, Feature& f, const Placement& placement);

// A file name's extension in lower case, without the dot; empty when there is none.
std::string extension(const std::string& path);

// The reason of a failed conversion as it reads in a message.
std::string reason(terrax::Status s);

// A number in the shortest text that reads back as the same double.
std::string number(double v);

}  // namespace tx::cli
