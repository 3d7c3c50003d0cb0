/*
 * Turns the keyword arguments of a Python call into fields of the library's settings records,
 * refusing wrong types and ranges with an error that names the keyword. Static tables pair each
 * name with its help text and a setter; callers look a name up, run the setter through its
 * function pointer and gather the names no table holds. The docstrings are joined from the same
 * tables, so one row serves both parsing and help. Setters lean on shared checks for numbers,
 * flags and dtypes. Everything that touches a Python object needs the GIL; the field-of-view step
 * works on plain records and does not.
 */
#include "keywords.h"

#include <cmath>
#include <vector>

namespace omniremap::python {

namespace {

// Gives the bare class name for error texts: "float64" for np.float64(1.5), "NoneType" for None.
std::string type_name(py::handle value)
{
    return py::str(py::type::handle_of(value).attr("__name__"));
}

}  // namespace

// A whole number from low to high: an int or anything that is one exactly
// (a numpy integer, as arr.shape[0] * 2 or np.int64(512) give); bool is not
// one, nor a float.
int whole_number(py::handle value, const char* name, int low, int high)
{
    // bool is a subclass of int in Python and has __index__, so it must be turned away by name.
    // Floats have no __index__, which is why 512.0 is refused although its value is whole.
    if (PyBool_Check(value.ptr()) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an int, not " + type_name(value));
    // PyNumber_Index returns a new reference, so it is stolen, not borrowed. It can still fail
    // when an object's own __index__ raises; that Python error is passed on unchanged.
    const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(value.ptr()));
    if (!number) throw py::error_already_set();
    // An int beyond long long is out of range like any other, not a failed cast.
    int overflow = 0;
    // For 2**70 this returns -1 and sets overflow to 1 without raising, so overflow has to be
    // tested beside n: where low is below 0, the -1 alone could pass for a valid value.
    const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
    if (overflow != 0 || n < low || n > high)
        throw py::value_error(std::string(name) + " must be from " + std::to_string(low) + " to " +
                              std::to_string(high) + ", not " + std::string(py::str(value)));
    // The cast cannot lose anything, since n now lies between two ints.
    return static_cast<int>(n);
}

// Returns an empty optional for None, so that the caller can put its own default in with
// value_or(): the first source's dtype for a conversion, float32 for a read.
std::optional<Dtype> dtype_keyword(py::handle value, const char* name)
{
    if (value.is_none()) return std::nullopt;
    // Declared before the try block because the check after it still needs the object.
    py::dtype dtype;
    try {
        dtype = py::dtype::from_args(py::reinterpret_borrow<py::object>(value));
    } catch (const py::error_already_set&) {
        // Whatever numpy raised is replaced by one TypeError that names the keyword. repr() is
        // used for the value so that a string shows its quotes.
        throw py::type_error(std::string(name) + " must be a numpy dtype, not " + std::string(py::repr(value)));
    }
    Dtype out;
    // Here the object is a real numpy dtype but may be one the library has no type for: int32 gets
    // through the conversion above and is refused at this point.
    if (!dtype_of(dtype, out))
        throw py::type_error(std::string(name) + " must be float32, float64, uint8 or uint16, not " +
                             std::string(py::str(dtype)));
    return out;
}

// Accepts whatever Python can turn into a float, apart from bool, complex and text. An int too
// large for a double, such as 10**400, leaves as Python's own OverflowError from the conversion.
double real_number(py::handle value, const char* name)
{
    // Strings fail PyNumber_Check, which matters because float("1.5") would otherwise succeed.
    // Complex numbers count as numbers for that check, so they are named separately.
    if (PyBool_Check(value.ptr()) || !PyNumber_Check(value.ptr()) || PyComplex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be a number, not " + type_name(value));
    const double x = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
    // NaN and the infinities are valid Python floats, so they are stopped here, before they can
    // reach an angle, a weight or a radius.
    if (!std::isfinite(x)) throw py::value_error(std::string(name) + " must be finite, not " + std::to_string(x));
    return x;
}

namespace {

// Takes the two bool objects and nothing that merely behaves like them: 1, 0 and numpy.bool_ raise
// TypeError. After the type check, comparing with Py_True by address is enough.
bool truth(py::handle value, const char* name)
{
    if (!PyBool_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be True or False, not " + type_name(value));
    return value.ptr() == Py_True;
}

// Does not handle None itself; the table row skips the call for it, which leaves the default
// filter in place.
void set_filter(py::handle value, CallSettings& settings)
{
    if (!py::isinstance<py::str>(value))
        throw py::type_error("filter must be a str, not " + type_name(value));
    const std::string code = value.cast<std::string>();
    // The parser writes straight into the settings, and the second test then refuses the code of
    // the default filter as well, so that the default is asked for by None only. A refused value
    // may already be stored, but the exception ends the call that owns the settings.
    if (!filter_from_code(code, settings.options.filter) || settings.options.filter == Filter::standard)
        throw py::value_error("filter must be 'nearest', 'bilinear', 'bicubic' or 'lanczos', not '" + code + "'");
}

// Takes any sequence of three numbers, a tuple, a list or a numpy array of length 3. None is not a
// sequence, so {"rotate": None} in a source's dict is a TypeError, while rotate=None as an
// argument never gets here.
void set_rotate(py::handle value, Source& source)
{
    // The order of the tests matters: py::len raises for an object without a length, so the
    // sequence test goes first. A str such as "abc" is a sequence of length 3 and needs its own
    // test.
    if (!PySequence_Check(value.ptr()) || py::isinstance<py::str>(value) || py::len(value) != 3)
        throw py::type_error("rotate must be three angles in degrees, (x, y, z)");
    const py::sequence angles = py::reinterpret_borrow<py::sequence>(value);
    source.pose.x_degrees = real_number(angles[0], "rotate[0]");
    source.pose.y_degrees = real_number(angles[1], "rotate[1]");
    source.pose.z_degrees = real_number(angles[2], "rotate[2]");
}

// A camera kind's field of view: one number, or (across, down) for the
// kinds that take two (CameraSettings).
void set_fov(py::handle v, CameraSettings& c, const char* name)
{
    // None leaves both fields as they were, so the default of the record stays in force.
    if (v.is_none()) return;
    if (PySequence_Check(v.ptr()) && !py::isinstance<py::str>(v)) {
        const py::sequence f = py::reinterpret_borrow<py::sequence>(v);
        // A sequence must hold exactly two values: fov=(90, 60) stores 90 across and 60 down,
        // while (90,) is refused and not read as a single number.
        if (py::len(f) != 2) throw py::type_error(std::string(name) + " must be a number or (across, down) in degrees");
        c.fov_h_degrees = real_number(f[0], name);
        c.fov_v_degrees = real_number(f[1], name);
    } else {
        // One number fills only the field across. For a cylinder or Mercator picture
        // vertical_fov_for() moves it to the other field later, once the map kind is known.
        c.fov_h_degrees = real_number(v, name);
    }
}

// Finds the name's position in the list and casts that position to Lens. Values that are no str
// and names that are not in the list end in the same ValueError.
void set_lens(py::handle v, CameraSettings& c, const char* name)
{
    if (v.is_none()) return;
    // The order must stay that of the enumerators of Lens, because the index becomes the value:
    // "stereographic" is found at k = 2 and stored as Lens(2). A new lens needs its name here, a
    // higher loop bound and a longer message.
    const char* names[] = {"equidistant", "equisolid", "stereographic", "orthographic"};
    if (py::isinstance<py::str>(v)) {
        const std::string code = v.cast<std::string>();
        for (int k = 0; k < 4; ++k)
            if (code == names[k]) {
                c.lens = static_cast<Lens>(k);
                return;
            }
    }
    throw py::value_error(std::string(name) +
                          " must be 'equidistant', 'equisolid', 'stereographic' or 'orthographic'");
}

// The str test comes before the cast, which would throw its own error for another type. Unlike
// stereo_layout() this stores into the record, so None can mean "leave it".
void set_dual(py::handle v, CameraSettings& c, const char* name)
{
    if (v.is_none()) return;
    if (py::isinstance<py::str>(v) && (v.cast<std::string>() == "sbs" || v.cast<std::string>() == "tb")) {
        c.dual = v.cast<std::string>() == "sbs" ? DualLayout::side_by_side : DualLayout::top_bottom;
        return;
    }
    throw py::value_error(std::string(name) + " must be 'sbs' or 'tb'");
}

// Returns the layout instead of storing it, because the target and the source keep it in different
// records. None gives an explicit StereoLayout::none, the value convert() compares with to see
// whether a source is a pair.
StereoLayout stereo_layout(py::handle v, const char* name)
{
    if (v.is_none()) return StereoLayout::none;
    if (py::isinstance<py::str>(v) && (v.cast<std::string>() == "sbs" || v.cast<std::string>() == "tb"))
        return v.cast<std::string>() == "sbs" ? StereoLayout::side_by_side : StereoLayout::top_bottom;
    throw py::value_error(std::string(name) + " must be 'sbs' or 'tb'");
}

// The rows appear in the docstring in this order. Each setter is a lambda without captures, which
// is what lets it convert to the plain function pointer of CallKeyword; whatever it needs must
// come in through its two parameters.
const CallKeyword kCallKeywords[] = {
    {"threads",
     "threads=0         at most this many threads to resample on; 0 for one\n"
     "                  per processor the process may run on. The result is\n"
     "                  the same bits whatever the count.",
     [](py::handle v, CallSettings& s) { s.options.threads = whole_number(v, "threads", 0, 4096); }},
    {"keep_alpha",
     "keep_alpha=True   four-channel results from four-channel sources;\n"
     "                  False gives three (the command line keeps alpha only\n"
     "                  for the formats that store it: alpha_formats).",
     [](py::handle v, CallSettings& s) { s.target.keep_alpha = truth(v, "keep_alpha"); }},
    {"filter",
     "filter=None       'nearest', 'bilinear', 'bicubic' or 'lanczos': the\n"
     "                  interpolation of each lookup, across face seams and\n"
     "                  the longitude wrap (the command line's /filter).\n"
     "                  Bicubic and Lanczos may overshoot: nothing is clamped.\n"
     "                  None keeps the default: bilinear within each face.",
     [](py::handle v, CallSettings& s) {
         if (!v.is_none()) set_filter(v, s);
     }},
    {"samples",
     "samples=None      N x N stratified sub-samples per output pixel, 1 to 16\n"
     "                  (the command line's /samples); None for the filter's own.",
     [](py::handle v, CallSettings& s) {
         if (!v.is_none()) s.options.samples = whole_number(v, "samples", 1, 16);
     }},
    {"aa",
     "aa=False          prefilter for shrinking: each sample reads a reduced\n"
     "                  level of the source that matches its footprint (the\n"
     "                  command line's /aa).",
     [](py::handle v, CallSettings& s) { s.options.antialias = truth(v, "aa"); }},
    {"dtype",
     "dtype=None        the results' dtype: float32, float64, uint8 or uint16\n"
     "                  (numpy.uint8, \"uint8\", ...). None: the first source's.\n"
     "                  uint8 and uint16 hold what the command line writes to\n"
     "                  an 8-bit or 16-bit file: linear values raised to 1/2.2,\n"
     "                  then v x 255 (65535) truncated, 0 below 0, the maximum\n"
     "                  from 1 up.",
     [](py::handle v, CallSettings& s) { s.dtype = dtype_keyword(v, "dtype"); }},
    {"linear",
     "linear=None       whether the sources' values are linear, as from a float\n"
     "                  file. None: float arrays are, unless the module made\n"
     "                  them from values that are not (read from an 8-bit file,\n"
     "                  or converted from such); uint8 and uint16 never are.\n"
     "                  The results carry it on to write() and to a uint8 or\n"
     "                  uint16 dtype.",
     [](py::handle v, CallSettings& s) {
         if (!v.is_none()) s.linear = truth(v, "linear");
     }},
    {"fov",
     "fov=None          a camera target's field of view in degrees, or (across,\n"
     "                  down): the command line's /fov before the first /i.",
     [](py::handle v, CallSettings& s) { set_fov(v, s.target.camera, "fov"); }},
    {"lens",
     "lens=None         a fisheye target's lens: 'equidistant', 'equisolid',\n"
     "                  'stereographic' or 'orthographic' (/lens).",
     [](py::handle v, CallSettings& s) { set_lens(v, s.target.camera, "lens"); }},
    {"dual",
     "dual=None         a dual fisheye target's layout, 'sbs' or 'tb' (/dual).",
     [](py::handle v, CallSettings& s) { set_dual(v, s.target.camera, "dual"); }},
    {"look",
     "look=None         (yaw, pitch, roll) in degrees: the way the target looks\n"
     "                  (/look), turned like a source's yaw, pitch and roll.",
     [](py::handle v, CallSettings& s) {
         // None keeps the three angles of the target as they are; otherwise all three must be
         // given, in the order yaw, pitch, roll.
         if (v.is_none()) return;
         if (!PySequence_Check(v.ptr()) || py::isinstance<py::str>(v) || py::len(v) != 3)
             throw py::type_error("look must be (yaw, pitch, roll) in degrees");
         const py::sequence l = py::reinterpret_borrow<py::sequence>(v);
         s.target.look_yaw_degrees = real_number(l[0], "look[0]");
         s.target.look_pitch_degrees = real_number(l[1], "look[1]");
         s.target.look_roll_degrees = real_number(l[2], "look[2]");
     }},
    {"stereo",
     "stereo=None       'tb' or 'sbs': the target is a stereo pair (/stereo before\n"
     "                  the first /i) of kind p, persp, cs, ct, ch or eac, each\n"
     "                  eye converted on its own. width and height are the whole\n"
     "                  picture's, size each eye's; the result is one array of\n"
     "                  both eyes (for cs, ct, ch and eac each a picture of cells).",
     [](py::handle v, CallSettings& s) { s.target.stereo = stereo_layout(v, "stereo"); }},
};

// These setters serve two ways in: the keyword arguments of a call with a single source, and the
// keys of a source's dict. Some take None for "not given" and others, such as weight and yaw,
// refuse it through real_number().
const SourceKeyword kSourceKeywords[] = {
    {"rotate",
     "rotate=(x, y, z)  the source's turn about x, y and z in degrees,\n"
     "                  R = Rx Ry Rz (the command line's /x /y /z).",
     set_rotate},
    {"weight",
     "weight=1.0        the source's weight in the blend (the command line's /a).",
     [](py::handle v, Source& s) { s.weight = real_number(v, "weight"); }},
    {"yaw",
     "yaw=0.0           the camera's yaw in degrees: the view turns right (/yaw).",
     [](py::handle v, Source& s) { s.pose.yaw_degrees = real_number(v, "yaw"); }},
    {"pitch",
     "pitch=0.0         the camera's pitch in degrees: the view turns up (/pitch).",
     [](py::handle v, Source& s) { s.pose.pitch_degrees = real_number(v, "pitch"); }},
    {"roll",
     "roll=0.0          the camera's roll in degrees, clockwise about the view\n"
     "                  axis (/roll); roll, then pitch, then yaw.",
     [](py::handle v, Source& s) { s.pose.roll_degrees = real_number(v, "roll"); }},
    {"flop",
     "flop=False        mirror the source left to right first (/flop), as a\n"
     "                  photographed mirror ball needs.",
     [](py::handle v, Source& s) { s.pose.flop = truth(v, "flop"); }},
    {"disc",
     "disc=None         (cx, cy, r): the disc of a b, m or r source, centre and\n"
     "                  radius in pixels (/disc); None for the inscribed circle.",
     [](py::handle v, Source& s) {
         if (v.is_none()) return;
         if (!PySequence_Check(v.ptr()) || py::isinstance<py::str>(v) || py::len(v) != 3)
             throw py::type_error("disc must be (cx, cy, r) in pixels");
         const py::sequence d = py::reinterpret_borrow<py::sequence>(v);
         // The library checks the disc against the source's kind and says
         // why it refuses one (ValueError).
         s.disc = Disc{real_number(d[0], "disc[0]"), real_number(d[1], "disc[1]"), real_number(d[2], "disc[2]")};
     }},
    {"in_fov",
     "in_fov=None       a camera source's field of view in degrees, or (across,\n"
     "                  down); for a dual fisheye (front, back): its /fov.",
     [](py::handle v, Source& s) { set_fov(v, s.camera, "in_fov"); }},
    {"in_lens",
     "in_lens=None      a fisheye source's lens, as lens= (its /lens).",
     [](py::handle v, Source& s) { set_lens(v, s.camera, "in_lens"); }},
    {"in_dual",
     "in_dual=None      a dual fisheye source's layout, 'sbs' or 'tb' (its /dual).",
     [](py::handle v, Source& s) { set_dual(v, s.camera, "in_dual"); }},
    {"in_stereo",
     "in_stereo=None    'tb' or 'sbs': the source is one array of two eyes (its\n"
     "                  /stereo), each feeding the target's eye of its side;\n"
     "                  needs stereo=. A source without it feeds both eyes.",
     [](py::handle v, Source& s) { s.stereo = stereo_layout(v, "in_stereo"); }},
    {"lens_disc",
     "lens_disc=None    (cx, cy, r) of a fisheye source's lens in pixels, or two\n"
     "                  of them for a dual fisheye's front and back lens.",
     [](py::handle v, Source& s) {
         if (v.is_none()) return;
         // Reads one (cx, cy, r) triple into the optional it is handed, so that the same checks
         // serve the front lens and the back lens.
         auto disc = [](py::handle d, std::optional<Disc>& to) {
             if (!PySequence_Check(d.ptr()) || py::isinstance<py::str>(d) || py::len(d) != 3)
                 throw py::type_error("lens_disc must be (cx, cy, r) or two of them");
             const py::sequence q = py::reinterpret_borrow<py::sequence>(d);
             to = Disc{real_number(q[0], "lens_disc"), real_number(q[1], "lens_disc"),
                       real_number(q[2], "lens_disc")};
         };
         // Tells one disc from two by the length and by whether the first item is itself a
         // sequence. (100, 100, 90) has length 3 and is one disc; ((100, 100, 90), (300, 100, 90))
         // has length 2 and a tuple first, so it is two. A plain (100, 100) is not two discs and
         // is then refused as a triple.
         const bool two = PySequence_Check(v.ptr()) && py::len(v) == 2 &&
                          PySequence_Check(py::reinterpret_borrow<py::sequence>(v)[0].ptr());
         if (two) {
             const py::sequence q = py::reinterpret_borrow<py::sequence>(v);
             disc(q[0], s.camera.disc);
             disc(q[1], s.camera.back_disc);
         } else {
             disc(v, s.camera.disc);
         }
     }},
};

// The range of bits here is only a coarse one. Which sizes a format really takes is checked by
// panorama_to_write(): bits=12 passes this table and is refused there with the list of valid
// sizes.
const WriteKeyword kWriteKeywords[] = {
    {"bits",
     "bits=None     the sample size, the command line's /bits: 8 or 16 for\n"
     "              png, 16 (half) or 32 for exr, 16 or 32 (float) for tif;\n"
     "              ppm, tga and jpg take 8, pfm and hdr 32. None: the\n"
     "              format's default (png: 16 for uint16 arrays, else 8;\n"
     "              tif: 32 for linear values, else 16).",
     [](py::handle v, WriteOptions& o) { o.bits = whole_number(v, "bits", 1, 64); }},
    {"quality",
     "quality=None  JPEG quality from 1 to 100, the command line's /q;\n"
     "              None: 95. Other formats ignore it.",
     [](py::handle v, WriteOptions& o) { o.quality = whole_number(v, "quality", 1, 100); }},
};

}  // namespace

// The cylinder and Mercator take their one field top to bottom.
void vertical_fov_for(MapKind kind, CameraSettings& c)
{
    // With fov=90 the record holds 90 across and 0 down, and leaves here with 0 across and 90
    // down. A pair such as (180, 60) has its field down set and is not touched. Running it twice
    // does no harm, since after the first move the field down is no longer 0.
    if ((kind == MapKind::cyl || kind == MapKind::merc) && c.fov_v_degrees == 0.0) {
        c.fov_v_degrees = c.fov_h_degrees;
        c.fov_h_degrees = 0.0;
    }
}

std::span<const WriteKeyword> write_keywords() { return kWriteKeywords; }

// Returns a pointer into the static table, valid for the life of the program, or nullptr when the
// name is not there. The match is exact, case included.
const WriteKeyword* find_write_keyword(std::string_view name)
{
    for (const WriteKeyword& k : kWriteKeywords)
        if (name == k.name) return &k;
    return nullptr;
}

std::span<const CallKeyword> call_keywords() { return kCallKeywords; }
std::span<const SourceKeyword> source_keywords() { return kSourceKeywords; }

const CallKeyword* find_call_keyword(std::string_view name)
{
    for (const CallKeyword& k : kCallKeywords)
        if (name == k.name) return &k;
    return nullptr;
}

// A linear search, as for the other tables. The callers use the nullptr answer to collect unknown
// names, so it must not throw.
const SourceKeyword* find_source_keyword(std::string_view name)
{
    for (const SourceKeyword& k : kSourceKeywords)
        if (name == k.name) return &k;
    return nullptr;
}

// For "convert()" and the names a and b this gives: convert() got unexpected keyword arguments
// 'a', 'b'. The plural s depends on the count alone; names must not be empty, or the text ends
// after the word argument.
std::string unknown_keywords(const char* function, const std::vector<std::string>& names)
{
    std::string text = std::string(function) + " got unexpected keyword argument" + (names.size() > 1 ? "s " : " ");
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", '" : "'") + names[i] + "'";
    return text;
}

void apply_source_dict(py::handle dict, Source& source, const std::string& what)
{
    if (!PyDict_Check(dict.ptr()))
        throw py::type_error(what + ": the keywords of a source must be a dict, not " + type_name(dict));
    std::vector<std::string> unknown;
    // Known keys are applied as they are met and unknown ones are only collected, so that one
    // message can name them all. A bad value for a known key raises at once, before the unknown
    // ones are reported.
    for (auto [key, value] : py::reinterpret_borrow<py::dict>(dict)) {
        if (!py::isinstance<py::str>(key)) {
            // A key that is no str cannot be looked up, so it is listed by its repr: the key 3
            // shows as '3'.
            unknown.push_back(py::repr(key));
            continue;
        }
        const std::string name = key.cast<std::string>();
        if (const SourceKeyword* k = find_source_keyword(name))
            k->set(value, source);
        else
            unknown.push_back(name);
    }
    // The temporary string behind c_str() lives until the end of the full expression, so the
    // pointer holds for the whole call of unknown_keywords().
    if (!unknown.empty()) throw py::type_error(unknown_keywords((what + ":").c_str(), unknown));
}

namespace {

// A help text with every line indented for the docstring.
std::string indented(const char* help)
{
    // The first line gets its indent here and each later one right after its newline. The help
    // texts carry no newline at their end, so one is added on return; a text that ended in one
    // would leave a line of four blanks.
    std::string text = "    ";
    for (const char* c = help; *c; ++c) {
        text += *c;
        if (*c == '\n') text += "    ";
    }
    return text + "\n";
}

}  // namespace

std::string keyword_help()
{
    std::string text;
    for (const CallKeyword& k : kCallKeywords) text += indented(k.help);
    return text;
}

std::string source_keyword_help()
{
    std::string text;
    for (const SourceKeyword& k : kSourceKeywords) text += indented(k.help);
    return text;
}

std::string write_keyword_help()
{
    std::string text;
    // Not passed through indented(), since the text of write() lists its arguments from the left
    // margin. The std::string is needed: two char pointers cannot be added.
    for (const WriteKeyword& k : kWriteKeywords) text += k.help + std::string("\n");
    return text;
}

}  // namespace omniremap::python
