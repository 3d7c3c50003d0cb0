// The keywords of omniremap.convert() and write(), one table row each: what it is
// called, the line of help the docstring shows, and what it sets in the
// library's records. A new option of ConvertOptions, Target, Source or
// WriteOptions is one row here.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "array_buffers.h"
#include "omniremap/omniremap.h"

namespace omniremap::python {

namespace py = pybind11;

// A whole number from low to high, or a TypeError / ValueError naming it.
int whole_number(py::handle value, const char* name, int low, int high);
// A finite real number (an int, a float or a numpy scalar).
double real_number(py::handle value, const char* name);

// A dtype keyword: None, or anything numpy.dtype() takes that names
// float32, float64, uint8 or uint16 (TypeError otherwise).
std::optional<Dtype> dtype_keyword(py::handle value, const char* name);

// What one call sets besides its sources.
struct CallSettings {
    Target target;
    ConvertOptions options;
    // The results' dtype (unset: the first source's) and whether the
    // sources' values are linear (unset: as each array says).
    std::optional<Dtype> dtype;
    std::optional<bool> linear;
};

// A keyword of the whole call (threads=...).
struct CallKeyword {
    const char* name;
    const char* help;
    void (*set)(py::handle value, CallSettings& settings);
};

// A keyword of one source (rotate=..., weight=...): a keyword argument of
// convert() for a single source, or a key of a source's dict.
struct SourceKeyword {
    const char* name;
    const char* help;
    void (*set)(py::handle value, Source& source);
};

// A keyword of write() (bits=..., quality=...).
struct WriteKeyword {
    const char* name;
    const char* help;
    void (*set)(py::handle value, WriteOptions& options);
};

// The one field of view of a cylinder or Mercator picture, given as fov=
// or in_fov= across, is its field top to bottom, as the command line's.
void vertical_fov_for(MapKind kind, CameraSettings& camera);

std::span<const CallKeyword> call_keywords();
std::span<const SourceKeyword> source_keywords();
const CallKeyword* find_call_keyword(std::string_view name);
const SourceKeyword* find_source_keyword(std::string_view name);
std::span<const WriteKeyword> write_keywords();
const WriteKeyword* find_write_keyword(std::string_view name);

// Sets a source from its dict of keywords; a key outside the source
// keywords is a TypeError naming every such key.
void apply_source_dict(py::handle dict, Source& source, const std::string& what);

// "unexpected keyword argument(s) 'a', 'b'" for the message of a TypeError.
std::string unknown_keywords(const char* function, const std::vector<std::string>& names);

// The keywords' lines of help, indented for a docstring: those of the call,
// those of a source.
std::string keyword_help();
std::string source_keyword_help();
std::string write_keyword_help();

}  // namespace omniremap::python
