// The Python module omniremap: the library's read, convert and write on
// numpy arrays. Arrays come back over the library's own buffers; convert()
// reads float32 arrays where they lie (views) when their layout allows and
// copies the others once; write() lends this module's arrays to the library
// and copies the others once. The work runs without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "array_buffers.h"
#include "keywords.h"
#include "omniremap/file_io.h"
#include "omniremap/files.h"
#include "omniremap/format_guess.h"
#include "omniremap/lighting.h"
#include "omniremap/omniremap.h"
#include "omniremap/raw_frames.h"

namespace omniremap::python {

namespace {


// Joins the codes with commas for error messages. They come from the library's own list, so a new
// kind shows up without a change here.
std::string kind_codes()
{
    std::string codes;
    for (MapKind kind : all_kinds()) codes += std::string(codes.empty() ? "" : ", ") + code_of(kind);
    return codes;
}

// The single way from a code to a MapKind in this module. The parameter what is the name of the
// argument the caller used, so that a bad src_kind and a bad dst_kind read differently.
MapKind parse_kind(const std::string& code, const char* what)
{
    MapKind kind;
    if (!kind_from_code(code, kind))
        throw py::value_error(std::string(what) + ": unknown map kind '" + code + "'; the kinds are " +
                              kind_codes());
    return kind;
}

// As parse_kind(), but an unknown code lists all formats the library knows by name, including
// those this build may not have; module.formats is the narrower list.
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
    // A copy is trimmed, since the messages may end in a newline made for a terminal and Python
    // adds its own.
    std::string text = status.message;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // An exception with an empty text would tell the user nothing, so a failure without a message
    // gets a fixed sentence.
    return text.empty() ? std::string("the library refused the call") : text;
}

// What a failure is raised as, by the cause the library gives it:
// MemoryError when memory ran out, OSError for files that cannot be found,
// opened, read or written or whose bytes are not their format's,
// ValueError for values refused (sizes, shapes, sources that disagree).
// What a build or format cannot do is the file's fault when reading
// (OSError, as for a file of a kind the library does not decode) and the
// values' when converting or writing (four channels for PPM). A failure
// without a cause is the call's: `cause`.
enum class Cause { value, read, write };

// Needs the GIL, so callers leave their gil_scoped_release block with a Status in hand and call
// this afterwards. It never returns: the Python error is set first and the C++ exception then
// carries it out through pybind11.
[[noreturn]] void raise_failure(const Status& status, Cause cause)
{
    const std::string text = message_of(status);
    // The starting type counts only for a failure whose code has no case below. With such a code,
    // a failed write gives OSError and a failed conversion ValueError.
    PyObject* type = cause == Cause::value ? PyExc_ValueError : PyExc_OSError;
    switch (status.error()) {
    case ErrorCode::out_of_memory: type = PyExc_MemoryError; break;
    case ErrorCode::io:
    case ErrorCode::format: type = PyExc_OSError; break;
    case ErrorCode::invalid_argument: type = PyExc_ValueError; break;
    // The one code whose meaning depends on the caller: an unsupported file is an OSError when
    // reading, while an unsupported request to write or convert is a ValueError.
    case ErrorCode::unsupported: type = cause == Cause::read ? PyExc_OSError : PyExc_ValueError; break;
    default:
        // rfind with position 0 tests only the start of the text. It catches running out of memory
        // in a failure that came without the matching code.
        if (text.rfind("Not enough memory", 0) == 0) type = PyExc_MemoryError;
        break;
    }
    PyErr_SetString(type, text.c_str());
    throw py::error_already_set();
}

// A read that failed on a file that is not there: FileNotFoundError (an
// OSError) with errno ENOENT, and the library's message as its text (the
// file's name is in it), as for any other failure.
[[noreturn]] void raise_read_failure(const Status& status, const std::vector<std::string>& files)
{
    // The files are looked at only after the read has failed, to choose the exception's type. The
    // first name that does not exist decides; when all of them exist, the failure is raised by its
    // code like any other.
    const py::module_ os = py::module_::import("os");
    for (const std::string& file : files)
        if (!os.attr("path").attr("exists")(file).cast<bool>()) {
            // The exception is built as an object, not set from a text, because errno has to be
            // put on it. An OSError made from one argument has errno None, and code that tests for
            // ENOENT would miss it.
            py::object error = py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(message_of(status));
            error.attr("errno") = py::module_::import("errno").attr("ENOENT");
            PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
            throw py::error_already_set();
        }
    raise_failure(status, Cause::read);
}

// A format= argument: a str.
std::string format_text(py::handle format)
{
    // Checked by hand so that a wrong type gives a sentence with an example in place of pybind11's
    // list of signatures.
    if (!py::isinstance<py::str>(format))
        throw py::type_error("format must be a str such as \"png\", or None, not " +
                             std::string(py::str(py::type::handle_of(format).attr("__name__"))));
    return format.cast<std::string>();
}

// An os.PathLike or str as a file name.
std::string path_text(py::handle path)
{
    // os.fspath returns a str as it is, calls __fspath__ on path objects and raises TypeError for
    // anything else.
    py::object text = py::module_::import("os").attr("fspath")(path);
    // os.fspath also lets bytes through, so the result has to be tested again: b"room.png" is
    // refused here.
    if (!py::isinstance<py::str>(text)) throw py::type_error("the path must be a str or os.PathLike of str");
    return text.cast<std::string>();
}

// A base name, or the name of one of the panorama's files ("room.pfm",
// "room.xp.pfm", "room_cross.pfm", "room_cross.JPG", "room.jpeg"), as the
// name the library takes: the kind's suffix taken out, the extension as
// the caller spelt it kept (the library reads and writes any case of the
// format's extensions, .jpeg and .tiff too).
std::string base_of(const std::string& path, MapKind kind, Format format)
{
    // Traced for "room_cross.JPG" with kind cv and format jpg: the stem is "room_cross", the
    // kind's suffix without its extension is "_cross", and the result is "room" plus the caller's
    // own ".JPG". The library then adds the suffix again and arrives at the same file.
    const size_t extension = format_extension_length(path);
    Format named;
    // A name without an extension, or with one of another format, is a base name already and goes
    // through untouched.
    if (extension == 0 || !format_from_name(path, named) || named != format) return path;
    const std::string stem = path.substr(0, path.size() - extension);
    const std::string own = std::string(".") + code_of(format);
    // file_names() with an empty base gives just what the kind adds to a name. A kind of six files
    // has six such endings, and naming any one of them leads to the same base.
    for (std::string suffix : file_names("", kind, format)) {
        suffix.resize(suffix.size() - own.size());
        // An empty suffix, as for a kind stored under its plain name, has nothing to take off. The
        // size test keeps a name made of the suffix alone, "_cross.pfm", from turning into an
        // empty base.
        if (!suffix.empty() && stem.size() > suffix.size() &&
            stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
            return stem.substr(0, stem.size() - suffix.size()) + path.substr(stem.size());
    }
    return path;
}

// Upper-cases the ASCII letters only, without the locale: "png" becomes "PNG" in the message about
// a wrongly named file.
std::string upper_code(Format format)
{
    std::string code = code_of(format);
    for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return code;
}

// A directory does not count as a file, so a folder called "room.png" beside "room.pfm" does not
// make the name ambiguous. Any failure of stat, including a path that may not be searched, counts
// as "not there".
bool file_exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The format of read(..., format=None), as the command line finds a source's
// without /it: the name's extension when it has one ("room.jpg",
// "ROOM.JPG"); otherwise the one format under whose extensions the
// panorama's first file exists (OSError when its first bytes show another
// format: the library would not read it under that name).
// FileNotFoundError when there is none, ValueError when several are.
Format format_for_read(const std::string& name, MapKind kind)
{
    Format format;
    // An extension in the name settles the format without a look at the disk; a missing file is
    // then found out by the read itself.
    if (format_from_name(name, format)) return format;
    std::vector<std::string> found;
    // A starting value that is never returned as such: chosen is handed back only when exactly one
    // file was found, and it was set with that file.
    Format chosen = Format::ppm;
    for (Format candidate : all_formats()) {
        const std::vector<std::string> names = named_files(naming_for_read(name, kind, candidate), kind, candidate);
        // Only the first of the panorama's files is looked for. If a later face is missing, the
        // read reports it by name.
        if (names.empty() || !file_exists(names[0])) continue;
        found.push_back(names[0]);
        chosen = candidate;
        // The library reads a file by its name: one whose first bytes show
        // another format cannot be read under it.
        Format shown = candidate;
        // When the first bytes do not identify a format the candidate stands and the read decides.
        // When they show another one the search stops at once, even if a later candidate would
        // have fitted.
        if (format_from_file(names[0], shown) && shown != candidate)
            raise_failure(Status::failure(ErrorCode::format, names[0] + " holds a " + upper_code(shown) + " file under a " +
                                          upper_code(candidate) + " name: rename it to ." + code_of(shown)),
                          Cause::read);
    }
    if (found.size() == 1) return chosen;
    // Nothing was found, so the error is built with errno ENOENT by hand, in the same form
    // raise_read_failure() gives it.
    if (found.empty()) {
        py::object error = py::reinterpret_borrow<py::object>(PyExc_FileNotFoundError)(
            name + " names no file: none is found under it with a format's extension (give format=, or the "
                   "name with its extension)");
        error.attr("errno") = py::module_::import("errno").attr("ENOENT");
        PyErr_SetObject(PyExc_FileNotFoundError, error.ptr());
        throw py::error_already_set();
    }
    std::string list;
    // The separators make a readable list: two files give "a and b", three give "a, b and c".
    for (size_t i = 0; i < found.size(); ++i)
        list += (i == 0 ? "" : i + 1 == found.size() ? " and " : ", ") + found[i];
    throw py::value_error(name + " names " + list + ": give format=, or the name with its extension");
}

// The format of write(..., format=None): the name's extension.
Format format_for_write(const std::string& name)
{
    // Goes by the name alone, unlike format_for_read(): the files to be written need not exist
    // yet, so the disk cannot tell.
    Format format;
    if (format_from_name(name, format)) return format;
    throw py::value_error(name + " has no format's extension (.ppm, .pfm, .tga, .png, .jpg, .exr, .hdr, .tif): "
                                 "give format=, or the name with its extension");
}

// A copy of an array that found no memory, raised as MemoryError.
void fail_memory(Status& status)
{
    // Leaves a Status instead of throwing, because its callers run without the GIL and may not
    // create a Python exception. The entry point raises it once the GIL is back.
    status = Status::failure(ErrorCode::out_of_memory, "Not enough memory for a copy of an array\n");
}

// The arrays of one panorama handed in: six face arrays for the six-file
// kinds, one picture otherwise.
std::vector<PictureInput> describe_arrays(py::handle object, MapKind kind, const std::string& what)
{
    // Yields six inputs or one, and the code after it relies on that: inputs[0] is always there,
    // and for a kind of cells it is the whole picture.
    std::vector<PictureInput> inputs;
    if (six_files(kind)) {
        const bool graphics = kind == MapKind::cg;
        // A single array of shape 6 x N x N x 3 passes this test, as numpy arrays are sequences
        // too, and gives its six faces by index. A str is a sequence as well and is refused
        // explicitly.
        if (!PySequence_Check(object.ptr()) || py::isinstance<py::str>(object) || py::len(object) != 6)
            throw py::type_error(what + ": a panorama of kind " + code_of(kind) +
                                 " is a sequence of six face arrays, " +
                                 (graphics ? "px, nx, py, ny, pz, nz" : "xp, zn, xn, zp, yp, yn"));
        // These are the positions in the caller's sequence, used only to name a face in messages.
        // The two orders differ, so a cg cube handed in as c would have its faces in the wrong
        // places without an error.
        static const char* const names[6] = {"xp", "zn", "xn", "zp", "yp", "yn"};
        static const char* const graphics_names[6] = {"px", "nx", "py", "ny", "pz", "nz"};
        const py::sequence faces = py::reinterpret_borrow<py::sequence>(object);
        for (int f = 0; f < 6; ++f)
            inputs.push_back(
                describe_picture(faces[f], (what + " face " + (graphics ? graphics_names : names)[f]).c_str()));
        // The faces are one panorama, of one sample type and one channel
        // layout, as six files of one format are.
        const char* const* face_names = graphics ? graphics_names : names;
        // Face 0 is the reference, since the callers take the dtype, the layout and the linear
        // flag of a panorama from inputs[0] alone. A face that differed would be treated by the
        // wrong rule if it were not refused here.
        for (int f = 1; f < 6; ++f) {
            const PictureInput& face = inputs[size_t(f)];
            // A differing dtype is a TypeError, while a differing shape or linear flag is a
            // ValueError: the first is about the type of the array, the others about what it
            // holds.
            if (face.dtype != inputs[0].dtype)
                throw py::type_error(what + ": the six faces must have one dtype, but face " + face_names[f] +
                                     " is " + name_of(face.dtype) + " and face " + face_names[0] + " " +
                                     name_of(inputs[0].dtype));
            if (face.layout != inputs[0].layout || face.channels != inputs[0].channels)
                throw py::value_error(what + ": the six faces must have one shape, but face " + face_names[f] +
                                      " has " + std::to_string(face.array.ndim()) + " dimensions and " +
                                      std::to_string(face.channels) + " channels, face " + face_names[0] + " " +
                                      std::to_string(inputs[0].array.ndim()) + " and " +
                                      std::to_string(inputs[0].channels));
            // This can happen with arrays that look alike: a float32 face the module read from an
            // 8-bit file is not linear, while one made with numpy is.
            if (face.linear != inputs[0].linear)
                throw py::value_error(what + ": the six faces must all be linear or all not, but face " +
                                      face_names[f] + (face.linear ? " is" : " is not") + " and face " +
                                      face_names[0] + (inputs[0].linear ? " is" : " is not"));
        }
    } else {
        inputs.push_back(describe_picture(object, what.c_str()));
    }
    return inputs;
}

// One source of convert(), from its arrays to the library's view of them.
// Described with the GIL held; filled without it: the arrays that cannot be
// read where they lie (float64, grey, other strides) are copied into pictures of
// its own, and a picture of cells is seen as views of its cells.
struct SourceIn {
    // The kind of the arrays handed in. fill_source() decides by it whether the picture is cut
    // into cells.
    MapKind kind = MapKind::p;
    // A stereo pair: one picture of two eyes, which the library cuts, so a
    // kind of cells is not cut into faces here.
    bool pair = false;
    // Holds references to the numpy arrays, so the object has to be destroyed with the GIL held.
    // It also keeps the memory alive that the view below points into.
    std::vector<PictureInput> inputs;
    // Starts as what the arrays carry and is overwritten by a linear= keyword before fill_source()
    // reads it; a change after that has no effect on the view.
    bool linear = true;
    std::vector<Image> copies;  // one per input; empty for those read in place
    // Owns no pixels. It points into the numpy arrays and into copies, so it is valid only while
    // both are in place.
    PanoramaView view;
    // Where fill_source() leaves a failure, since it runs without the GIL and cannot raise.
    Status status;
};

// The half of the work that touches Python objects. It reads shapes, types and flags and copies no
// pixels; fill_source() does that later with the GIL released.
std::unique_ptr<SourceIn> describe_source(py::handle object, MapKind kind, bool pair, const std::string& what)
{
    auto in = std::make_unique<SourceIn>();
    in->kind = kind;
    in->pair = pair;
    in->inputs = describe_arrays(object, kind, what);
    in->linear = in->inputs[0].linear;
    // One empty Image for each input, so that copies[i] always belongs to inputs[i], whether or
    // not that input ends up being copied.
    in->copies.resize(in->inputs.size());
    return in;
}

// Builds the view the library reads. Call it once, after describe_source() and after any change to
// in.linear, and look at in.status before using in.view.
void fill_source(SourceIn& in)
{
    std::vector<ImageView> pictures;
    for (size_t i = 0; i < in.inputs.size(); ++i) {
        const PictureInput& input = in.inputs[i];
        // The array's layout already suits the library, so only a view is made and copies[i] stays
        // empty.
        if (input.viewable) {
            pictures.push_back(view_in_place(input));
            continue;
        }
        // The sizes go in first and the samples second; the copy is also where integer and float64
        // samples become floats and grey becomes three channels.
        size_picture(input, in.copies[i]);
        if (!copy_picture(input, in.copies[i])) {
            fail_memory(in.status);
            return;
        }
        // The view points into in.copies[i]. That vector got its full length in describe_source()
        // and does not grow here, so the Image stays where it is.
        pictures.push_back(view_of(in.copies[i]));
    }
    const bool linear = in.linear;
    // A picture of cells arrives as one array but is wanted as faces. cell_views() gives views
    // into the same pixels, so cutting costs no copy, and it refuses a picture whose shape does
    // not fit the kind. A stereo pair skips this and goes on whole.
    if (picture_of_cells(in.kind) && !in.pair) {
        Result<PanoramaView> cells = cell_views(in.kind, pictures[0], linear);
        if (!cells.ok()) {
            in.status = cells.status;
            return;
        }
        in.view = std::move(cells.value);
        return;
    }
    // Reached by kinds of one plain picture, by six separate faces and by stereo pairs; in each
    // case the views go on in the order the arrays were given.
    in.view.kind = in.kind;
    in.view.linear = linear;
    in.view.faces = std::move(pictures);
}

// One panorama handed to write(), from its arrays to the library's
// Panorama. Made with the GIL held (describe, lend); filled without it
// (copy, cut).
struct PanoramaIn {
    // The kind decides which of the two stores below is used: the picture for kinds of cells, the
    // faces of the panorama for the rest.
    MapKind kind = MapKind::p;
    std::vector<PictureInput> inputs;
    // Runs parallel to inputs: true where the array's own memory was lent to the Image, false
    // where fill_panorama() still has to copy the samples.
    std::vector<bool> lent;
    Image picture;  // the one picture of a kind stored as cells
    // What write() and write_memory() take in the end. For a kind of cells it has no faces until
    // fill_panorama() has cut the picture; only its kind and linear flag are set before.
    Panorama panorama;
    Status status;
};

// The half that needs the GIL: the arrays are described, the images sized, and memory lent where
// possible. The loans belong to the caller because they must last until the file is written.
std::unique_ptr<PanoramaIn> describe_panorama(py::handle object, MapKind kind, const std::string& what,
                                              Loans& loans)
{
    auto in = std::make_unique<PanoramaIn>();
    in->kind = kind;
    in->inputs = describe_arrays(object, kind, what);
    in->panorama.kind = kind;
    in->panorama.linear = in->inputs[0].linear;
    if (picture_of_cells(kind)) {
        // The Image gets its width, height and channels before lend() is asked, for a loan
        // supplies only the samples.
        size_picture(in->inputs[0], in->picture);
        in->lent.push_back(loans.lend(in->inputs[0], in->picture));
    } else {
        // All faces are created before the first one is lent, so that the vector does not grow
        // afterwards and move an Image that lend() has already been given.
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
        // An array that was lent is already in the picture, so the copy, and with it the chance of
        // running out of memory, is skipped.
        if (!in.lent[0] && !copy_picture(in.inputs[0], in.picture)) {
            fail_memory(in.status);
            return;
        }
        // The linear flag is handed over again because the cut makes a new Panorama that replaces
        // the one described earlier. A linear= keyword has already been stored in it by then.
        Result<Panorama> cut = cut_picture(in.kind, in.picture, in.panorama.linear);
        // The faces now hold the values, so a copied picture is freed before the file is written
        // and does not double the memory. A lent one is left alone: its memory belongs to the
        // array and goes back through the loans.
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
// The arrays are made of `dtype` and `layout` (encode_picture), without
// the GIL, then wrapped with it.
struct PanoramaOut {
    // Empty after a failure. arrays_of() takes the first element without a test, so the status has
    // to be checked before it is called.
    std::vector<EncodedPicture> pictures;
    // True for the kinds of six files. It is kept here because the Panorama, and its kind with it,
    // is gone by the time the arrays are made.
    bool sequence = false;
};

// Uses up the panorama: its faces are moved out or cleared on the way, so that the pixels are not
// held twice for longer than needed. It touches no Python object, and a failure goes into status
// beside an empty result.
PanoramaOut pictures_of(Panorama&& panorama, Dtype dtype, Layout layout, Status& status)
{
    PanoramaOut out;
    // Read before the faces are moved. It depends on the kind alone, not on the number of
    // pictures.
    out.sequence = six_files(panorama.kind);
    std::vector<Image> pictures;
    if (picture_of_cells(panorama.kind)) {
        Result<Image> picture = assemble_picture(panorama);
        // The assembled picture has its own pixels, so the faces are dropped before encoding
        // starts and makes yet another buffer.
        panorama.faces.clear();
        if (!picture.ok()) {
            status = picture.status;
            return out;
        }
        pictures.push_back(std::move(picture.value));
    } else {
        pictures = std::move(panorama.faces);
    }
    for (Image& picture : pictures) {
        // The slot is made first and filled in place. If encoding fails, the whole list is
        // cleared, so that a caller never sees five good faces and one empty one.
        out.pictures.emplace_back();
        if (!encode_picture(std::move(picture), dtype, layout, panorama.linear, out.pictures.back())) {
            status = Status::failure(ErrorCode::out_of_memory,
                                     "Not enough memory for the result's " + std::string(name_of(dtype)) + " array\n");
            out.pictures.clear();
            return out;
        }
    }
    return out;
}

// Needs the GIL and a PanoramaOut from a pictures_of() that succeeded. Each picture is moved into
// its array, so out is spent afterwards.
py::object arrays_of(PanoramaOut&& out)
{
    std::vector<py::array> arrays;
    for (EncodedPicture& picture : out.pictures) arrays.push_back(encoded_array(std::move(picture)));
    // One picture is returned as the bare array, without a list around it; the kinds of six files
    // give a list, in the order the faces had.
    if (!out.sequence) return arrays[0];
    py::list list;
    for (py::array& a : arrays) list.append(a);
    return list;
}

// A list of sources is a list (or tuple) of (panorama, dict) pairs.
bool is_pair(py::handle item)
{
    // Tests in order of need: a tuple or list, then its length, and only then item 1. The dict is
    // what marks a pair, so a pair of arrays is not one.
    return (PyTuple_Check(item.ptr()) || PyList_Check(item.ptr())) && py::len(item) == 2 &&
           PyDict_Check(py::reinterpret_borrow<py::sequence>(item)[1].ptr());
}

// Tells several sources from one panorama of six faces, which may be a list as well. Only the
// first item is looked at: an array there means faces, a (panorama, dict) pair means sources. An
// empty list is not a source list and is refused later as a panorama.
bool is_source_list(py::handle src)
{
    if (!PyTuple_Check(src.ptr()) && !PyList_Check(src.ptr())) return false;
    const py::sequence items = py::reinterpret_borrow<py::sequence>(src);
    return py::len(items) > 0 && is_pair(items[0]);
}

// The target and the keywords of a call of convert() or Plan(): the size
// options of the target kind, the keywords of the call, and those of a
// single source into `single` (refused with a list of sources).
CallSettings parse_settings(const char* function, const std::string& dst_kind, py::object size, py::object width,
                            py::object height, py::object rotate, py::object weight, py::kwargs options, bool list,
                            Source& single)
{
    // Works through the size, the keywords in options and then rotate and weight. Nothing is
    // converted here, so a mistake in the arguments is reported before any pixels are read.
    CallSettings settings;
    settings.target.kind = parse_kind(dst_kind, "dst_kind");
    // Set before the keywords are applied, so that keep_alpha=False can still change it.
    settings.target.keep_alpha = true;

    // The size: a face size for the kinds with square faces, width and
    // height for p.
    const bool square = has_square_faces(settings.target.kind);
    // Sizes given by the user run from 1 to 65535; 0 is refused, and so is a float such as 512.0.
    auto whole = [](py::handle v, const char* name) { return whole_number(v, name, 1, 65535); };
    if (!is_target_kind(settings.target.kind)) {
        // The library refuses it, in its words, once the sources are read.
    } else if (square) {
        // None means "not given". Width or height beside size is an error and not ignored, since
        // it would suggest a shape the result does not have.
        if (size.is_none() || !width.is_none() || !height.is_none())
            throw py::type_error(std::string("a target of kind ") + code_of(settings.target.kind) +
                                 " takes size= (its face size), not width= or height=");
        settings.target.face_size = whole(size, "size");
    } else {
        // Both are needed for the kinds without square faces: width=1024 alone is refused, as no
        // height is derived from it.
        if (!size.is_none() || width.is_none() || height.is_none())
            throw py::type_error(std::string("a target of kind ") + code_of(settings.target.kind) +
                                 " takes width= and height=, not size=");
        settings.target.width = whole(width, "width");
        settings.target.height = whole(height, "height");
    }

    // The keywords: those of the call, then those of a single source.
    std::vector<std::string> unknown;
    // The keywords that are not named parameters of the Python function arrive here. Known ones
    // take effect in the order given; unknown ones are kept for one message at the end.
    for (auto [key, value] : options) {
        const std::string name = key.cast<std::string>();
        // The call's table is asked first, so a name present in both tables would belong to the
        // call and never reach the source.
        if (const CallKeyword* k = find_call_keyword(name)) {
            k->set(value, settings);
        } else if (const SourceKeyword* s = find_source_keyword(name)) {
            // With a list it would be unclear which source is meant, so the call is refused and
            // the message points to the dicts.
            if (list)
                throw py::type_error(std::string(function) + " got " + name +
                                     "= with a list of sources: give it in each source's dict");
            s->set(value, single);
        } else {
            unknown.push_back(name);
        }
    }
    if (!unknown.empty()) throw py::type_error(unknown_keywords(function, unknown));
    // rotate and weight are named parameters of the Python functions, so they are not in options
    // and need the same refusal of their own.
    if (list && (!rotate.is_none() || !weight.is_none()))
        throw py::type_error(std::string(function) + " got rotate= or weight= with a list of sources: give them in each "
                             "source's dict");
    // Goes through the table's setter, so that rotate= and {"rotate": ...} have the same checks.
    // The lookup needs no null test because both rows are in the table.
    if (!rotate.is_none()) find_source_keyword("rotate")->set(rotate, single);
    if (!weight.is_none()) find_source_keyword("weight")->set(weight, single);

    return settings;
}

// Runs in three stages: with the GIL, the arguments are parsed and the arrays described; without
// it, samples are copied, converted and encoded; with it again, an error is raised or the arrays
// are wrapped. Keep Python objects out of the middle stage.
py::object convert_py(py::handle src, const std::string& src_kind, const std::string& dst_kind,
                      py::object size, py::object width, py::object height, py::object rotate,
                      py::object weight, py::kwargs options)
{
    const MapKind in_kind = parse_kind(src_kind, "src_kind");
    const bool list = is_source_list(src);
    // Filled from the keywords of the call when there is one source. With a list it keeps its
    // defaults and is not used.
    Source single;
    CallSettings settings = parse_settings("convert()", dst_kind, size, width, height, rotate, weight, options, list, single);

    // The sources. The same object named twice is one panorama (once as a
    // stereo pair, once as one picture for both eyes, it is two).
    std::vector<std::unique_ptr<SourceIn>> panoramas;
    std::vector<Source> sources;
    // sources[i] reads from panoramas[source_panorama[i]]. For a list that names a, b and a again,
    // the indices are 0, 1, 0 and only two panoramas are described and copied.
    std::vector<size_t> source_panorama;
    // Parallel to panoramas. Objects are compared by identity, not by content: two equal arrays
    // are two panoramas. The addresses stay valid because src holds the objects for the whole
    // call.
    std::vector<std::pair<PyObject*, bool>> seen;
    auto add = [&](py::handle object, const Source& settings_of_source, const std::string& what) {
        // The stereo flag is part of the key because a pair is kept whole while a single picture
        // of cells is cut, so the two need different views of the same array.
        const std::pair<PyObject*, bool> key{object.ptr(), settings_of_source.stereo != StereoLayout::none};
        size_t index = 0;
        while (index < seen.size() && seen[index] != key) ++index;
        // The index is one past the end when nothing matched, which is exactly where the new entry
        // goes, so the same number serves both cases.
        if (index == seen.size()) {
            panoramas.push_back(describe_source(object, in_kind, key.second, what));
            seen.push_back(key);
        }
        // Pushed once for each source, known panorama or not; the settings belong to the source,
        // while the pixels may be shared. The pixel view is put in later, as it does not exist
        // yet.
        sources.push_back(settings_of_source);
        source_panorama.push_back(index);
    };
    if (list) {
        const py::sequence items = py::reinterpret_borrow<py::sequence>(src);
        for (size_t i = 0; i < py::len(items); ++i) {
            const std::string what = "source " + std::to_string(i);
            py::handle item = items[i];
            // is_source_list() looked at the first item only, so a later one of the wrong form is
            // caught here, with its number in the message.
            if (!is_pair(item))
                throw py::type_error(what + ": a list of sources holds (panorama, dict) pairs");
            const py::sequence pair = py::reinterpret_borrow<py::sequence>(item);
            Source source;
            // Must come before add(), which reads the stereo setting from source to build its key.
            apply_source_dict(pair[1], source, what);
            add(pair[0], source, what);
        }
    } else {
        add(src, single, "src");
    }

    // The results: of the first source's dtype unless told; grey when every
    // source is (shaped as the first), since grey is taken in as three equal
    // channels and gives three equal channels back.
    const PictureInput& first = panoramas[0]->inputs[0];
    // The dtype is taken from the first source even when others differ; a uint8 source followed by
    // a float32 one gives uint8 unless dtype= says otherwise.
    const Dtype dtype = settings.dtype.value_or(first.dtype);
    Layout layout = first.layout;
    for (const auto& in : panoramas) {
        // One source in colour is enough to make the result colour. Only when all are grey does it
        // keep the grey shape of the first, with or without a last axis of 1.
        if (in->inputs[0].layout == Layout::colour) layout = Layout::colour;
        // Overrides what every array carries, and has to happen before fill_source() copies the
        // flag into the view.
        if (settings.linear) in->linear = *settings.linear;
    }

    Status status;
    PanoramaOut out;
    {
        // Other Python threads run from here to the end of the block. The arrays stay alive
        // because panoramas holds references to them.
        py::gil_scoped_release release;
        for (auto& in : panoramas) {
            fill_source(*in);
            // The first failure ends the loop, and the test of status after it keeps the
            // half-filled rest from being converted.
            if (!in->status.ok()) {
                status = in->status;
                break;
            }
        }
        if (status.ok()) {
            for (size_t i = 0; i < sources.size(); ++i) {
                // Only now does each panorama have its view. Sources that share a panorama get the
                // same one.
                sources[i].pixels = panoramas[source_panorama[i]]->view;
                // A single number for the field of view could not be placed while the keywords
                // were read, because the setter does not know the map kind. It is settled here,
                // just before the library reads it.
                vertical_fov_for(sources[i].pixels.view()->kind, sources[i].camera);
            }
            vertical_fov_for(settings.target.kind, settings.target.camera);
            Result<Panorama> result = convert(sources, settings.target, settings.options);
            // The copies of the sources are no longer needed (the arrays
            // themselves are let go later, with the GIL).
            for (auto& in : panoramas) in->copies = {};
            // From here on nothing reads sources: the views of copied panoramas have no pixels
            // behind them any more. The memory is free for the encoding that follows.
            if (result.ok())
                out = pictures_of(std::move(result.value), dtype, layout, status);
            else
                status = result.status;
        }
    }
    // The GIL is held again, as raising requires. A failure without a cause of its own becomes a
    // ValueError.
    if (!status.ok()) raise_failure(status, Cause::value);
    return arrays_of(std::move(out));
}

// A plan of frames: made from a first frame (only its shape is read) and
// the keywords of convert(), then called on each frame of that shape.
struct PlanPy {
    // The kind of the frames, needed to describe each new frame as the first one was described.
    MapKind in_kind = MapKind::p;
    // The options given when the plan was made. dtype, linear and threads are still read for each
    // frame; the rest has gone into the plan.
    CallSettings settings;
    Plan plan;
    // The shape of one face of the first frame. call_into() takes the channel count from it when
    // it decides whether a frame can be read where it lies.
    FrameShape shape;

    // The frame's arrays as convert() takes them, converted through the
    // plan: the same arrays convert() gives for the frame; with `out`, the
    // same values written into the caller's arrays, which are returned.
    py::object call(py::handle frame, py::object threads, py::object out) const
    {
        // None means the count given when the plan was made, while 0 is a value of its own and is
        // passed on. The stored settings are not changed, so the number holds for this frame only.
        const int count = threads.is_none() ? settings.options.threads : whole_number(threads, "threads", 0, 4096);
        if (!out.is_none()) return call_into(frame, count, out);
        return convert_frame(frame, count);
    }

private:
    // The general way: it describes, copies where needed, applies the plan and makes new arrays.
    // It follows convert_py() for one source, so that both treat dtype, layout and the linear flag
    // alike.
    py::object convert_frame(py::handle frame, int count) const
    {
        std::unique_ptr<SourceIn> in = describe_source(frame, in_kind, false, "frame");
        // The keyword from the plan's making wins over what this frame's array carries, and must
        // be set before fill_source().
        if (settings.linear) in->linear = *settings.linear;
        const PictureInput& first = in->inputs[0];
        // Decided by each frame, not by the first one: without a dtype= keyword a float32 frame
        // gives float32 even if the plan was made from uint8.
        const Dtype dtype = settings.dtype.value_or(first.dtype);
        const Layout layout = first.layout;
        Status status;
        PanoramaOut out;
        {
            py::gil_scoped_release release;
            fill_source(*in);
            status = in->status;
            if (status.ok()) {
                Panorama result;
                // Checks and resampling are the library's; result is filled only as far as status
                // says.
                status = apply_plan(plan, in->view, result, count);
                // The frame's copies go before the result is encoded, so the two are not held
                // together.
                in->copies = {};
                if (status.ok()) out = pictures_of(std::move(result), dtype, layout, status);
            }
        }
        if (!status.ok()) raise_failure(status, Cause::value);
        return arrays_of(std::move(out));
    }

    // The raw form of an array the plan reads or writes where it lies: H x
    // W x C, packed (C-contiguous), of uint8 (rgb24, rgba), uint16
    // (rgb48le) or float32 (rgbf32le, rgbaf32le) in little-endian order.
    static bool raw_form(const py::array& a, RawPicture& picture, Dtype& dtype)
    {
        // Refuses grey arrays without a channel axis and dtypes the library does not know. A false
        // answer is no error; it sends the caller to the general way.
        if (a.ndim() != 3 || !dtype_of(a.dtype(), dtype)) return false;
        const py::ssize_t c = a.shape(2);
        const py::ssize_t size = a.itemsize();
        // Packed means each stride is the product of what lies inside it. A 480 x 640 x 3 array of
        // uint16 must have strides 2, 6 and 640 x 3 x 2 = 3840; a slice of columns keeps the 6 but
        // has a longer row stride and is refused.
        if (a.strides(2) != size || a.strides(1) != c * size || a.strides(0) != a.shape(1) * c * size) return false;
        // Stores 1 in two bytes and looks at the one that comes first in memory: 1 on a
        // little-endian machine, 0 on a big-endian one.
        const std::uint16_t probe = 1;
        unsigned char low = 0;
        std::memcpy(&low, &probe, 1);
        // The raw formats of more than one byte are little-endian by definition. For uint8 there
        // is no byte order, so those arrays pass on any machine.
        if (size > 1 && low != 1) return false;  // a big-endian host
        // Four channels have a raw form for uint8 and float32, but not for uint16, and float64 has
        // none at all; those combinations end in the last branch.
        if (dtype == Dtype::uint8 && (c == 3 || c == 4)) picture.format = c == 3 ? PixelFormat::rgb24 : PixelFormat::rgba;
        else if (dtype == Dtype::uint16 && c == 3) picture.format = PixelFormat::rgb48le;
        else if (dtype == Dtype::float32 && (c == 3 || c == 4))
            picture.format = c == 3 ? PixelFormat::rgbf32le : PixelFormat::rgbaf32le;
        else return false;
        // The array's shape is height, width, channels, so the width is axis 1 and the height axis
        // 0.
        picture.width = static_cast<int>(a.shape(1));
        picture.height = static_cast<int>(a.shape(0));
        return true;
    }

    // plan(frame, out=...): straight from the frame's samples into out's
    // when both are arrays of a raw form, the frame's values are read as
    // the raw path reads them (integers as a file's, floats as linear ones
    // or into floats) and out is what the call would give; otherwise the
    // call's arrays copied into out's.
    py::object call_into(py::handle frame, int count, py::object out) const
    {
        // A list of six faces is not an array, so kinds of six files go to the general way from
        // the start.
        const bool arrays = py::isinstance<py::array>(frame) && py::isinstance<py::array>(out);
        if (arrays) {
            const py::array in_array = py::reinterpret_borrow<py::array>(frame);
            py::array out_array = py::reinterpret_borrow<py::array>(out);
            RawPicture in_picture, out_picture;
            Dtype in_dtype = Dtype::float32, out_dtype = Dtype::float32;
            int frame_width = 0, frame_height = 0, out_width = 0, out_height = 0;
            // Everything has to agree before the direct way is taken: form, sizes, channels and
            // the dtype the call would give. A mismatch raises nothing here. It falls through to
            // the copy below, whose checks name the difference in shape or dtype.
            if (raw_form(in_array, in_picture, in_dtype) && raw_form(out_array, out_picture, out_dtype) &&
                out_array.writeable() && plan_frame_size(plan, frame_width, frame_height) &&
                plan_picture_size(plan, out_width, out_height) && in_picture.width == frame_width &&
                in_picture.height == frame_height && channels_of(in_picture.format) == shape.channels &&
                out_picture.width == out_width && out_picture.height == out_height &&
                channels_of(out_picture.format) == shape.channels &&
                out_dtype == settings.dtype.value_or(in_dtype)) {
                // Only the linear flag of the description is wanted; the samples are read through
                // the raw picture.
                const PictureInput described = describe_picture(frame, "frame");
                const bool linear = settings.linear.value_or(described.linear);
                const bool in_float = in_dtype == Dtype::float32;
                // Lets through the cases where both ways give the same values. A uint8 frame with
                // linear=True is not one of them, nor is a float frame that is not linear with a
                // uint8 result; both are left to convert_frame().
                if ((in_float && (linear || out_dtype == Dtype::float32)) || (!in_float && !linear)) {
                    // Both pointers are fetched while the GIL is held, since that goes through the
                    // Python objects. The arrays outlive the block because the caller holds frame
                    // and out.
                    const unsigned char* from = static_cast<const unsigned char*>(in_array.data());
                    unsigned char* into = static_cast<unsigned char*>(out_array.mutable_data());
                    Status status;
                    {
                        py::gil_scoped_release release;
                        status = apply_plan_raw(plan, in_picture, from, out_picture, into, count);
                    }
                    if (!status.ok()) raise_failure(status, Cause::value);
                    return out;
                }
            }
        }
        // Makes the normal result first and copies it over, so out is not touched when the
        // conversion itself fails.
        const py::object made = convert_frame(frame, count);
        const py::module_ numpy = py::module_::import("numpy");
        // Checks one array against its result and copies it. The checks are strict because numpy's
        // copyto is not: it would broadcast a smaller shape and cast between float types without a
        // word.
        auto copy = [&numpy](py::handle into, py::handle from) {
            if (!py::isinstance<py::array>(into))
                throw py::type_error("out must be a numpy array (or a list of them for a kind of six faces)");
            const py::array a = py::reinterpret_borrow<py::array>(into);
            const py::array b = py::reinterpret_borrow<py::array>(from);
            // Most arrays share one dtype object, so identity is tried first; equal() then catches
            // dtypes that are the same in content but separate objects.
            if (!a.dtype().is(b.dtype()) && !a.dtype().equal(b.dtype()))
                throw py::value_error("out has dtype " + std::string(py::str(a.dtype())) + ", but the plan gives " +
                                      std::string(py::str(b.dtype())));
            // The shapes are compared as tuples by numpy, which also answers False when their
            // lengths differ, as for a 512 x 512 array against a 512 x 512 x 1 result.
            if (!numpy.attr("array_equal")(numpy.attr("shape")(a), numpy.attr("shape")(b)).cast<bool>())
                throw py::value_error("out has shape " + std::string(py::str(numpy.attr("shape")(a))) +
                                      ", but the plan gives " + std::string(py::str(numpy.attr("shape")(b))));
            numpy.attr("copyto")(a, b);
        };
        // A list comes back for the kinds of six files only, so this also decides what form out
        // must have.
        if (py::isinstance<py::list>(made)) {
            const py::list results = made.cast<py::list>();
            if (!PyList_Check(out.ptr()) && !PyTuple_Check(out.ptr()))
                throw py::type_error("out must be a list of " + std::to_string(py::len(results)) +
                                     " arrays for a kind of six faces");
            const py::sequence targets = py::reinterpret_borrow<py::sequence>(out);
            if (py::len(targets) != py::len(results))
                throw py::value_error("out has " + std::to_string(py::len(targets)) + " arrays, but the plan gives " +
                                      std::to_string(py::len(results)));
            // Each face is checked just before it is copied. If face 3 has the wrong shape, faces
            // 0 to 2 have been written by the time the error is raised.
            for (size_t i = 0; i < py::len(results); ++i) copy(targets[i], results[i]);
        } else {
            copy(out, made);
        }
        // Returns the caller's own object, not a new list or array, so the result can be used like
        // that of a call without out.
        return out;
    }
};

// The constructor behind Plan(). It parses like convert(), views the first frame to learn its
// shape and has the library work out the plan. The frame itself is not kept: in is released at the
// end.
std::unique_ptr<PlanPy> make_plan_py(py::handle src, const std::string& src_kind, const std::string& dst_kind,
                                     py::object size, py::object width, py::object height, py::object rotate,
                                     py::object weight, py::object max_bytes, py::kwargs options)
{
    auto made = std::make_unique<PlanPy>();
    made->in_kind = parse_kind(src_kind, "src_kind");
    // A plan belongs to one shape and one set of source options, so a list is refused before
    // anything else is parsed.
    if (is_source_list(src)) throw py::type_error("Plan() takes one source frame, not a list of sources");
    // Holds the source's keywords, such as the rotation and the lens, only until make_plan() has
    // used them. Its pixels are never set, as the shape stands in for them.
    Source source;
    made->settings = parse_settings("Plan()", dst_kind, size, width, height, rotate, weight, options, false, source);
    // None and 0 both reach make_plan() as 0.
    size_t limit = 0;
    if (!max_bytes.is_none()) {
        if (!PyLong_Check(max_bytes.ptr()) || max_bytes.cast<long long>() < 0)
            throw py::type_error("max_bytes must be a whole number from 0 up");
        limit = max_bytes.cast<size_t>();
    }
    std::unique_ptr<SourceIn> in = describe_source(src, made->in_kind, source.stereo != StereoLayout::none, "src");
    Status status;
    {
        py::gil_scoped_release release;
        // Filling the source is the way to the shape: for a kind of cells the size of a face is
        // known only once the picture has been cut.
        fill_source(*in);
        status = in->status;
        if (status.ok()) {
            const ImageView& face = in->view.faces[0];
            // Taken from the first face view. For a picture of cells this is the size of one cell,
            // not of the whole picture.
            made->shape = {in->view.kind, face.width, face.height, face.channels};
            Result<Plan> plan = make_plan(made->shape, source, made->settings.target, made->settings.options, limit);
            // The status is taken over in either case, but the plan is moved only when it is good,
            // so made never holds half a plan. On failure made is thrown away with the exception.
            status = plan.status;
            if (plan.ok()) made->plan = std::move(plan.value);
        }
    }
    if (!status.ok()) raise_failure(status, Cause::value);
    return made;
}

// Everything that can be wrong with the arguments is checked before the disk is read for pixels.
// Parameters that are not in the signature arrive in removed, which exists only to refuse them.
py::object read_py(py::handle path, const std::string& kind_code, py::handle format_code,
                   py::handle dtype_value, py::kwargs removed)
{
    // Has its own message because it can say what to use instead; the other unknown keywords get
    // the common one below.
    if (removed.contains("return_linear"))
        throw py::type_error("read() no longer takes return_linear=: the arrays carry whether they are linear "
                             "(omniremap.is_linear(array)) and write() takes it from them");
    if (py::len(removed) > 0) {
        std::vector<std::string> names;
        for (auto [key, value] : removed) names.push_back(key.cast<std::string>());
        throw py::type_error(unknown_keywords("read()", names));
    }
    const MapKind kind = parse_kind(kind_code, "kind");
    const std::string name = path_text(path);
    // The kind must be known by now: without an extension in the name, the search for the format
    // looks for the file names of that kind.
    const Format format = format_code.is_none() ? format_for_read(name, kind) : parse_format(format_text(format_code));
    const std::string base = base_of(name, kind, format);
    // Evaluated before the read, so a wrong dtype does not cost the reading of a large file first.
    const Dtype dtype = dtype_keyword(dtype_value, "dtype").value_or(Dtype::float32);
    Status status;
    PanoramaOut out;
    // Separates the two failures that share status. Only a failed read may be turned into
    // FileNotFoundError; running out of memory while encoding happens after the files were read.
    bool read_failed = false;
    {
        py::gil_scoped_release release;
        Result<Panorama> result = read(base, kind, format);
        if (result.ok()) {
            // The layout is always colour, so a grey file gives three channels here, whereas
            // convert() keeps the shape of a grey array.
            out = pictures_of(std::move(result.value), dtype, Layout::colour, status);
        } else {
            status = result.status;
            read_failed = true;
        }
    }
    // Builds the names the read used, so that the missing one can be found. This happens after the
    // block because looking for them goes through Python's os module.
    if (read_failed) raise_read_failure(status, named_files(naming_for_read(base, kind, format), kind, format));
    if (!status.ok()) raise_failure(status, Cause::value);
    return arrays_of(std::move(out));
}

// What write() and write_bytes() share: the panorama described (its arrays
// lent through `loans` where they can be) with its linear= keyword, and the
// options checked for the format.
std::unique_ptr<PanoramaIn> panorama_to_write(py::handle panorama, MapKind kind, Format format, py::object linear,
                                              py::object bits, py::object quality, Loans& loans,
                                              WriteOptions& options)
{
    // Kinds that are sources only are refused before the arrays are looked at, so the message is
    // about the kind and not about a shape.
    if (!is_target_kind(kind))
        throw py::value_error(std::string("a panorama of kind ") + code_of(kind) + " cannot be written");
    std::unique_ptr<PanoramaIn> in = describe_panorama(panorama, kind, "panorama", loans);
    if (!linear.is_none()) {
        if (!PyBool_Check(linear.ptr())) throw py::type_error("linear must be True or False");
        // Replaces what the first array carries. It has to be done before fill_panorama(), which
        // hands the flag on when it cuts a picture of cells.
        in->panorama.linear = linear.ptr() == Py_True;
    }
    // The pairs hold pointers because an initializer list copies its elements. None is skipped
    // here, so the setters see only values that were really given.
    for (const auto& [name, value] : {std::pair{"bits", &bits}, std::pair{"quality", &quality}})
        if (!value->is_none()) find_write_keyword(name)->set(*value, options);
    // A uint16 array keeps its 16 bits in a PNG file, as a 16-bit source
    // does with the command line.
    if (options.bits == 0 && format == Format::png && in->inputs[0].dtype == Dtype::uint16) options.bits = 16;
    // 0 is passed on for the format's default. Any other size has to be one the format writes,
    // which the table's range of 1 to 64 did not check.
    if (options.bits != 0 && !format_writes_bits(format, options.bits)) {
        std::string sizes;
        // The valid sizes are found by asking for each in turn, so the message follows the
        // library; for png it reads "8 or 16".
        for (int choice : {8, 16, 32})
            if (format_writes_bits(format, choice)) sizes += (sizes.empty() ? "" : " or ") + std::to_string(choice);
        throw py::value_error(std::string(code_of(format)) + " files are written with " + sizes + " bits, not " +
                              std::to_string(options.bits));
    }
    return in;
}

// Describes and lends with the GIL, copies, cuts and writes without it, then raises or returns the
// file names. The names are those the library reports, in its order.
std::vector<std::string> write_py(py::handle path, py::handle panorama, const std::string& kind_code,
                                  py::handle format_code, py::object linear, py::object bits,
                                  py::object quality)
{
    const MapKind kind = parse_kind(kind_code, "kind");
    const std::string name = path_text(path);
    // The format is settled first because base_of() needs it to know which extension and suffix to
    // look for.
    const Format format = format_code.is_none() ? format_for_write(name) : parse_format(format_text(format_code));
    const std::string base = base_of(name, kind, format);
    // The loans are given back before the panorama that holds them goes.
    std::unique_ptr<PanoramaIn> in;
    Loans loans;
    WriteOptions options;
    in = panorama_to_write(panorama, kind, format, linear, bits, quality, loans, options);
    // Kept apart from the report because the two are raised differently: a failure while taking
    // the arrays in is about the values, one from write() about the files.
    Status refused;
    WriteReport report;
    {
        py::gil_scoped_release release;
        // Must come before write(): until it has run, the panorama lacks the samples that were not
        // lent and, for a kind of cells, its faces.
        fill_panorama(*in);
        // write() checks the panorama itself: a refusal of its faces is an
        // invalid argument, raised as ValueError.
        if (!in->status.ok())
            refused = in->status;
        else
            report = write(in->panorama, base, format, options);
    }
    if (!refused.ok()) raise_failure(refused, Cause::value);
    // With Cause::write a failure without a code becomes an OSError, while a refusal marked as an
    // invalid argument or as unsupported is still a ValueError.
    if (!report.status.ok()) raise_failure(report.status, Cause::write);
    return report.files;
}

// True or False, nothing else.
bool flag_of(py::handle value, const char* name)
{
    if (!PyBool_Check(value.ptr())) throw py::type_error(std::string(name) + " must be True or False");
    return value.ptr() == Py_True;
}

// What a renderer takes from one environment, written as the command
// line's lighting options write it: lighting() pops its own keywords and
// hands the rest to the settings convert() takes.
std::vector<std::string> lighting_py(py::handle path, py::handle src, const std::string& src_kind,
                                     const std::string& dst_kind, py::object size, py::object width,
                                     py::object height, py::object rotate, py::object weight, py::kwargs options)
{
    // Splits the keywords into those of the lighting outputs and the rest, parses the rest like
    // convert(), finds the container or image format, and then fills and writes in one block
    // without the GIL. Checks that involve two keywords wait until all have been read.
    const MapKind in_kind = parse_kind(src_kind, "src_kind");
    if (is_source_list(src)) throw py::type_error("lighting() takes one source panorama, not a list of sources");
    LightingOutputs outputs;
    WriteOptions write_options;
    std::string format_word;
    // Collects what is not a lighting keyword. parse_settings() applies it or refuses it, so a
    // misspelt lighting keyword is reported there, under the name of this function.
    py::kwargs rest;
    for (auto [key, value] : options) {
        const std::string name = key.cast<std::string>();
        if (name == "prefilter") {
            // None and the word "none" both leave the request without a prefilter. str() is
            // applied to any other type, so a wrong one is shown as text in the ValueError.
            const std::string word = value.is_none() ? "none" : py::str(value).cast<std::string>();
            if (word == "ggx") outputs.request.prefilter = PrefilterKind::ggx;
            else if (word == "lambert") outputs.request.prefilter = PrefilterKind::lambert;
            else if (word == "phong") outputs.request.prefilter = PrefilterKind::phong;
            else if (word != "none")
                throw py::value_error("prefilter must be 'ggx', 'lambert', 'phong' or None, not '" + word + "'");
        } else if (name == "phong_exponent") {
            outputs.request.phong_exponent = real_number(value, "phong_exponent");
            // Zero and negative exponents are refused. NaN and infinity have already been stopped
            // by real_number().
            if (!(outputs.request.phong_exponent > 0.0)) throw py::value_error("phong_exponent must be above 0");
        } else if (name == "mips") {
            outputs.request.mips = flag_of(value, "mips");
        } else if (name == "irradiance") {
            // 0 stands for "no such output", which is why the smallest size a caller may give is
            // 1.
            outputs.irradiance_size = value.is_none() ? 0 : whole_number(value, "irradiance", 1, 65535);
        } else if (name == "sh") {
            // Here 0 is a real request, band 0 alone, so "no such output" has to be -1.
            outputs.sh_bands = value.is_none() ? -1 : whole_number(value, "sh", 0, kMaxShBand);
        } else if (name == "brdf") {
            outputs.brdf_size = value.is_none() ? 0 : whole_number(value, "brdf", 1, 65535);
        } else if (name == "brdf_ms") {
            outputs.brdf_multiple = flag_of(value, "brdf_ms");
        } else if (name == "texels") {
            const std::string word = py::str(value).cast<std::string>();
            if (!texel_format_from_word(word, outputs.texels))
                throw py::value_error("texels must be one of " + texel_format_words() + ", not '" + word + "'");
        } else if (name == "zstd") {
            // None gives 0, outside the range of 1 to 22 a caller may choose from.
            outputs.zstd_level = value.is_none() ? 0 : whole_number(value, "zstd", 1, 22);
        } else if (name == "format") {
            format_word = format_text(value);
        } else if (name == "bits" || name == "quality") {
            // Uses the setters of write(), so both functions check these two values in the same
            // way.
            find_write_keyword(name)->set(value, write_options);
        } else {
            rest[key] = value;
        }
    }
    Source single;
    CallSettings settings = parse_settings("lighting()", dst_kind, size, width, height, rotate, weight, rest, false, single);
    // Tested after the loop because the keywords may come in any order: brdf_ms=True can stand
    // before brdf=256.
    if (outputs.brdf_multiple && outputs.brdf_size == 0) throw py::type_error("brdf_ms=True needs brdf= (its size)");

    // A container by format= or by the name's extension, else an image
    // format as write() finds one.
    const std::string name = path_text(path);
    // A format= word wins over the extension of the name. A null pointer means the word or the
    // extension is not a container's, and the code below then takes it for an image format.
    const char* container = format_word.empty() ? container_from_name(name) : container_code(format_word);
    // A value to start from. It is replaced for image files and passed along as it is when a
    // container is written.
    Format format = Format::pfm;
    std::string base = name;
    if (container != nullptr) {
        outputs.output_container = container;
    } else {
        format = format_word.empty() ? format_for_write(name) : parse_format(format_word);
        // The suffix to strip is that of the target kind, since the files written are of that
        // kind; the source is only an array here. For a container the name is used whole.
        base = base_of(name, settings.target.kind, format);
    }

    // The common parser accepts stereo= and in_stereo=, so they have to be refused here, before
    // the source is described as a single picture.
    if (single.stereo != StereoLayout::none || settings.target.stereo != StereoLayout::none)
        throw py::type_error("lighting() makes the maps of one environment, not of a stereo pair");
    std::unique_ptr<SourceIn> in = describe_source(src, in_kind, false, "src");
    if (settings.linear) in->linear = *settings.linear;
    Status status;
    LightingReport report;
    {
        py::gil_scoped_release release;
        fill_source(*in);
        status = in->status;
        if (status.ok()) {
            // The same steps as in convert_py(): first the view, then the two fields of view,
            // which need the kinds, and only then the library call.
            single.pixels = in->view;
            vertical_fov_for(in_kind, single.camera);
            vertical_fov_for(settings.target.kind, settings.target.camera);
            // The settings are passed as a list with one source in it. The copies of the samples
            // are dropped right after, and the report holds just file names and a status.
            report = write_lighting({single}, settings.target, settings.options, outputs, base, format, write_options);
            in->copies = {};
        }
    }
    if (!status.ok()) raise_failure(status, Cause::value);
    // A refusal is a ValueError; a file the disk refuses (io) an OSError.
    if (!report.status.ok()) raise_failure(report.status, Cause::value);
    return report.files;
}

// The keywords shared with convert() are appended from the tables, so a new row there appears in
// this text too. The lighting keywords are handled in lighting_py() itself and must be described
// here by hand.
std::string lighting_doc()
{
    return std::string(R"(lighting(path_or_base, src, src_kind, dst_kind, size=None, width=None, height=None, rotate=(0, 0, 0), weight=1.0, **options)

Writes what a physically based renderer takes from the environment `src`
(one panorama of `src_kind`, as convert() takes it; not a list of sources)
and returns the names of the files written, the main output first, as the
command line's lighting options do (docs/maps.md, "Lighting maps"). The
target is `dst_kind` at `size` (a cube kind, its face size) or `width` and
`height` (p), turned by `rotate`. The container or format is format=, else
the extension of `path_or_base` ("env.ktx2", "env.dds", "env.exr"); image
files are one file set a level (NAME_mL). A refusal raises ValueError with
the program's line; a file the disk refuses, OSError.

Keywords of the lighting outputs:
    prefilter="ggx", "lambert" or "phong": the lobe (None: none); "ggx"
      needs mips=True, level l of L having roughness l / (L - 1)
    phong_exponent=E: the exponent of "phong" (default 1)
    mips=True: the whole chain down to 1 x 1
    irradiance=N: NAME_irradiance beside a cube, the lambert cube of N
    sh=N: NAME_sh.json, the harmonics of bands 0 to N (at most 8)
    brdf=N: NAME_brdf, the N x N split-sum table
    brdf_ms=True: with the multiple-scattering term
    texels="rgba16f", "rgba32f", "rgb9e5", "rg11b10f" or "rgba8srgb":
      the container's texels (default rgba16f; DDS holds no rgba8srgb)
    zstd=N: KTX2 levels packed with Zstandard at level N (1 to 22)
    format="ktx2", "dds" or an image format's code
    bits=N: image files' bits, as write() takes them
    quality=Q: JPEG files' quality, as write() takes it
Keywords of convert(), for the target and the source:
)") + keyword_help() + source_keyword_help();
}

// The kinds of one file only: the bytes are that file's.
void refuse_six_files_in_memory(MapKind kind, const char* function)
{
    // The message takes the function's name, since reading and writing in memory share the test.
    // Without it there would be no single run of bytes to take or give.
    if (!is_one_file_kind(kind))
        throw py::value_error(std::string(function) + " takes the kinds of one file: " + code_of(kind) +
                              " is six files");
}

// Follows read_py(), with the caller's buffer in place of files. There is no name to learn the
// format from, so an empty optional leaves it to the library to tell from the bytes.
py::object read_bytes_py(py::handle data, const std::string& kind_code, py::handle format_code,
                         py::handle dtype_value)
{
    const MapKind kind = parse_kind(kind_code, "kind");
    refuse_six_files_in_memory(kind, "read_bytes()");
    std::optional<Format> format;
    if (!format_code.is_none()) format = parse_format(format_text(format_code));
    const Dtype dtype = dtype_keyword(dtype_value, "dtype").value_or(Dtype::float32);
    // Tested before the buffer is asked for, so that a str or a number gets a sentence saying what
    // is accepted.
    if (!PyObject_CheckBuffer(data.ptr()) || PyUnicode_Check(data.ptr()))
        throw py::type_error("read_bytes() takes bytes (or a bytearray or memoryview), not " +
                             std::string(py::str(py::type::handle_of(data).attr("__name__"))));
    Py_buffer view;
    // PyBUF_SIMPLE asks for one contiguous run of bytes. A memoryview with a step, such as
    // view[::2], cannot give that and raises BufferError, which is passed on.
    if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    Status status;
    PanoramaOut out;
    bool read_failed = false;
    {
        py::gil_scoped_release release;
        // The buffer is read without a copy and without the GIL. While it is held, Python refuses
        // to resize a bytearray, so the address stays good.
        Result<Panorama> result = read_memory(view.buf, static_cast<std::size_t>(view.len), kind, format);
        if (result.ok()) {
            out = pictures_of(std::move(result.value), dtype, Layout::colour, status);
        } else {
            status = result.status;
            read_failed = true;
        }
    }
    // Needs the GIL and stands before both raises, so that the caller's object is freed for
    // changes on failure as well. The result has pixels of its own and does not need the buffer.
    PyBuffer_Release(&view);
    if (read_failed) raise_failure(status, Cause::read);
    if (!status.ok()) raise_failure(status, Cause::value);
    return arrays_of(std::move(out));
}

// The format is a plain std::string and has no default, since there is no file name that could
// supply it. From the description of the arrays on, the path is that of write_py().
py::bytes write_bytes_py(py::handle panorama, const std::string& kind_code, const std::string& format_code,
                         py::object linear, py::object bits, py::object quality)
{
    const MapKind kind = parse_kind(kind_code, "kind");
    const Format format = parse_format(format_code);
    refuse_six_files_in_memory(kind, "write_bytes()");
    // The loans are given back before the panorama that holds them goes.
    std::unique_ptr<PanoramaIn> in;
    Loans loans;
    WriteOptions options;
    in = panorama_to_write(panorama, kind, format, linear, bits, quality, loans, options);
    Status refused;
    // Starts as an empty success only so that the variable has a value; when taking the arrays in
    // fails, refused is raised first and this is not looked at.
    Result<std::vector<unsigned char>> written{std::vector<unsigned char>{}};
    {
        py::gil_scoped_release release;
        fill_panorama(*in);
        if (!in->status.ok())
            refused = in->status;
        else
            written = write_memory(in->panorama, format, options);
    }
    if (!refused.ok()) raise_failure(refused, Cause::value);
    if (!written.ok()) raise_failure(written.status, Cause::write);
    // The bytes object copies the data, so the vector can go at the end of the function. The
    // length is passed along because the data contains zero bytes.
    return py::bytes(reinterpret_cast<const char*>(written.value.data()), written.value.size());
}

bool is_linear_py(py::handle object)
{
    if (!py::isinstance<py::array>(object))
        throw py::type_error("is_linear() takes a numpy array, not " +
                             std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    // Any array: the rule describe_picture() applies to the ones it takes.
    const py::array array = py::reinterpret_borrow<py::array>(object);
    // The letter f covers the floats of every width, so a float16 array gets an answer here
    // although convert() would not take it.
    if (array.dtype().kind() != 'f') return false;
    // Looks for the module's own memory beneath the array, which is how a slice gives the same
    // answer as the array it was cut from. No home means the array was made elsewhere, and such
    // floats count as linear.
    const ArrayHome* home = home_under(array);
    return home == nullptr || home->linear;
}

const char* const kIsLinearDoc = R"(is_linear(array)

Whether write() and convert() take the array's values for linear, as read
from a float file (their default when linear= is not given): True for a
float array the module made from linear values (read from pfm, exr, hdr or
a float tif, or converted from such) and for any float array made
elsewhere; False for one the module made from values that are not (read
from an 8-bit or 16-bit file, or converted from such), and for every
uint8 and uint16 array. Views of an array (slices, reshapes) say what the
array says; a copy (.copy(), arithmetic, .astype()) is an array made
elsewhere.
)";

// Joined into the text of convert() only; the other docstrings refer to it. A new map kind has to
// be added here by hand, while module.kinds picks it up by itself.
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

// States the rules that describe_picture(), copy_picture() and encode_picture() carry out. Change
// it together with them, as nothing ties the text to the code.
const char* const kValuesHelp = R"(
Arrays and values:
    Every panorama array is height x width x channels, 3 (R, G, B) or 4
    (R, G, B, A) channels, rows from the top down; or grey: height x width,
    or height x width x 1.
    float32      the values as a float file (PFM) holds them: no 1/255 step
                 and no gamma.
    float64      the same, rounded to the nearest float32 first (the engine
                 works in float32).
    uint8        a byte b reads as b times the float nearest 1/255, exactly as
                 from an 8-bit file (0 gives 0.0, 255 gives 1.0).
    uint16       a sample v reads as the smallest float not below v / 65535,
                 exactly as from a 16-bit file (65535 gives 1.0).
    grey         taken in as three equal channels (a copy); the results of
                 grey sources are grey again, of the first source's shape.
    Other dtypes raise TypeError; convert them with .astype().
    Results have the first source's dtype (dtype= chooses another) and its
    shapes: one array, or a list of six for c, u, i and cg. A uint8 or
    uint16 result holds the samples the command line writes to a file of
    that width from the same values (see dtype= above), so that
    write(convert(x, ...), ..., "ppm") of a uint8 picture x gives the
    command line's bytes. Float results carry whether they are linear on to
    write() (is_linear()).
)";

// Describes for the user what fill_source() decides through the viewable flag of each array: a
// view where the array lies, or one copy.
const char* const kCopiesHelp = R"(
Copies:
    A float32 array in colour is read where it lies, with no copy, when its
    channels and pixels are packed (strides of 4 and 4 x C bytes) and its rows lie a
    whole number of floats apart going down: a C-contiguous array, or a
    slice of rows and columns of one. The faces of a picture of cells (cv,
    uv, iv, h, rd, cs, ct, ch, eac) are read in their cells. Any other array
    is copied once into a picture of the library's: uint8, uint16, float64
    and grey ones (the copy is the conversion to floats), and float32 of
    other strides (Fortran order,
    every other pixel, three channels of four, rows from the bottom up,
    unaligned memory). An array must not be changed by another thread while
    a call reads it. float32 results in colour are made over the library's
    buffers: no copy, except that the faces of a result of cells are put
    into one picture; results of other dtypes or grey are made from them
    once. The work runs without the GIL, on the library's threads.
)";

std::string plan_doc()
{
    return R"(Plan(src, src_kind, dst_kind, size=None, width=None, height=None, rotate=(0, 0, 0), weight=1.0, max_bytes=None, **options)

A conversion worked out once for the frames of a video: src is a first
frame (only its shape is read), the other arguments and keywords are
convert()'s, max_bytes refuses a plan that would hold more memory. Then
plan(frame) converts each frame of that shape (numpy uint8, uint16 or
float32, as convert() takes them) and gives the same arrays convert() gives
for it, without the GIL held; plan(frame, threads=N) sets the thread count
for that frame. plan(frame, out=arrays) writes the same values into
arrays made once (numpy.empty_like of a first result) and returns them: a
C-contiguous uint8, uint16 (three channels) or float32 frame into such an
array of the result's dtype is read and written where it lies, with no
array made per frame; other arrays get the result copied in. With the default resampling a plan holds 84 bytes per
output pixel (see .bytes); with other filters each frame goes through
convert() (.precomputed is False).)";
}

// Builds the text from fixed parts and the two keyword tables. The order matters to the reader:
// the options of the call come first, then those of a source, then the common notes on kinds,
// values and copies.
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
message; arguments of the wrong type or dtype raise TypeError; MemoryError
when memory runs out.

Example:
    pano = omniremap.read("room.pfm", "p", "pfm")        # H x W x 3 float32
    faces = omniremap.convert(pano, "p", "c", size=512)  # six 512 x 512 x 3
    cross = omniremap.convert(pano, "p", "cv", size=512, rotate=(0, 90, 0))
)";
    return doc;
}

const char* const kReadDoc = R"(read(path_or_base, kind, format=None, *, dtype=None)

Reads a panorama's files, as the command line reads a source, and returns
its arrays in the shapes convert() takes (see help(omniremap.convert) for
every kind): always a list of six face arrays for c, u and i (xp, zn, xn,
zp, yp, yn, each as its file holds it) and for cg (px, nx, py, ny, pz, nz);
for every other kind always one array of height x width x 3 or 4, the
picture of the file (cells and all for cv, uv, iv, h, rd, cs, ct, ch and
eac). Grey files give three equal channels.

path_or_base  the base name the kind's suffixes and the format's extension
              are added to ("out/room" reads out/room_cross.pfm for cv), or
              the name of one of its files ("out/room_cross.pfm"): a name
              ending in one of the kind's suffixes and an extension of the
              format is taken for a file name. A base name may end in an
              extension too ("room.jpg", "ROOM.JPG", "x.jpeg", "scan.tiff"):
              the files then have that extension, as the command line's
              /i takes them. A str or os.PathLike. file_names() gives the
              names for the format's own extension.
kind          the map kind, e.g. "p", "cv", "c".
format        "ppm", "pfm", "tga", "png", "jpg", "exr", "hdr" or "tif" (those
              of this build: omniremap.formats), or None (the default): the
              name's extension in any case (.jpeg and .tiff too), or for a
              name without one the one format under whose extensions the
              panorama's first file exists (FileNotFoundError when none
              does, ValueError when several do, OSError when its first
              bytes show another format: a PNG named .jpg cannot be read
              under that name).
dtype         the arrays' dtype: float32 (None, the default), float64, uint8
              or uint16, as for convert(dtype=): uint8 from an 8-bit file
              gives its bytes as they are.

Values: a float format (pfm, exr, hdr, a float tif) gives its values as
stored; an 8-bit sample b (ppm, tga, jpg, 8-bit png and tif) reads as b
times the float nearest 1/255 (so 255 is 1.0), exactly the values convert()
makes of a uint8 array of the same bytes; a 16-bit sample v as the smallest
float not below v / 65535. The arrays carry whether the values are linear
(those of a float file are; is_linear() tells), which write() and convert()
take for their default, so that an 8-bit file read, converted and written
to an 8-bit file gets no gamma step, as with the command line. The float32
arrays are made over the library's buffers (no copy, except that a picture
of cells is put together from its faces).

Errors: a file that is missing raises FileNotFoundError (an OSError, with
errno ENOENT and the missing file's name), one that cannot be read OSError,
both with the library's message (e.g. "No such image:room.ppm!"); a
refused argument ValueError or TypeError; MemoryError when memory runs out.
The keyword return_linear= of earlier versions raises TypeError: use
is_linear(array).
)";

const char* const kReadBytesDoc = R"(read_bytes(data, kind, format=None, *, dtype=None)

Reads a panorama from the bytes of its one file (bytes, a bytearray or a
memoryview), as read() reads the file: the same arrays, values and dtype=.
For the kinds held in one file: every kind but c, u, i and cg (ValueError).
format: as for read(), or None (the default): the one the first bytes show
(OSError when they show none). Errors as read()'s: OSError for bytes that
are not a readable file of the format, with the library's message, which
calls them (memory); TypeError for data that is not bytes.
)";

const char* const kWriteBytesDoc = R"(write_bytes(panorama, kind, format, linear=None, bits=None, quality=None)

The bytes of the one file write() would write for the panorama in `format`
(given: there is no name to take it from), as a bytes object. For the kinds
held in one file: every target kind but c, u, i and cg (ValueError). The
other arguments and the errors are write()'s. The library's writers make
files: the bytes are written in a private temporary directory of the
system's (TMPDIR, else /tmp), read back and removed.
)";

const char* const kWriteDocHead = R"(write(path_or_base, panorama, kind, format=None, linear=None, bits=None, quality=None)

Writes a panorama, given as convert() returns it (one array, or six face
arrays for c, u, i and cg), to the files of its kind and returns their names
in the order written. The base name and file names are as for read():
write("out/pano", cross, "cv", "pfm") writes out/pano_cross.pfm; a name that
ends in an extension of the format ("out/pano.JPG", "scan.tiff") keeps it
on every file (out/pano_cross.JPG).

kind      a target kind (not b, m or r); the arrays must have its shapes.
format    "ppm", "pfm", "tga", "png", "jpg", "exr", "hdr" or "tif", or None
          (the default): the name's extension, in any case ("pano.png",
          "ROOM.JPG", "x.jpeg"); ValueError for a name without one. Four
          channels keep their alpha in tga, png, exr and tif
          (omniremap.alpha_formats); jpg and hdr take three, ppm and pfm
          refuse four (OSError "Only support 3 channels!"): convert with
          keep_alpha=False for them.
panorama  float32, float64, uint8 or uint16 arrays, in colour or grey,
          taken in as convert() takes them (grey is written as three equal
          channels).
linear    whether the values are linear, as read from a float file: writing
          linear values to an 8-bit or 16-bit format raises each to the
          power 1/2.2 first, as the command line does from a float format
          (pfm, exr, hdr, float tif) to an integer one. None (the
          default): what the arrays carry (is_linear()): False for arrays
          the module read from an integer file or converted from such, and
          for uint8 and uint16 arrays; True for other float arrays.
)";
const char* const kWriteDocTail = R"(
The values go to the file as the library writes them: for 8-bit formats v
times 255 truncated, 0 below 0, 255 from 1 up; the bytes of a uint8 array
written to an 8-bit format are the file's samples as they are. The arrays
are copied once (float32 arrays this module made are lent without a copy);
the writing runs without the GIL.

Errors: arrays of the wrong shape, faces that disagree and four channels
for ppm or pfm raise ValueError; arrays of the wrong type or dtype
TypeError; a file that cannot be written (a missing directory, say) raises
OSError with the library's message; MemoryError when memory runs out.
)";

// The arguments' help, then the table's keywords, then the rest.
std::string write_doc() { return std::string(kWriteDocHead) + write_keyword_help() + kWriteDocTail; }

}  // namespace

}  // namespace omniremap::python

namespace py = pybind11;
namespace om = omniremap;

// Runs once, when Python first imports the module. It fills the constants and then registers the
// functions. The keyword arguments gathered by py::kwargs have no py::arg of their own, so they
// are missing from the lists below.
PYBIND11_MODULE(omniremap, m)
{
    m.doc() = R"(Spherical panoramas on numpy arrays: convert between map kinds, read and write files.

    omniremap.convert(src, src_kind, dst_kind, size=..., ...)   resample
    omniremap.Plan(frame, src_kind, dst_kind, size=..., ...)    a conversion made once for video frames
    omniremap.read(path_or_base, kind, format=None)             read files
    omniremap.write(path_or_base, panorama, kind, format=None)  write files
    omniremap.lighting(path_or_base, src, src_kind, dst_kind, size=..., prefilter=..., ...)
                                                                a renderer's lighting maps into KTX2, DDS or images
    omniremap.read_bytes(data, kind, format=None)               read the bytes of one file
    omniremap.write_bytes(panorama, kind, format)               the bytes of one file
    omniremap.file_names(base, kind, format)                    names of a panorama's files

    omniremap.kinds        the map kind codes, "c" ... "eac"
    omniremap.formats      the file formats this build reads and writes
    omniremap.alpha_formats  those of them that store alpha (the command
                           line keeps four channels only for them)
    omniremap.__version__  the library's version

    omniremap.is_linear(array)                                  whether write() takes it for linear
    omniremap.set_memory_limit(bytes)                           the most the pictures may take
    omniremap.memory_limit()                                    that limit, in bytes

Arrays are height x width x channels (3 or 4) or height x width (grey),
float32 or float64 (values as in a float file), uint8 or uint16 (values as
in an 8-bit or 16-bit file); results keep the source's dtype unless dtype=
says otherwise. See help(omniremap.convert) for the map kinds, the face
order and the options.)";
    m.attr("__version__") = om::version();
    // Each docstring starts with its own signature, in Python's words.
    py::options options;
    // Applies to what is registered after it and lasts as long as the options object, which is to
    // the end of this function. Moving it down would give the functions above it a second,
    // generated signature.
    options.disable_function_signatures();

    py::list kinds;
    for (om::MapKind kind : om::all_kinds()) kinds.append(om::code_of(kind));
    // Made a tuple so that a caller cannot change the module's list by accident; the same holds
    // for the two lists of formats.
    m.attr("kinds") = py::tuple(kinds);
    py::list formats;
    // all_formats() also names formats this build may lack. has_format() leaves those out, so a
    // script can test what it may use.
    for (om::Format f : om::all_formats())
        if (om::has_format(f)) formats.append(om::code_of(f));
    m.attr("formats") = py::tuple(formats);
    py::list alpha_formats;
    for (om::Format f : om::all_formats())
        if (om::has_format(f) && om::format_keeps_alpha(f)) alpha_formats.append(om::code_of(f));
    m.attr("alpha_formats") = py::tuple(alpha_formats);

    static const std::string convert_doc = om::python::convert_doc();
    // rotate and weight default to None, with the effective value given only as text.
    // parse_settings() needs the None to tell "not given" from a value, as it refuses both beside
    // a list of sources.
    m.def("convert", &om::python::convert_py, convert_doc.c_str(), py::arg("src"), py::arg("src_kind"),
          py::arg("dst_kind"), py::arg("size") = py::none(), py::arg("width") = py::none(),
          py::arg("height") = py::none(), py::arg_v("rotate", py::none(), "(0, 0, 0)"),
          py::arg_v("weight", py::none(), "1.0"));
    static const std::string plan_doc = om::python::plan_doc();
    // The factory returns a unique_ptr, which becomes the holder of the Python object, so the plan
    // lives as long as the Python object does. threads and out can only be given by name, which
    // leaves the frame as the one positional argument.
    py::class_<om::python::PlanPy>(m, "Plan", plan_doc.c_str())
        .def(py::init(&om::python::make_plan_py), py::arg("src"), py::arg("src_kind"), py::arg("dst_kind"),
             py::arg("size") = py::none(), py::arg("width") = py::none(), py::arg("height") = py::none(),
             py::arg_v("rotate", py::none(), "(0, 0, 0)"), py::arg_v("weight", py::none(), "1.0"),
             py::arg("max_bytes") = py::none())
        .def("__call__", &om::python::PlanPy::call, py::arg("frame"), py::kw_only(), py::arg("threads") = py::none(),
             py::arg("out") = py::none(),
             "plan(frame, *, threads=None, out=None): the frame converted, as convert() would give it; with out, "
             "written into those arrays (and out returned).")
        .def_property_readonly("bytes", [](const om::python::PlanPy& p) { return p.plan.bytes; },
                               "The memory the plan holds, in bytes.")
        .def_property_readonly("precomputed", [](const om::python::PlanPy& p) { return p.plan.precomputed; },
                               "True when each frame costs only the gather of its texels.");
    // dtype stands behind kw_only, so it cannot be taken for the format by position.
    m.def("read", &om::python::read_py, om::python::kReadDoc, py::arg("path_or_base"), py::arg("kind"),
          py::arg("format") = py::none(), py::kw_only(), py::arg("dtype") = py::none());
    static const std::string lighting_doc = om::python::lighting_doc();
    m.def("lighting", &om::python::lighting_py, lighting_doc.c_str(), py::arg("path_or_base"), py::arg("src"),
          py::arg("src_kind"), py::arg("dst_kind"), py::arg("size") = py::none(), py::arg("width") = py::none(),
          py::arg("height") = py::none(), py::arg_v("rotate", py::none(), "(0, 0, 0)"),
          py::arg_v("weight", py::none(), "1.0"));
    m.def("is_linear", &om::python::is_linear_py, om::python::kIsLinearDoc, py::arg("array"));
    m.def("read_bytes", &om::python::read_bytes_py, om::python::kReadBytesDoc, py::arg("data"), py::arg("kind"),
          py::arg("format") = py::none(), py::kw_only(), py::arg("dtype") = py::none());
    // format has no default here, in contrast to write(), where the name's extension can supply
    // it.
    m.def("write_bytes", &om::python::write_bytes_py, om::python::kWriteBytesDoc, py::arg("panorama"),
          py::arg("kind"), py::arg("format"), py::arg("linear") = py::none(), py::arg("bits") = py::none(),
          py::arg("quality") = py::none());
    static const std::string write_doc = om::python::write_doc();
    // path_or_base and panorama are taken as plain handles, so their types are checked in the
    // function, with messages of its own.
    m.def("write", &om::python::write_py, write_doc.c_str(), py::arg("path_or_base"), py::arg("panorama"),
          py::arg("kind"), py::arg("format") = py::none(), py::arg("linear") = py::none(), py::arg("bits") = py::none(),
          py::arg("quality") = py::none());
    m.def(
        "set_memory_limit",
        [](py::object bytes) {
            if (bytes.is_none()) {
                // To the library 0 means "back to the default", which is why a caller's 0 is
                // refused further down and None is the only way to get here.
                om::set_memory_limit(0);
                return;
            }
            // bool passes for an int in Python, so True would otherwise set a limit of one byte.
            if (!py::isinstance<py::int_>(bytes) || py::isinstance<py::bool_>(bytes))
                throw py::type_error("set_memory_limit() takes a whole number of bytes or None");
            const long long value = bytes.cast<long long>();
            // Checked while the value is still signed. After the cast to an unsigned type, -1
            // would be a huge limit instead of an error.
            if (value <= 0) throw py::value_error("set_memory_limit() takes a number of bytes above 0, or None");
            om::set_memory_limit(static_cast<std::uint64_t>(value));
        },
        R"(set_memory_limit(bytes)

The most bytes the pictures the library holds at once (the planes of what
read() reads and convert() makes) may take, for the whole process: a read
or conversion whose pictures would pass it raises MemoryError before its
pixels are read or made (a JPEG library's own buffers count too). None
gives back the default, the machine's physical memory. The command line's
/maxmem is the same limit.)",
        py::arg("bytes"));
    // Returns the limit in force, so after set_memory_limit(None) it gives the default and not 0.
    m.def(
        "memory_limit", []() { return om::memory_limit(); },
        R"(memory_limit()

The limit set_memory_limit() set, in bytes, or the machine's physical
memory when none was set: what read() and convert() may take for their
pictures at once.)");
    m.def(
        "file_names",
        [](py::handle base, const std::string& kind, const std::string& format) {
            // Uses the same helpers as read() and write(), so a path object is accepted and a
            // wrong kind or format gives the same messages. The base is taken literally: base_of()
            // is not applied, so a suffix already in the name is not stripped.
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
