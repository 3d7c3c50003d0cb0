// The preview page's text: a small WebGL viewer of six cube faces, whole in
// one HTML file, with the scene it shows written into it.
#pragma once

#include <string>

namespace omniremap {

// `scene` is a JavaScript object literal (preview_page.cpp makes it): the
// six faces in the order px, nx, py, ny, pz, nz as data: URIs, and for a
// tile pyramid where its tiles are.
std::string viewer_page(const std::string& title, const std::string& scene);

}  // namespace omniremap
