// numpy arrays and the library's pictures: arrays made over the buffers the
// library hands back (no copy), and arrays taken in as pictures: read in
// place as views when their layout allows, lent when they are this
// module's, copied otherwise.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "omniremap/omniremap.h"

namespace omniremap::python {

namespace py = pybind11;

// A float32 array of height x width x channels over `pixels`, which it owns
// from now on (through a capsule that deletes the vector with the array).
py::array owning_array(Pixels&& pixels, int height, int width, int channels);

// One array handed in as a picture, checked and described while the GIL is
// held, so that its values can be taken in without it.
struct PictureInput {
    py::array array;  // held for the whole call
    const unsigned char* data = nullptr;
    py::ssize_t height = 0;
    py::ssize_t width = 0;
    py::ssize_t channels = 0;
    py::ssize_t strides[3] = {};  // in bytes
    bool bytes = false;           // uint8 (else float32)
    // float32 laid out as the library reads a picture (pixels and channels
    // packed, rows a whole number of floats apart going down, aligned
    // floats): the library can read it where it lies.
    bool viewable = false;
    // The vector this module's capsule keeps under the array, when the array
    // is all of it laid out as a picture: its buffer can be lent to the
    // library instead of copied.
    Pixels* home = nullptr;
};

// Checks an H x W x C array (C 3 or 4) of float32 or uint8. TypeError for
// another type or dtype, ValueError for another shape; `what` names it.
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

// The values of an array as a picture: float32 as they are, uint8 as the
// byte times the float nearest 1/255, as the library reads an 8-bit file.
// Needs no GIL: the array is held by `input`. False when memory runs out.
bool copy_picture(const PictureInput& input, Image& image);

// Gives the picture the array's width, height and channel count.
void size_picture(const PictureInput& input, Image& image);

}  // namespace omniremap::python
