#include "array_buffers.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "imageio/plane.h"
#include "panorama.h"

namespace omniremap::python {

namespace {

// The name of the capsules under this module's arrays, by which a buffer
// handed back in is known for one of ours.
constexpr const char* kBufferCapsule = "omniremap.pixels";

void delete_buffer(PyObject* capsule)
{
    delete static_cast<Pixels*>(PyCapsule_GetPointer(capsule, kBufferCapsule));
}

// The vector under an array of this module, or null. numpy keeps the owner
// of a view's memory as its base, perhaps through other arrays.
Pixels* buffer_under(const py::array& array)
{
    PyObject* base = py::detail::array_proxy(array.ptr())->base;
    while (base != nullptr && py::isinstance<py::array>(base)) base = py::detail::array_proxy(base)->base;
    if (base == nullptr || !PyCapsule_IsValid(base, kBufferCapsule)) return nullptr;
    return static_cast<Pixels*>(PyCapsule_GetPointer(base, kBufferCapsule));
}

// The value of every byte, by the library's own rule.
struct ByteValues {
    float of[256];
    ByteValues()
    {
        for (int b = 0; b < 256; ++b) of[b] = byte_to_float(static_cast<unsigned char>(b));
    }
};

}  // namespace

py::array owning_array(Pixels&& pixels, int height, int width, int channels)
{
    auto owned = std::make_unique<Pixels>(std::move(pixels));
    const float* data = owned->data();
    py::capsule capsule(owned.get(), kBufferCapsule, delete_buffer);
    owned.release();
    const py::ssize_t c = channels;
    const py::ssize_t f = sizeof(float);
    return py::array(py::dtype::of<float>(), {py::ssize_t{height}, py::ssize_t{width}, c},
                     {py::ssize_t{width} * c * f, c * f, f}, data, capsule);
}

PictureInput describe_picture(py::handle object, const char* what)
{
    if (!py::isinstance<py::array>(object))
        throw py::type_error(std::string(what) + " must be a numpy array, not " +
                             std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    PictureInput input;
    input.array = py::reinterpret_borrow<py::array>(object);
    const py::array& a = input.array;
    if (a.dtype().is(py::dtype::of<float>()) || a.dtype().equal(py::dtype::of<float>()))
        input.bytes = false;
    else if (a.dtype().equal(py::dtype::of<std::uint8_t>()))
        input.bytes = true;
    else
        throw py::type_error(std::string(what) + " has dtype " + std::string(py::str(a.dtype())) +
                             "; float32 or uint8 is needed (convert with .astype(numpy.float32))");
    if (a.ndim() != 3 || (a.shape(2) != 3 && a.shape(2) != 4)) {
        std::string shape = "(";
        for (py::ssize_t d = 0; d < a.ndim(); ++d) shape += (d ? ", " : "") + std::to_string(a.shape(d));
        shape += a.ndim() == 1 ? ",)" : ")";
        throw py::value_error(std::string(what) + " has shape " + shape +
                              "; height x width x 3 or 4 channels is needed");
    }
    // The library's pictures are at most 65535 pixels a side; it refuses
    // larger ones itself, but the sizes must fit its ints first.
    if (a.shape(0) > 65535 || a.shape(1) > 65535 || a.shape(0) < 1 || a.shape(1) < 1)
        throw py::value_error(std::string(what) + " is " + std::to_string(a.shape(1)) + " x " +
                              std::to_string(a.shape(0)) + " pixels, outside the size limits");
    input.data = static_cast<const unsigned char*>(a.data());
    input.height = a.shape(0);
    input.width = a.shape(1);
    input.channels = a.shape(2);
    for (int d = 0; d < 3; ++d) input.strides[d] = a.strides(d);
    if (!input.bytes) {
        const py::ssize_t f = sizeof(float);
        const py::ssize_t pixel = f * input.channels;
        input.viewable = reinterpret_cast<std::uintptr_t>(input.data) % alignof(float) == 0 &&
                         input.strides[2] == f && (input.width == 1 || input.strides[1] == pixel) &&
                         (input.height == 1 ||
                          (input.strides[0] % f == 0 && input.strides[0] >= pixel * input.width));
        Pixels* home = buffer_under(a);
        const bool whole = home != nullptr &&
                           static_cast<const void*>(home->data()) == static_cast<const void*>(input.data) &&
                           home->size() == static_cast<size_t>(a.size()) &&
                           (a.flags() & py::array::c_style) != 0;
        if (whole) input.home = home;
    }
    return input;
}

ImageView view_in_place(const PictureInput& input)
{
    ImageView view;
    view.width = static_cast<int>(input.width);
    view.height = static_cast<int>(input.height);
    view.channels = static_cast<int>(input.channels);
    view.pixels = reinterpret_cast<const float*>(input.data);
    // A picture of one row has no step between rows: numpy may give any.
    view.row_stride = input.height == 1 ? 0 : input.strides[0] / static_cast<py::ssize_t>(sizeof(float));
    return view;
}

Loans::~Loans()
{
    for (const Loan& loan : loans_) *loan.home = std::move(loan.image->pixels);
}

bool Loans::lend(const PictureInput& input, Image& image)
{
    // Lent already (the same array twice in one call) shows as an empty
    // vector, which no longer matches the array.
    Pixels* home = input.home;
    if (home == nullptr || static_cast<const void*>(home->data()) != static_cast<const void*>(input.data) ||
        home->size() != static_cast<size_t>(input.height * input.width * input.channels))
        return false;
    image.pixels = std::move(*home);
    loans_.push_back({home, &image});
    return true;
}

void size_picture(const PictureInput& input, Image& image)
{
    image.width = static_cast<int>(input.width);
    image.height = static_cast<int>(input.height);
    image.channels = static_cast<int>(input.channels);
}

bool copy_picture(const PictureInput& input, Image& image)
{
    const size_t h = static_cast<size_t>(input.height);
    const size_t w = static_cast<size_t>(input.width);
    const size_t c = static_cast<size_t>(input.channels);
    const py::ssize_t sy = input.strides[0], sx = input.strides[1], sc = input.strides[2];
    const unsigned char* data = input.data;
    // Every float is written below: the picture is not zeroed first.
    if (!allocate_plane_unfilled(image.pixels, h * w * c)) return false;
    float* o = image.pixels.data();
    if (!input.bytes) {
        const py::ssize_t f = sizeof(float);
        if (sc == f && sx == f * static_cast<py::ssize_t>(c) && sy == sx * static_cast<py::ssize_t>(w)) {
            // memcpy: the array's floats need not be aligned.
            std::memcpy(o, data, h * w * c * sizeof(float));
            return true;
        }
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x)
                for (size_t k = 0; k < c; ++k) {
                    const unsigned char* p = data + static_cast<py::ssize_t>(y) * sy +
                                             static_cast<py::ssize_t>(x) * sx + static_cast<py::ssize_t>(k) * sc;
                    std::memcpy(o++, p, sizeof(float));
                }
        return true;
    }
    // A byte reads as the library reads one from an 8-bit file.
    static const ByteValues values;
    const float* value = values.of;
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x)
            for (size_t i = 0; i < c; ++i)
                *o++ = value[data[static_cast<py::ssize_t>(y) * sy + static_cast<py::ssize_t>(x) * sx +
                                  static_cast<py::ssize_t>(i) * sc]];
    return true;
}

}  // namespace omniremap::python
