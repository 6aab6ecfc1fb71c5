// Decoding the splash picture.
#pragma once

#include <QImage>
#include <string>

namespace velmo::ui {

// The JPEG data as an image; a null image when the data is no JPEG or is
// damaged (a damaged file never ends the process).
QImage decode_jpeg(const std::string& data);

}  // namespace velmo::ui
