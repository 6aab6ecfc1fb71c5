/*
 * Turns JPEG bytes held in memory into a 24-bit RGB QImage, one scan line at a time. A fatal
 * libjpeg error goes to on_error, which jumps back into decode_jpeg, where the decoder is released
 * and a null image returned.
 */
#include "velmo/ui/jpeg_picture.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace velmo::ui {

namespace {

// base must stay the first member: libjpeg hands on_error a pointer to it, and the cast to
// ErrorManager reaches escape only because both start at the same address.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

// libjpeg's default error handler ends the process; ours jumps back instead.
void on_error(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1); }
void on_message(j_common_ptr) {}

}  // namespace

QImage decode_jpeg(const std::string& data) {
    if (data.empty()) return {};
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = on_error;
    errors.base.output_message = on_message;
    // Everything the jump may skip past lives outside the guarded part.
    QImage image;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
    while (info.output_scanline < info.output_height) {
        // scanLine gives the true start of each row, since QImage pads rows to four bytes.
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

}  // namespace velmo::ui
