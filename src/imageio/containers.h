// The GPU texture containers, KTX2 and DDS: a whole cube map or 2-D picture
// with all its mip levels in one file, written and read by hand (both are
// small, fully specified formats). Each is a row of the container table, so
// the command line finds the writer and the reader by the format's word.
#pragma once

#include <string>

#include "omniremap/status.h"
#include "texture.h"

namespace omniremap {

struct ContainerWrite {
    TexelFormat texels = TexelFormat::rgba16f;
    // Zstandard level for each KTX2 level's data, 1 to 22; 0 for none.
    int zstd_level = 0;
};

struct ContainerRow {
    const char* code;       // "ktx2"
    const char* extension;  // ".ktx2"
    // Writes through a temporary name: a failure leaves nothing new at `path`.
    bool (*write)(const char* path, const Texture& texture, const ContainerWrite& how, Status& status);
    // Reads every level, checking each size and offset against the file
    // before anything is allocated from it; one line in `status` otherwise.
    bool (*read)(const char* path, Texture& texture, Status& status);
    bool (*holds)(TexelFormat format);
};

// The row of a word ("ktx2", "DDS"), nullptr for one outside the table.
const ContainerRow* find_container(const std::string& code);

bool write_ktx2(const char* path, const Texture& texture, const ContainerWrite& how, Status& status);
bool read_ktx2(const char* path, Texture& texture, Status& status);
bool write_dds(const char* path, const Texture& texture, const ContainerWrite& how, Status& status);
bool read_dds(const char* path, Texture& texture, Status& status);

// Whether this build compresses KTX2 levels with Zstandard (libzstd).
bool has_zstd();

}  // namespace omniremap
