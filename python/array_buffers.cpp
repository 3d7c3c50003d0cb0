/*
 * Carries pixel buffers between the library and numpy, sharing memory where the layout allows.
 * Going out, encode_picture fills an ArrayHome without touching Python and encoded_array then
 * wraps it, while owning_array does both for plain floats; the home hangs under the array in a
 * named capsule. Coming in, describe_picture runs first and its PictureInput feeds the rest:
 * view_in_place when `viewable` is set, Loans::lend when `home` is set, copy_picture for any
 * accepted layout. home_under ties the two directions together by finding the capsule again, which
 * restores the `linear` flag and makes lending possible.
 */
#include "array_buffers.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "omniremap/samples.h"

namespace omniremap::python {

namespace {

// The name of the capsules under this module's arrays, by which an array
// handed back in is known for one of ours.
constexpr const char* kHomeCapsule = "omniremap.pixels";

// Python calls this when the last array over the buffer lets go of the capsule, so the home
// outlives every view of it.
void delete_home(PyObject* capsule)
{
    delete static_cast<ArrayHome*>(PyCapsule_GetPointer(capsule, kHomeCapsule));
}

py::ssize_t sample_size(Dtype dtype)
{
    switch (dtype) {
    case Dtype::float32: return 4;
    case Dtype::float64: return 8;
    case Dtype::uint8: return 1;
    case Dtype::uint16: return 2;
    }
    // No enumerator reaches this line; it only gives the function a value on every path.
    return 4;
}

// Must agree with sample_size: encoded_array takes the strides from there and the dtype from here,
// and a mismatch would make numpy read the buffer at wrong steps.
py::dtype numpy_dtype(Dtype dtype)
{
    switch (dtype) {
    case Dtype::float32: return py::dtype::of<float>();
    case Dtype::float64: return py::dtype::of<double>();
    case Dtype::uint8: return py::dtype::of<std::uint8_t>();
    case Dtype::uint16: return py::dtype::of<std::uint16_t>();
    }
    return py::dtype::of<float>();
}

// A capsule that owns `home` from now on.
py::capsule capsule_of(std::unique_ptr<ArrayHome> home)
{
    // The pointer is released only once the capsule exists. If its constructor throws, `home`
    // still owns the memory and frees it.
    py::capsule capsule(home.get(), kHomeCapsule, delete_home);
    home.release();
    return capsule;
}

}  // namespace

const char* name_of(Dtype dtype)
{
    switch (dtype) {
    case Dtype::float32: return "float32";
    case Dtype::float64: return "float64";
    case Dtype::uint8: return "uint8";
    case Dtype::uint16: return "uint16";
    }
    return "float32";
}

bool dtype_of(const py::dtype& dtype, Dtype& out)
{
    // Equality in numpy covers byte order too, so a byte-swapped float32 or uint16 matches none of
    // the four and is refused instead of being read as garbage.
    for (Dtype d : {Dtype::float32, Dtype::float64, Dtype::uint8, Dtype::uint16})
        if (dtype.equal(numpy_dtype(d))) {
            out = d;
            return true;
        }
    return false;
}

ArrayHome* home_under(const py::array& array)
{
    // A view's base may be another array, so the chain is followed to the first object that is not
    // one. The capsule sits there for this module's arrays; other arrays end in null or a foreign
    // owner.
    PyObject* base = py::detail::array_proxy(array.ptr())->base;
    while (base != nullptr && py::isinstance<py::array>(base)) base = py::detail::array_proxy(base)->base;
    // Checking the name first tells a foreign capsule apart without raising a Python error.
    if (base == nullptr || !PyCapsule_IsValid(base, kHomeCapsule)) return nullptr;
    return static_cast<ArrayHome*>(PyCapsule_GetPointer(base, kHomeCapsule));
}

py::array owning_array(Pixels&& pixels, int height, int width, int channels, bool linear)
{
    auto home = std::make_unique<ArrayHome>();
    home->pixels = std::move(pixels);
    home->linear = linear;
    // Taken before `home` is moved into the capsule. The home itself stays at its heap address, so
    // the pointer remains good.
    const float* data = home->pixels.data();
    const py::ssize_t c = channels;
    const py::ssize_t f = sizeof(float);
    // Passing the capsule as base makes the array refer to `data`; without a base pybind11 would
    // copy it. A 2 x 5 picture of 3 channels gets strides 60, 12 and 4 bytes.
    return py::array(py::dtype::of<float>(), {py::ssize_t{height}, py::ssize_t{width}, c},
                     {py::ssize_t{width} * c * f, c * f, f}, data, capsule_of(std::move(home)));
}

namespace {

// One float of the picture as a sample of the array, integers as a file of
// them is written.
template <typename T>
void encode_samples(const float* in, size_t count, size_t step, bool gamma, T* out)
{
    if constexpr (std::is_same_v<T, std::uint8_t>) {
        encode_unorm8(in, count, step, gamma, out);
    } else if constexpr (std::is_same_v<T, std::uint16_t>) {
        encode_unorm16(in, count, step, gamma, out);
    } else {
        // Floats ignore `gamma` and are neither clamped nor scaled, so values above 1 and NaN pass
        // through.
        for (size_t i = 0; i < count; ++i, in += step) out[i] = static_cast<T>(*in);
    }
}

}  // namespace

bool encode_picture(Image&& picture, Dtype dtype, Layout layout, bool linear, EncodedPicture& out)
{
    // These fields are set before memory is asked for, so after a false return `out` looks
    // complete but has no samples and must not go to encoded_array.
    out.height = picture.height;
    out.width = picture.width;
    out.channels = layout == Layout::colour ? picture.channels : 1;
    out.dtype = dtype;
    out.layout = layout;
    out.home = std::make_unique<ArrayHome>();
    // Integer samples carry their encoding: they are never linear.
    out.home->linear = linear && !is_integer(dtype);
    if (dtype == Dtype::float32 && layout == Layout::colour) {
        // Leaves `samples` empty, which is how encoded_array knows to use the floats.
        out.home->pixels = std::move(picture.pixels);
        return true;
    }
    // Widened before multiplying: 65535 x 65535 pixels would overflow an int.
    const size_t pixels = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    const size_t count = pixels * static_cast<size_t>(out.channels);
    try {
        out.home->samples.resize(count * static_cast<size_t>(sample_size(dtype)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Grey results are the first channel: the three are equal, each made
    // by the same steps from the same values.
    const size_t step = layout == Layout::colour ? 1 : static_cast<size_t>(picture.channels);
    // For a grey result of a 2 x 3 picture with 3 channels, count is 6 and step is 3, so floats 0,
    // 3, 6, 9, 12 and 15 are read. For integers `linear` goes in as the gamma switch, so values
    // that are already encoded are not raised to the power twice.
    const float* in = picture.pixels.data();
    unsigned char* samples = out.home->samples.data();
    switch (dtype) {
    case Dtype::float32: encode_samples(in, count, step, false, reinterpret_cast<float*>(samples)); break;
    case Dtype::float64: encode_samples(in, count, step, false, reinterpret_cast<double*>(samples)); break;
    case Dtype::uint8: encode_samples(in, count, step, linear, reinterpret_cast<std::uint8_t*>(samples)); break;
    case Dtype::uint16: encode_samples(in, count, step, linear, reinterpret_cast<std::uint16_t*>(samples)); break;
    }
    picture.pixels = {};
    return true;
}

py::array encoded_array(EncodedPicture&& picture)
{
    ArrayHome& home = *picture.home;
    const void* data = home.samples.empty() ? static_cast<const void*>(home.pixels.data())
                                            : static_cast<const void*>(home.samples.data());
    const py::ssize_t s = sample_size(picture.dtype);
    const py::ssize_t h = picture.height, w = picture.width, c = picture.channels;
    // Rows and pixels are packed. With grey_2d c is 1, so the two strides are already those of a
    // plain height x width array.
    std::vector<py::ssize_t> shape{h, w}, strides{w * c * s, c * s};
    if (picture.layout != Layout::grey_2d) {
        shape.push_back(c);
        strides.push_back(s);
    }
    return py::array(numpy_dtype(picture.dtype), shape, strides, data, capsule_of(std::move(picture.home)));
}

PictureInput describe_picture(py::handle object, const char* what)
{
    // Lists and other sequences are refused, not converted, so `data` always points into an array
    // the caller holds.
    if (!py::isinstance<py::array>(object))
        throw py::type_error(std::string(what) + " must be a numpy array, not " +
                             std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    PictureInput input;
    input.array = py::reinterpret_borrow<py::array>(object);
    const py::array& a = input.array;
    if (!dtype_of(a.dtype(), input.dtype))
        throw py::type_error(std::string(what) + " has dtype " + std::string(py::str(a.dtype())) +
                             "; float32, float64, uint8 or uint16 is needed (convert with .astype())");
    const bool grey_2d = a.ndim() == 2;
    if (!grey_2d && (a.ndim() != 3 || (a.shape(2) != 1 && a.shape(2) != 3 && a.shape(2) != 4))) {
        std::string shape = "(";
        for (py::ssize_t d = 0; d < a.ndim(); ++d) shape += (d ? ", " : "") + std::to_string(a.shape(d));
        shape += a.ndim() == 1 ? ",)" : ")";
        throw py::value_error(std::string(what) + " has shape " + shape +
                              "; height x width (grey), or height x width x 1, 3 or 4 channels is needed");
    }
    // The library's pictures are at most 65535 pixels a side; it refuses
    // larger ones itself, but the sizes must fit its ints first.
    if (a.shape(0) > 65535 || a.shape(1) > 65535 || a.shape(0) < 1 || a.shape(1) < 1)
        throw py::value_error(std::string(what) + " is " + std::to_string(a.shape(1)) + " x " +
                              std::to_string(a.shape(0)) + " pixels, outside the size limits");
    input.data = static_cast<const unsigned char*>(a.data());
    input.height = a.shape(0);
    input.width = a.shape(1);
    input.channels = grey_2d ? 1 : a.shape(2);
    input.layout = grey_2d ? Layout::grey_2d : input.channels == 1 ? Layout::grey_3d : Layout::colour;
    // The shape check above limits this to three dimensions, the length of `strides`.
    for (int d = 0; d < a.ndim(); ++d) input.strides[d] = a.strides(d);
    ArrayHome* home = home_under(a);
    // A float array from elsewhere counts as linear; one of this module's own, or a view of it,
    // keeps the flag it was made with.
    input.linear = !is_integer(input.dtype) && (home == nullptr || home->linear);
    const bool samples = input.dtype == Dtype::uint8 || input.dtype == Dtype::uint16;
    if ((input.dtype == Dtype::float32 || samples) && input.layout == Layout::colour) {
        // A uint8 or uint16 array in colour is lent as its samples, each read
        // as the float of the table a copy would have taken (copy_picture),
        // so the same values without a float copy beside the array.
        const py::ssize_t f = sample_size(input.dtype);
        // For uint16 in 3 channels a pixel is 6 bytes, so at width 100 the row stride must be even
        // and at least 600. A crop passes, as its rows merely lie further apart. Flipped rows
        // (negative stride), reversed channels and every second column fail and have to be copied.
        const py::ssize_t pixel = f * input.channels;
        input.viewable = reinterpret_cast<std::uintptr_t>(input.data) % static_cast<std::uintptr_t>(f) == 0 &&
                         input.strides[2] == f && (input.width == 1 || input.strides[1] == pixel) &&
                         (input.height == 1 ||
                          (input.strides[0] % f == 0 && input.strides[0] >= pixel * input.width));
    }
    if (input.dtype == Dtype::float32 && input.layout == Layout::colour) {
        // Start, element count and C order must all match. A crop therefore fails, while a reshape
        // of the whole buffer still qualifies. A buffer out on loan fails too, since its vector is
        // empty.
        const bool whole = home != nullptr && home->samples.empty() &&
                           static_cast<const void*>(home->pixels.data()) == static_cast<const void*>(input.data) &&
                           home->pixels.size() == static_cast<size_t>(a.size()) &&
                           (a.flags() & py::array::c_style) != 0;
        if (whole) input.home = home;
    }
    return input;
}

ImageView view_in_place(const PictureInput& input)
{
    // Requires `viewable`. The row stride is turned from bytes into samples, 600 bytes of uint16
    // giving 300, and the division is exact because describe_picture checked the remainder.
    ImageView view;
    view.width = static_cast<int>(input.width);
    view.height = static_cast<int>(input.height);
    view.channels = static_cast<int>(input.channels);
    // A picture of one row has no step between rows: numpy may give any.
    view.row_stride = input.height == 1 ? 0 : input.strides[0] / sample_size(input.dtype);
    if (input.dtype == Dtype::float32) {
        view.pixels = reinterpret_cast<const float*>(input.data);
    } else {
        view.bits = input.dtype == Dtype::uint8 ? 8 : 16;
        view.samples = input.data;
    }
    return view;
}

Loans::~Loans()
{
    // The numpy array has pointed at this buffer all along, so the same allocation must come back:
    // nothing may resize or replace the image's pixels during the loan, and each image must
    // outlive this object.
    for (const Loan& loan : loans_) *loan.home = std::move(loan.image->pixels);
}

bool Loans::lend(const PictureInput& input, Image& image)
{
    // Lent already (the same array twice in one call) shows as an empty
    // vector, which no longer matches the array.
    Pixels* home = input.home != nullptr ? &input.home->pixels : nullptr;
    if (home == nullptr || static_cast<const void*>(home->data()) != static_cast<const void*>(input.data) ||
        home->size() != static_cast<size_t>(input.height * input.width * input.channels))
        return false;
    // Only the pixels move; width, height and channels are left to size_picture.
    image.pixels = std::move(*home);
    loans_.push_back({home, &image});
    return true;
}

void size_picture(const PictureInput& input, Image& image)
{
    // The casts lose nothing, as describe_picture has held both sides to 1 to 65535.
    image.width = static_cast<int>(input.width);
    image.height = static_cast<int>(input.height);
    image.channels = input.picture_channels();
}

namespace {

// Every sample of the array through `value`, grey ones into three channels.
template <typename Value>
void copy_samples(const PictureInput& input, float* o, const Value& value)
{
    const size_t h = static_cast<size_t>(input.height);
    const size_t w = static_cast<size_t>(input.width);
    const size_t c = static_cast<size_t>(input.channels);
    // Strides stay signed: in a flipped array they are negative and `data` is the first element in
    // index order, so the offsets walk backwards from it.
    const py::ssize_t sy = input.strides[0], sx = input.strides[1], sc = input.strides[2];
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            const unsigned char* p = input.data + static_cast<py::ssize_t>(y) * sy + static_cast<py::ssize_t>(x) * sx;
            // Grey writes three floats a pixel, so `o` needs h x w x 3 of them, not h x w. The
            // channel stride is not used here.
            if (c == 1) {
                o[0] = o[1] = o[2] = value(p);
                o += 3;
                continue;
            }
            for (size_t k = 0; k < c; ++k) *o++ = value(p + static_cast<py::ssize_t>(k) * sc);
        }
}

}  // namespace

bool copy_picture(const PictureInput& input, Image& image)
{
    const size_t h = static_cast<size_t>(input.height);
    const size_t w = static_cast<size_t>(input.width);
    // The picture's count, not the array's: a 2 x 2 grey array takes 12 floats.
    const size_t c = static_cast<size_t>(input.picture_channels());
    // Every float is written below: the picture is not zeroed first.
    if (!allocate_plane_unfilled(image.pixels, h * w * c)) return false;
    float* o = image.pixels.data();
    // memcpy throughout: the array's samples need not be aligned.
    switch (input.dtype) {
    case Dtype::float32: {
        const py::ssize_t f = sizeof(float);
        // One block copy serves only a fully packed array, such as 4 x 5 x 3 with strides 60, 12
        // and 4. Grey is kept out because each sample must be written three times; everything else
        // goes sample by sample.
        if (input.channels > 1 && input.strides[2] == f && input.strides[1] == f * input.channels &&
            input.strides[0] == input.strides[1] * input.width) {
            std::memcpy(o, input.data, h * w * c * sizeof(float));
            return true;
        }
        copy_samples(input, o, [](const unsigned char* p) {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        });
        return true;
    }
    case Dtype::float64:
        copy_samples(input, o, [](const unsigned char* p) {
            double v;
            std::memcpy(&v, p, sizeof v);
            return static_cast<float>(v);
        });
        return true;
    case Dtype::uint8: {
        // A byte reads as the library reads one from an 8-bit file.
        const float* table = unorm8_floats();
        copy_samples(input, o, [table](const unsigned char* p) { return table[*p]; });
        return true;
    }
    case Dtype::uint16: {
        const float* table = unorm16_floats();
        copy_samples(input, o, [table](const unsigned char* p) {
            std::uint16_t v;
            std::memcpy(&v, p, sizeof v);
            return table[v];
        });
        return true;
    }
    }
    return true;
}

}  // namespace omniremap::python
