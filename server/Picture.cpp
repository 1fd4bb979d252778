#include "server/Picture.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ImageBuffer.h"

namespace glimzo::server {
namespace {

struct Pixels {
    int width = 0, height = 0, channels = 4;  // 4: RGBA (PNG), 3: RGB (JPEG)
    std::vector<unsigned char> data;
};

bool decodePng(const std::string& bytes, Pixels* out, std::string* why) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        *why = std::string("the PNG cannot be read: ") + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->channels = 4;
    out->data.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out->data.data(), 0, nullptr)) {
        *why = std::string("the PNG is damaged or cut short: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// libjpeg reports through these: an error ends the decoding, and so does a warning (a cut file
// is only a warning to libjpeg, which fills the rest with grey).
struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegStop(j_common_ptr info) {
    JpegFailure* failure = reinterpret_cast<JpegFailure*>(info->err);
    (*info->err->format_message)(info, failure->message);
    std::longjmp(failure->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    if (level < 0) jpegStop(info);  // warnings; trace messages (level >= 0) are ignored
}

bool decodeJpeg(const std::string& bytes, Pixels* out, std::string* why) {
    jpeg_decompress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegStop;
    failure.manager.emit_message = jpegMessage;
    failure.message[0] = '\0';
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        *why = std::string("the JPEG is damaged or cut short: ") + failure.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out->width = static_cast<int>(info.output_width);
    out->height = static_cast<int>(info.output_height);
    out->channels = 3;
    out->data.resize(static_cast<size_t>(out->width) * out->height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->data.data() + static_cast<size_t>(info.output_scanline) * out->width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Area averaging: each new pixel is the mean of the source pixels it covers (alpha-weighted
// colours, so transparent pixels lend no colour to the edges).
Pixels scaleDown(const Pixels& in, int width, int height) {
    Pixels out;
    out.width = width;
    out.height = height;
    out.channels = in.channels;
    out.data.resize(static_cast<size_t>(width) * height * in.channels);
    const double sx = static_cast<double>(in.width) / width, sy = static_cast<double>(in.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double sum[4] = {0, 0, 0, 0}, area = 0;
            for (int v = static_cast<int>(y0); v < std::min(in.height, static_cast<int>(y1 + 0.999999)); ++v) {
                const double wy = std::min(y1, v + 1.0) - std::max(y0, static_cast<double>(v));
                if (wy <= 0) continue;
                for (int u = static_cast<int>(x0); u < std::min(in.width, static_cast<int>(x1 + 0.999999)); ++u) {
                    const double w = wy * (std::min(x1, u + 1.0) - std::max(x0, static_cast<double>(u)));
                    if (w <= 0) continue;
                    const unsigned char* p = in.data.data() + (static_cast<size_t>(v) * in.width + u) * in.channels;
                    const double alpha = in.channels == 4 ? p[3] / 255.0 : 1.0;
                    for (int c = 0; c < 3; ++c) sum[c] += w * alpha * p[c];
                    sum[3] += w * alpha;
                    area += w;
                }
            }
            unsigned char* q = out.data.data() + (static_cast<size_t>(y) * width + x) * in.channels;
            for (int c = 0; c < 3; ++c)
                q[c] = static_cast<unsigned char>(sum[3] > 0 ? std::min(255.0, sum[c] / sum[3] + 0.5) : 0);
            if (in.channels == 4) q[3] = static_cast<unsigned char>(area > 0 ? std::min(255.0, 255.0 * sum[3] / area + 0.5) : 0);
        }
    }
    return out;
}

bool encodePng(const Pixels& p, std::string* bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(p.width);
    image.height = static_cast<png_uint_32>(p.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, p.data.data(), 0, nullptr)) return false;
    bytes->resize(size);
    return png_image_write_to_memory(&image, &(*bytes)[0], &size, 0, p.data.data(), 0, nullptr) && (bytes->resize(size), true);
}

bool encodeJpeg(const Pixels& p, std::string* bytes) {
    jpeg_compress_struct info;
    JpegFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpegStop;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(p.width);
    info.image_height = static_cast<JDIMENSION>(p.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(p.data.data()) + static_cast<size_t>(info.next_scanline) * p.width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    bytes->assign(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return true;
}

}  // namespace

bool preparePackPicture(const std::string& bytes, PackPicture* out, std::string* why) {
    engine::ImageBuffer::Format format = engine::ImageBuffer::Format::Unknown;
    // Format and size from the header first: a huge picture is refused before it is decoded.
    if (!engine::ImageBuffer::checkHeader(bytes.data(), bytes.size(), &format, why)) return false;
    Pixels pixels;
    const bool png = format == engine::ImageBuffer::Format::Png;
    if (!(png ? decodePng(bytes, &pixels, why) : decodeJpeg(bytes, &pixels, why))) return false;
    out->png = png;
    out->scaled = false;
    out->width = pixels.width;
    out->height = pixels.height;
    out->bytes = bytes;
    const int longest = std::max(pixels.width, pixels.height);
    if (longest <= kMaxPackPictureSide) return true;
    const double factor = static_cast<double>(kMaxPackPictureSide) / longest;
    const int width = std::max(1, static_cast<int>(pixels.width * factor + 0.5));
    const int height = std::max(1, static_cast<int>(pixels.height * factor + 0.5));
    Pixels small = scaleDown(pixels, width, height);
    if (!(png ? encodePng(small, &out->bytes) : encodeJpeg(small, &out->bytes))) {
        *why = "the scaled picture cannot be written";
        return false;
    }
    out->width = width;
    out->height = height;
    out->scaled = true;
    return true;
}

}  // namespace glimzo::server
