// The Python module omniremap: the library's read, convert and write on
// numpy arrays. Arrays come back over the library's own buffers; convert()
// reads float32 arrays where they lie (views) when their layout allows and
// copies the others once; write() lends this module's arrays to the library
// and copies the others once. The work runs without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "array_buffers.h"
#include "keywords.h"
#include "library/panorama_records.h"
#include "omniremap/omniremap.h"

namespace omniremap::python {

namespace {


std::string kind_codes()
{
    std::string codes;
    for (MapKind kind : all_kinds()) codes += std::string(codes.empty() ? "" : ", ") + code_of(kind);
    return codes;
}

MapKind parse_kind(const std::string& code, const char* what)
{
    MapKind kind;
    if (!kind_from_code(code, kind))
        throw py::value_error(std::string(what) + ": unknown map kind '" + code + "'; the kinds are " +
                              kind_codes());
    return kind;
}

Format parse_format(const std::string& code)
{
    Format format;
    if (!format_from_code(code, format)) {
        std::string codes;
        for (Format f : all_formats()) codes += std::string(codes.empty() ? "" : ", ") + code_of(f);
        throw py::value_error("unknown format '" + code + "'; the formats are " + codes);
    }
    return format;
}

// The kinds stored as six files, whose panoramas are six face arrays.
// The kinds stored one face a file (c, u, i, cg): a sequence of face arrays.
bool six_files(MapKind kind) { return file_names("", kind, Format::ppm).size() > 1; }

// The kinds stored as one picture of cells.
bool picture_of_cells(MapKind kind) { return has_square_faces(kind) && !six_files(kind); }

// A library failure's text without its last newline.
std::string message_of(const Status& status)
{
    std::string text = status.message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.empty() ? std::string("the library refused the call") : text;
}

[[noreturn]] void raise_value_error(const Status& status)
{
    const std::string text = message_of(status);
    if (text.rfind("Not enough memory", 0) == 0) throw std::bad_alloc();
    throw py::value_error(text);
}

[[noreturn]] void raise_os_error(const Status& status)
{
    PyErr_SetString(PyExc_OSError, message_of(status).c_str());
    throw py::error_already_set();
}

// An os.PathLike or str as a file name.
std::string path_text(py::handle path)
{
    py::object text = py::module_::import("os").attr("fspath")(path);
    if (!py::isinstance<py::str>(text)) throw py::type_error("the path must be a str or os.PathLike of str");
    return text.cast<std::string>();
}

// A base name, or the name of one of the panorama's files ("room.pfm",
// "room.xp.pfm", "room_cross.pfm"), as the base the library takes.
std::string base_of(const std::string& path, MapKind kind, Format format)
{
    for (const std::string& suffix : file_names("", kind, format))
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return path.substr(0, path.size() - suffix.size());
    return path;
}

// A copy of an array that found no memory, raised as MemoryError.
void fail_memory(Status& status)
{
    status.failed = true;
    status.message = "Not enough memory for a copy of an array\n";
}

// The arrays of one panorama handed in: six face arrays for the six-file
// kinds, one picture otherwise.
std::vector<PictureInput> describe_arrays(py::handle object, MapKind kind, const std::string& what)
{
    std::vector<PictureInput> inputs;
    if (six_files(kind)) {
        const bool graphics = kind == MapKind::cg;
        if (!PySequence_Check(object.ptr()) || py::isinstance<py::str>(object) || py::len(object) != 6)
            throw py::type_error(what + ": a panorama of kind " + code_of(kind) +
                                 " is a sequence of six face arrays, " +
                                 (graphics ? "px, nx, py, ny, pz, nz" : "xp, zn, xn, zp, yp, yn"));
        static const char* const names[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};
        static const char* const graphics_names[6] = {"px", "nx", "py", "ny", "pz", "nz"};
        const py::sequence faces = py::reinterpret_borrow<py::sequence>(object);
        for (int f = 0; f < 6; ++f)
            inputs.push_back(
                describe_picture(faces[f], (what + " face " + (graphics ? graphics_names : names)[f]).c_str()));
        // The faces are one panorama, linear (float32) or not (uint8) as a
        // whole, as six files of one format are.
        for (int f = 1; f < 6; ++f)
            if (inputs[size_t(f)].bytes != inputs[0].bytes)
                throw py::type_error(what + ": the six faces must all be float32 or all uint8, but face " +
                                     (graphics ? graphics_names : names)[f] + " is " +
                                     (inputs[size_t(f)].bytes ? "uint8" : "float32") + " and face " +
                                     (graphics ? graphics_names : names)[0] + " " +
                                     (inputs[0].bytes ? "uint8" : "float32"));
    } else {
        inputs.push_back(describe_picture(object, what.c_str()));
    }
    return inputs;
}

// One source of convert(), from its arrays to the library's view of them.
// Described with the GIL held; filled without it: the arrays that cannot be
// read where they lie (uint8, other strides) are copied into pictures of
// its own, and a picture of cells is seen as views of its cells.
struct SourceIn {
    MapKind kind = MapKind::p;
    std::vector<PictureInput> inputs;
    std::vector<Image> copies;  // one per input; empty for those read in place
    PanoramaView view;
    Status status;
};

std::unique_ptr<SourceIn> describe_source(py::handle object, MapKind kind, const std::string& what)
{
    auto in = std::make_unique<SourceIn>();
    in->kind = kind;
    in->inputs = describe_arrays(object, kind, what);
    in->copies.resize(in->inputs.size());
    return in;
}

void fill_source(SourceIn& in)
{
    std::vector<ImageView> pictures;
    for (size_t i = 0; i < in.inputs.size(); ++i) {
        const PictureInput& input = in.inputs[i];
        if (input.viewable) {
            pictures.push_back(view_in_place(input));
            continue;
        }
        size_picture(input, in.copies[i]);
        if (!copy_picture(input, in.copies[i])) {
            fail_memory(in.status);
            return;
        }
        pictures.push_back(view_of(in.copies[i]));
    }
    const bool linear = !in.inputs[0].bytes;
    if (picture_of_cells(in.kind)) {
        Result<PanoramaView> cells = cell_views(in.kind, pictures[0], linear);
        if (!cells.ok()) {
            in.status = cells.status;
            return;
        }
        in.view = std::move(cells.value);
        return;
    }
    in.view.kind = in.kind;
    in.view.linear = linear;
    in.view.faces = std::move(pictures);
}

// One panorama handed to write(), from its arrays to the library's
// Panorama. Made with the GIL held (describe, lend); filled without it
// (copy, cut).
struct PanoramaIn {
    MapKind kind = MapKind::p;
    std::vector<PictureInput> inputs;
    std::vector<bool> lent;
    Image picture;  // the one picture of a kind stored as cells
    Panorama panorama;
    Status status;
};

std::unique_ptr<PanoramaIn> describe_panorama(py::handle object, MapKind kind, const std::string& what,
                                              Loans& loans)
{
    auto in = std::make_unique<PanoramaIn>();
    in->kind = kind;
    in->inputs = describe_arrays(object, kind, what);
    in->panorama.kind = kind;
    in->panorama.linear = !in->inputs[0].bytes;
    if (picture_of_cells(kind)) {
        size_picture(in->inputs[0], in->picture);
        in->lent.push_back(loans.lend(in->inputs[0], in->picture));
    } else {
        in->panorama.faces.resize(in->inputs.size());
        for (size_t f = 0; f < in->inputs.size(); ++f) {
            size_picture(in->inputs[f], in->panorama.faces[f]);
            in->lent.push_back(loans.lend(in->inputs[f], in->panorama.faces[f]));
        }
    }
    return in;
}

// Takes in the values the loans did not cover and cuts a picture of cells
// into its faces. Runs without the GIL; a failure is left in `status`.
void fill_panorama(PanoramaIn& in)
{
    if (picture_of_cells(in.kind)) {
        if (!in.lent[0] && !copy_picture(in.inputs[0], in.picture)) {
            fail_memory(in.status);
            return;
        }
        Result<Panorama> cut = cut_picture(in.kind, in.picture, in.panorama.linear);
        if (!in.lent[0]) in.picture.pixels = {};
        if (!cut.ok()) {
            in.status = cut.status;
            return;
        }
        in.panorama = std::move(cut.value);
        return;
    }
    for (size_t f = 0; f < in.inputs.size(); ++f)
        if (!in.lent[f] && !copy_picture(in.inputs[f], in.panorama.faces[f])) {
            fail_memory(in.status);
            return;
        }
}

// What the library made, as arrays of the shapes the module takes: six
// arrays for the six-file kinds, one otherwise. For a kind stored as cells
// the faces are first put into their picture (without the GIL).
struct PanoramaOut {
    std::vector<Image> pictures;
    bool sequence = false;
};

PanoramaOut pictures_of(Panorama&& panorama, Status& status)
{
    PanoramaOut out;
    out.sequence = six_files(panorama.kind);
    if (picture_of_cells(panorama.kind)) {
        Result<Image> picture = assemble_picture(panorama);
        panorama.faces.clear();
        if (!picture.ok()) {
            status = picture.status;
            return out;
        }
        out.pictures.push_back(std::move(picture.value));
    } else {
        out.pictures = std::move(panorama.faces);
    }
    return out;
}

py::object arrays_of(PanoramaOut&& out)
{
    std::vector<py::array> arrays;
    for (Image& image : out.pictures)
        arrays.push_back(owning_array(std::move(image.pixels), image.height, image.width, image.channels));
    if (!out.sequence) return arrays[0];
    py::list list;
    for (py::array& a : arrays) list.append(a);
    return list;
}

// A list of sources is a list (or tuple) of (panorama, dict) pairs.
bool is_pair(py::handle item)
{
    return (PyTuple_Check(item.ptr()) || PyList_Check(item.ptr())) && py::len(item) == 2 &&
           PyDict_Check(py::reinterpret_borrow<py::sequence>(item)[1].ptr());
}

bool is_source_list(py::handle src)
{
    if (!PyTuple_Check(src.ptr()) && !PyList_Check(src.ptr())) return false;
    const py::sequence items = py::reinterpret_borrow<py::sequence>(src);
    return py::len(items) > 0 && is_pair(items[0]);
}

py::object convert_py(py::handle src, const std::string& src_kind, const std::string& dst_kind,
                      py::object size, py::object width, py::object height, py::object rotate,
                      py::object weight, py::kwargs options)
{
    const MapKind in_kind = parse_kind(src_kind, "src_kind");
    CallSettings settings;
    settings.target.kind = parse_kind(dst_kind, "dst_kind");
    settings.target.keep_alpha = true;

    // The size: a face size for the kinds with square faces, width and
    // height for p.
    const bool square = has_square_faces(settings.target.kind);
    auto whole = [](py::handle v, const char* name) { return whole_number(v, name, 1, 65535); };
    if (!is_target_kind(settings.target.kind)) {
        // The library refuses it, in its words, once the sources are read.
    } else if (square) {
        if (size.is_none() || !width.is_none() || !height.is_none())
            throw py::type_error(std::string("a target of kind ") + code_of(settings.target.kind) +
                                 " takes size= (its face size), not width= or height=");
        settings.target.face_size = whole(size, "size");
    } else {
        if (!size.is_none() || width.is_none() || height.is_none())
            throw py::type_error(std::string("a target of kind ") + code_of(settings.target.kind) +
                                 " takes width= and height=, not size=");
        settings.target.width = whole(width, "width");
        settings.target.height = whole(height, "height");
    }

    // The keywords: those of the call, then those of a single source.
    const bool list = is_source_list(src);
    Source single;
    std::vector<std::string> unknown;
    for (auto [key, value] : options) {
        const std::string name = key.cast<std::string>();
        if (const CallKeyword* k = find_call_keyword(name)) {
            k->set(value, settings);
        } else if (const SourceKeyword* s = find_source_keyword(name)) {
            if (list)
                throw py::type_error("convert() got " + name +
                                     "= with a list of sources: give it in each source's dict");
            s->set(value, single);
        } else {
            unknown.push_back(name);
        }
    }
    if (!unknown.empty()) throw py::type_error(unknown_keywords("convert()", unknown));
    if (list && (!rotate.is_none() || !weight.is_none()))
        throw py::type_error("convert() got rotate= or weight= with a list of sources: give them in each "
                             "source's dict");
    if (!rotate.is_none()) find_source_keyword("rotate")->set(rotate, single);
    if (!weight.is_none()) find_source_keyword("weight")->set(weight, single);

    // The sources. The same object named twice is one panorama.
    std::vector<std::unique_ptr<SourceIn>> panoramas;
    std::vector<Source> sources;
    std::vector<size_t> source_panorama;
    std::vector<PyObject*> seen;
    auto add = [&](py::handle object, const Source& settings_of_source, const std::string& what) {
        size_t index = 0;
        while (index < seen.size() && seen[index] != object.ptr()) ++index;
        if (index == seen.size()) {
            panoramas.push_back(describe_source(object, in_kind, what));
            seen.push_back(object.ptr());
        }
        sources.push_back(settings_of_source);
        source_panorama.push_back(index);
    };
    if (list) {
        const py::sequence items = py::reinterpret_borrow<py::sequence>(src);
        for (size_t i = 0; i < py::len(items); ++i) {
            const std::string what = "source " + std::to_string(i);
            py::handle item = items[i];
            if (!is_pair(item))
                throw py::type_error(what + ": a list of sources holds (panorama, dict) pairs");
            const py::sequence pair = py::reinterpret_borrow<py::sequence>(item);
            Source source;
            apply_source_dict(pair[1], source, what);
            add(pair[0], source, what);
        }
    } else {
        add(src, single, "src");
    }

    Status status;
    PanoramaOut out;
    {
        py::gil_scoped_release release;
        for (auto& in : panoramas) {
            fill_source(*in);
            if (!in->status.ok()) {
                status = in->status;
                break;
            }
        }
        if (status.ok()) {
            for (size_t i = 0; i < sources.size(); ++i) sources[i].view = &panoramas[source_panorama[i]]->view;
            Result<Panorama> result = convert(sources, settings.target, settings.options);
            // The copies of the sources are no longer needed (the arrays
            // themselves are let go later, with the GIL).
            for (auto& in : panoramas) in->copies = {};
            if (result.ok())
                out = pictures_of(std::move(result.value), status);
            else
                status = result.status;
        }
    }
    if (!status.ok()) raise_value_error(status);
    return arrays_of(std::move(out));
}

py::object read_py(py::handle path, const std::string& kind_code, const std::string& format_code,
                   py::handle return_linear)
{
    const MapKind kind = parse_kind(kind_code, "kind");
    const Format format = parse_format(format_code);
    const std::string base = base_of(path_text(path), kind, format);
    if (!PyBool_Check(return_linear.ptr())) throw py::type_error("return_linear must be True or False");
    Status status;
    PanoramaOut out;
    bool linear = false;
    {
        py::gil_scoped_release release;
        Result<Panorama> result = read(base, kind, format);
        if (result.ok()) {
            linear = result.value.linear;
            out = pictures_of(std::move(result.value), status);
        } else {
            status = result.status;
        }
    }
    if (!status.ok()) raise_os_error(status);
    py::object arrays = arrays_of(std::move(out));
    if (return_linear.ptr() == Py_True) return py::make_tuple(arrays, linear);
    return arrays;
}

std::vector<std::string> write_py(py::handle path, py::handle panorama, const std::string& kind_code,
                                  const std::string& format_code, py::object linear, py::object bits,
                                  py::object quality)
{
    const MapKind kind = parse_kind(kind_code, "kind");
    const Format format = parse_format(format_code);
    const std::string base = base_of(path_text(path), kind, format);
    if (!is_target_kind(kind))
        throw py::value_error(std::string("a panorama of kind ") + code_of(kind) + " cannot be written");
    std::unique_ptr<PanoramaIn> in;
    Loans loans;
    in = describe_panorama(panorama, kind, "panorama", loans);
    if (!linear.is_none()) {
        if (!PyBool_Check(linear.ptr())) throw py::type_error("linear must be True or False");
        in->panorama.linear = linear.ptr() == Py_True;
    }
    WriteOptions options;
    for (const auto& [name, value] : {std::pair{"bits", &bits}, std::pair{"quality", &quality}})
        if (!value->is_none()) find_write_keyword(name)->set(*value, options);
    if (options.bits != 0 && !format_writes_bits(format, options.bits)) {
        std::string sizes;
        for (int choice : {8, 16, 32})
            if (format_writes_bits(format, choice)) sizes += (sizes.empty() ? "" : " or ") + std::to_string(choice);
        throw py::value_error(std::string(code_of(format)) + " files are written with " + sizes + " bits, not " +
                              std::to_string(options.bits));
    }
    Status refused;
    WriteReport report;
    {
        py::gil_scoped_release release;
        fill_panorama(*in);
        if (!in->status.ok())
            refused = in->status;
        else if (!check_panorama(in->panorama, refused))
            refused.failed = true;
        else
            report = write(in->panorama, base, format, options);
    }
    if (!refused.ok()) raise_value_error(refused);
    if (!report.status.ok()) raise_os_error(report.status);
    return report.files;
}

const char* const kKindsHelp = R"(
Map kinds (codes as strings, any case; shapes are height x width, as numpy
gives them):
    p            longitude-latitude, one picture (target: width= and height=)
    c, u, i      cubemap, unicube, isocube as six faces: a sequence of six
                 N x N face arrays in the order xp, zn, xn, zp, yp, yn, each
                 as its file holds it (yp a half turn from the others' way
                 up, as in the file)
    cv, uv, iv   the same as a vertical cross: one 4N x 3N picture, as the
                 file holds it (zn and yn upside down in their cells)
    h, rd        HEALPix and rhombic dodecahedron: one 4N x 3N picture of
                 twelve cells, as the file holds it
    cg           the cube map of the graphics APIs as six faces: a sequence
                 of six N x N arrays in the order px, nx, py, ny, pz, nz
    cs, ct       the same six faces in one strip, N x 6N (cs) or 6N x N (ct)
    ch           the same six faces in a horizontal cross, 3N x 4N
    eac          equi-angular cubemap, one 2N x 3N picture of six cells
    b, m, r      mirror ball, mirror ball close-up, light probe: one picture
                 (sources only)
    persp, fish, dfish, cyl, merc, sg, oct  the camera kinds (perspective,
                 fisheye, dual fisheye, cylinder, Mercator, stereographic,
                 octahedral): one picture each (target: width= and height=),
                 at their default fields of view, lenses and discs; those
                 and the look are options of the command line only
For every kind but p and the camera kinds, size= is the face size N.
)";

const char* const kValuesHelp = R"(
Arrays and values:
    Every panorama array is height x width x channels, 3 (R, G, B) or 4
    (R, G, B, A) channels, rows from the top down.
    float32      the values as a float file (PFM) holds them: linear, no
                 1/255 step and no gamma.
    uint8        a byte b reads as b times the float nearest 1/255, exactly as
                 from an 8-bit file (0 gives 0.0, 255 gives 1.0).
    Other dtypes are refused (TypeError); convert them with .astype().
    Results are float32 arrays in the shapes above: one array, or a list of
    six for c, u, i and cg.
)";

const char* const kCopiesHelp = R"(
Copies:
    A float32 array is read where it lies, with no copy, when its channels
    and pixels are packed (strides of 4 and 4 x C bytes) and its rows lie a
    whole number of floats apart going down: a C-contiguous array, or a
    slice of rows and columns of one. The faces of a picture of cells (cv,
    uv, iv, h, rd, cs, ct, ch, eac) are read in their cells. Any other array
    is copied once into a picture of the library's: uint8 (the copy is the
    conversion to floats), and float32 of other strides (Fortran order,
    every other pixel, three channels of four, rows from the bottom up,
    unaligned memory). An array must not be changed by another thread while
    a call reads it. The results are made over the library's buffers: no
    copy, except that the faces of a result of cells are put into one
    picture. The work runs without the GIL, on the library's threads.
)";

std::string convert_doc()
{
    std::string doc = R"(convert(src, src_kind, dst_kind, size=None, width=None, height=None, rotate=(0, 0, 0), weight=1.0, **options)

Converts a panorama from one map kind to another, as the command line does:
every output pixel is the mean of four sub-samples, each looked up
bilinearly within one face of the source. The results are the command
line's, bit for bit, for the same values.

src         one panorama of kind src_kind (see the kinds below), or several
            to blend: a list of (panorama, dict) pairs, the dict holding that
            source's keywords (rotate, weight), e.g.
            [(day, {"weight": 0.5}), (night, {"rotate": (0, 45, 0), "weight": 0.5})].
            All sources must have one kind and one channel count.
src_kind    the sources' map kind, e.g. "p".
dst_kind    the map kind to make, e.g. "cv" (not b, m or r).
size        the face size N, for every target kind but p.
width, height  the size of a target of kind p.
rotate      a single source's turn (x, y, z) in degrees about x, y and z,
            R = Rx Ry Rz, as the command line's /x /y /z.
weight      a single source's weight (the command line's /a).

Options (keywords; any other keyword is a TypeError):
)";
    doc += keyword_help();
    doc += R"(
Source keywords (a single source's keyword arguments, or keys of each
source's dict in a list of sources):
)";
    doc += source_keyword_help();
    doc += kKindsHelp;
    doc += kValuesHelp;
    doc += kCopiesHelp;
    doc += R"(
Errors: a refusal of the library (a size outside its limits, sources that
disagree, a cross of the wrong shape) raises ValueError with the library's
message; arguments of the wrong type raise TypeError.

Example:
    pano = omniremap.read("room.pfm", "p", "pfm")        # H x W x 3 float32
    faces = omniremap.convert(pano, "p", "c", size=512)  # six 512 x 512 x 3
    cross = omniremap.convert(pano, "p", "cv", size=512, rotate=(0, 90, 0))
)";
    return doc;
}

const char* const kReadDoc = R"(read(path_or_base, kind, format, *, return_linear=False)

Reads a panorama's files, as the command line reads a source, and returns
its arrays in the shapes convert() takes (see help(omniremap.convert) for
every kind): a list of six face arrays for c, u and i (xp, zn, xn, zp, yp,
yn, each as its file holds it) and for cg (px, nx, py, ny, pz, nz); for
every other kind one float32 array of height x width x 3 or 4, the picture
of the file (cells and all for cv, uv, iv, h, rd, cs, ct, ch and eac).

path_or_base  the base name the kind's suffixes and the format's extension
              are added to ("out/room" reads out/room_cross.pfm for cv), or
              the name of one of its files ("out/room_cross.pfm"): a name
              ending in one of the kind's suffixes for the format is taken
              for a file name. A str or os.PathLike. file_names() gives the
              names.
kind          the map kind, e.g. "p", "cv", "c".
format        "ppm", "pfm", "tga", "png", "jpg", "exr", "hdr" or "tif" (those
              of this build: omniremap.formats).
return_linear with True, returns (arrays, linear): linear is True when the
              values are those of a float file (pfm, exr, hdr, a float
              tif), which write() raises to 1/2.2 into an integer format,
              as the command line does; pass it on as write(..., linear=).

Values: float32 always. A float format (pfm, exr, hdr, a float tif) gives its
values as stored; an 8-bit sample b (ppm, tga, jpg, 8-bit png and tif) reads
as b times the float nearest 1/255 (so 255 is 1.0), exactly the values
convert() makes of a uint8 array of the same bytes; a 16-bit sample v as
the smallest float not below v / 65535. The arrays are made over the
library's buffers (no copy, except that a picture of cells is put together
from its faces).

Errors: a file that is missing or cannot be read raises OSError with the
library's message (e.g. "No such image:room.ppm!").
)";

const char* const kWriteDocHead = R"(write(path_or_base, panorama, kind, format, linear=None, bits=None, quality=None)

Writes a panorama, given as convert() returns it (one array, or six face
arrays for c, u, i and cg), to the files of its kind and returns their names
in the order written. The base name and file names are as for read():
write("out/pano", cross, "cv", "pfm") writes out/pano_cross.pfm.

kind      a target kind (not b, m or r); the arrays must have its shapes.
format    "ppm", "pfm", "tga", "png", "jpg", "exr", "hdr" or "tif". Four
          channels keep their alpha in tga, png, exr and tif
          (omniremap.alpha_formats); jpg and hdr take three, ppm and pfm
          refuse four (OSError "Only support 3 channels!"): convert with
          keep_alpha=False for them.
linear    whether the values are linear, as read from a float file: writing
          linear values to an 8-bit or 16-bit format raises each to the
          power 1/2.2 first, as the command line does from a float format
          (pfm, exr, hdr, float tif) to an integer one. None (the
          default) means True for float32 arrays and False for uint8 ones
          (whose bytes are first read as b times the float nearest 1/255).
          To write floats that came from an 8-bit file back without the
          gamma step, pass linear=False.
)";
const char* const kWriteDocTail = R"(
The values go to the file as the library writes them: for 8-bit formats v
times 255 truncated, 0 below 0, 255 from 1 up. The arrays are copied once
(lent without a copy when they are arrays this module made); the writing
runs without the GIL.

Errors: arrays of the wrong shape or faces that disagree raise ValueError;
a file that cannot be written (a missing directory, say) raises OSError with
the library's message.
)";

// The arguments' help, then the table's keywords, then the rest.
std::string write_doc() { return std::string(kWriteDocHead) + write_keyword_help() + kWriteDocTail; }

}  // namespace

}  // namespace omniremap::python

namespace py = pybind11;
namespace om = omniremap;

PYBIND11_MODULE(omniremap, m)
{
    m.doc() = R"(Spherical panoramas on numpy arrays: convert between map kinds, read and write files.

    omniremap.convert(src, src_kind, dst_kind, size=..., ...)   resample
    omniremap.read(path_or_base, kind, format)                  read files
    omniremap.write(path_or_base, panorama, kind, format)       write files
    omniremap.file_names(base, kind, format)                    names of a panorama's files

    omniremap.kinds        the map kind codes, "c" ... "eac"
    omniremap.formats      the file formats this build reads and writes
    omniremap.alpha_formats  those of them that store alpha (the command
                           line keeps four channels only for them)
    omniremap.__version__  the library's version

Arrays are height x width x channels (3 or 4), float32 (values as in a
float file) or uint8 (values as in an 8-bit file). See help(omniremap.convert)
for the map kinds, the face order and the options.)";
    m.attr("__version__") = om::version();
    // Each docstring starts with its own signature, in Python's words.
    py::options options;
    options.disable_function_signatures();

    py::list kinds;
    for (om::MapKind kind : om::all_kinds()) kinds.append(om::code_of(kind));
    m.attr("kinds") = py::tuple(kinds);
    py::list formats;
    for (om::Format f : om::all_formats())
        if (om::has_format(f)) formats.append(om::code_of(f));
    m.attr("formats") = py::tuple(formats);
    py::list alpha_formats;
    for (om::Format f : om::all_formats())
        if (om::has_format(f) && om::format_keeps_alpha(f)) alpha_formats.append(om::code_of(f));
    m.attr("alpha_formats") = py::tuple(alpha_formats);

    static const std::string convert_doc = om::python::convert_doc();
    m.def("convert", &om::python::convert_py, convert_doc.c_str(), py::arg("src"), py::arg("src_kind"),
          py::arg("dst_kind"), py::arg("size") = py::none(), py::arg("width") = py::none(),
          py::arg("height") = py::none(), py::arg_v("rotate", py::none(), "(0, 0, 0)"),
          py::arg_v("weight", py::none(), "1.0"));
    m.def("read", &om::python::read_py, om::python::kReadDoc, py::arg("path_or_base"), py::arg("kind"),
          py::arg("format"), py::kw_only(), py::arg("return_linear") = false);
    static const std::string write_doc = om::python::write_doc();
    m.def("write", &om::python::write_py, write_doc.c_str(), py::arg("path_or_base"), py::arg("panorama"),
          py::arg("kind"), py::arg("format"), py::arg("linear") = py::none(), py::arg("bits") = py::none(),
          py::arg("quality") = py::none());
    m.def(
        "file_names",
        [](py::handle base, const std::string& kind, const std::string& format) {
            return om::file_names(om::python::path_text(base), om::python::parse_kind(kind, "kind"),
                                  om::python::parse_format(format));
        },
        R"(file_names(base, kind, format)

The names of the files a panorama of `kind` has under the base name `base`,
in the order they are written and read: ["out/pano.pfm"] for ("out/pano",
"p", "pfm"), ["out/pano_cross.pfm"] for cv, six names for c, u and i
(out/pano.xp.pfm, .zn, .xn, .zp, .yp, .yn) and for cg (out/pano_px.pfm,
_nx, _py, _ny, _pz, _nz).)",
        py::arg("base"), py::arg("kind"), py::arg("format"));
}
