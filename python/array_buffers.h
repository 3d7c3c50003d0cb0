// numpy arrays and the library's pictures: arrays made over the buffers the
// library hands back (no copy), and arrays taken in as pictures: read in
// place as views when their layout allows, lent when they are this
// module's, copied otherwise.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "omniremap/omniremap.h"

namespace omniremap::python {

namespace py = pybind11;

// The sample types the module takes in and gives back.
enum class Dtype { float32, float64, uint8, uint16 };

// "float32", ...
const char* name_of(Dtype dtype);
// The Dtype of a numpy dtype; false for any other.
bool dtype_of(const py::dtype& dtype, Dtype& out);
inline bool is_integer(Dtype dtype) { return dtype == Dtype::uint8 || dtype == Dtype::uint16; }

// How a result is shaped: height x width x channels as the library made
// it, or, for grey sources, one channel of it (height x width, or height x
// width x 1).
enum class Layout { colour, grey_2d, grey_3d };

// What this module keeps under the arrays it makes, through a capsule that
// deletes it with the array: the library's floats (float32 arrays), or the
// samples of another dtype, and whether the values are linear, as read
// from a float file, which write() takes for its default.
struct ArrayHome {
    Pixels pixels;
    std::vector<unsigned char> samples;
    bool linear = false;
};

// The home under an array this module made (a view of one included:
// numpy keeps the owner of a view's memory as its base); null for others.
ArrayHome* home_under(const py::array& array);

// A float32 array of height x width x channels over `pixels`, which it owns
// from now on.
py::array owning_array(Pixels&& pixels, int height, int width, int channels, bool linear);

// A picture as an array of `dtype` and `layout`, made without the GIL
// (encode_picture) and wrapped with it (encoded_array). Integer samples are
// the ones the command line writes to a file of that width: v raised to
// 1/2.2 first when the picture is linear, then v times 255 (65535)
// truncated, 0 below 0 and for NaN. An array of float32 in colour is the
// picture's own buffer (no copy).
struct EncodedPicture {
    std::unique_ptr<ArrayHome> home;
    int height = 0;
    int width = 0;
    int channels = 0;  // of the array
    Dtype dtype = Dtype::float32;
    Layout layout = Layout::colour;
};
// False when memory runs out.
bool encode_picture(Image&& picture, Dtype dtype, Layout layout, bool linear, EncodedPicture& out);
py::array encoded_array(EncodedPicture&& picture);

// One array handed in as a picture, checked and described while the GIL is
// held, so that its values can be taken in without it.
struct PictureInput {
    py::array array;  // held for the whole call
    const unsigned char* data = nullptr;
    py::ssize_t height = 0;
    py::ssize_t width = 0;
    py::ssize_t channels = 0;     // as given: 1 (grey), 3 or 4
    py::ssize_t strides[3] = {};  // in bytes; the last 0 for a 2-D array
    Dtype dtype = Dtype::float32;
    Layout layout = Layout::colour;
    // Whether the values are linear: float arrays are, unless this module
    // made them from values that are not (an 8-bit file, say); integer
    // arrays never are.
    bool linear = true;
    // float32, uint8 or uint16 in colour, laid out as the library reads a
    // picture (pixels and channels packed, rows a whole number of samples
    // apart going down, aligned samples): the library can read it where it
    // lies, the integer ones as the samples of an 8- or 16-bit picture.
    bool viewable = false;
    // The home of this module's array, when the array is all of its floats
    // laid out as a picture: its buffer can be lent to the library instead
    // of copied.
    ArrayHome* home = nullptr;

    // The channels of the library's picture: grey is taken in as three
    // equal channels.
    int picture_channels() const { return channels == 1 ? 3 : static_cast<int>(channels); }
};

// Checks an H x W x C array (C 1, 3 or 4) or an H x W (grey) array of
// float32, float64, uint8 or uint16. TypeError for another type or dtype,
// ValueError for another shape; `what` names it.
PictureInput describe_picture(py::handle object, const char* what);

// The library's view of a viewable array's memory (no copy).
ImageView view_in_place(const PictureInput& input);

// Buffers lent from arrays of this module to pictures of a call, given back
// when the loan ends, with the GIL held. Pictures must not move meanwhile.
class Loans {
public:
    Loans() = default;
    Loans(const Loans&) = delete;
    Loans& operator=(const Loans&) = delete;
    ~Loans();

    // Moves the array's buffer into `image` when it can (true), so that the
    // library reads the array's own memory; the vector is back under the
    // array when the loan ends. False when the array must be copied (not
    // this module's, not all of its buffer, or lent already).
    bool lend(const PictureInput& input, Image& image);

private:
    struct Loan {
        Pixels* home;
        Image* image;
    };
    std::vector<Loan> loans_;
};

// The values of an array as a picture, as the library reads a file of the
// same samples: float32 as they are, float64 rounded to the nearest
// float32, uint8 b as b times the float nearest 1/255 (an 8-bit file),
// uint16 v as the smallest float not below v / 65535 (a 16-bit file); grey
// as three equal channels. Needs no GIL: the array is held by `input`.
// False when memory runs out.
bool copy_picture(const PictureInput& input, Image& image);

// Gives the picture the array's width, height and (library) channel count.
void size_picture(const PictureInput& input, Image& image);

}  // namespace omniremap::python
