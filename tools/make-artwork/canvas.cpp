/*
 * Draws shapes and text with cairo and encodes finished surfaces as PNG or JPEG. The text
 * functions take their fonts from a file-wide table, so loadFaces has to run before any text is
 * measured or drawn, and releaseFaces after the last of it. Both writers encode the whole image in
 * memory and then hand the bytes to one atomic write, so an encoding failure never touches the
 * destination.
 */
#include "canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "AtomicFile.h"

namespace artwork {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Capital height of Roboto, as a share of the em.
constexpr double kCapHeight = 1456.0 / 2048.0;
constexpr int kJpegQuality = 92;

struct LoadedFace {
    FT_Face ft = nullptr;
    cairo_font_face_t* cairo = nullptr;
};

FT_Library library = nullptr;
// Indexed by the value of Face, so the enum, this size and the loop in loadFaces must change
// together.
LoadedFace faces[4];

const char* faceFile(Face face)
{
    switch (face) {
    case Face::Regular: return "RobotoTTF/Roboto-Regular.ttf";
    case Face::Medium: return "RobotoTTF/Roboto-Medium.ttf";
    case Face::Bold: return "RobotoTTF/Roboto-Bold.ttf";
    case Face::Condensed: return "RobotoCondensed-Regular.ttf";
    }
    return "";
}

// Leaves the font set on cr, which advance and the cairo_show_text calls rely on afterwards.
// Hinting of outlines and metrics is off, so advances are not rounded to whole pixels.
void selectFace(cairo_t* cr, Face face, double size)
{
    cairo_set_font_face(cr, faces[static_cast<int>(face)].cairo);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Gives the pen movement rather than the ink width, so trailing blanks count. It measures with the
// font selectFace set last.
double advance(cairo_t* cr, const std::string& s)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, s.c_str(), &extents);
    return extents.x_advance;
}

void writeAtomically(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::string why;
    if (!WriteFileAtomically(path.c_str(), bytes.data(), bytes.size(), &why))
        throw std::runtime_error(path + ": cannot be written: " + why);
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    auto* bytes = static_cast<std::vector<unsigned char>*>(closure);
    bytes->insert(bytes->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

struct JpegError {
    // Must stay the first member: jpegFail casts libjpeg's pointer to it back to the whole struct
    // to reach jump.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The default error_exit of libjpeg ends the process; jumping back into encodeJpeg turns a fatal
// error into a false return.
void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// libjpeg writes through this buffer; returns false when the encoder failed.
bool encodeJpeg(const std::vector<unsigned char>& rgb, int width, int height, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    // setjmp gives 0 on the direct call and 1 after jpegFail jumps, so this branch runs only on an
    // error.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output with malloc and may replace it as it grows; the caller frees
    // it.
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    info.dct_method = JDCT_ISLOW;
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(y) * width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

// Can be called again: FreeType and faces already loaded are kept, so after a throw a later call
// carries on at the missing face.
void loadFaces(const std::string& fontDir)
{
    if (!library && FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType cannot start");
    for (int i = 0; i < 4; ++i) {
        if (faces[i].cairo) continue;
        const std::string path = fontDir + "/" + faceFile(static_cast<Face>(i));
        if (FT_New_Face(library, path.c_str(), 0, &faces[i].ft) != 0)
            throw std::runtime_error(path + ": cannot be read");
        faces[i].cairo = cairo_ft_font_face_create_for_ft_face(faces[i].ft, FT_LOAD_NO_HINTING);
        // Cairo may hold the face in its caches after we let go of it: it closes the file then.
        static cairo_user_data_key_t key;
        cairo_font_face_set_user_data(faces[i].cairo, &key, faces[i].ft,
                                      [](void* face) { FT_Done_Face(static_cast<FT_Face>(face)); });
    }
}

void releaseFaces()
{
    for (LoadedFace& f : faces) {
        // Drops only the table's reference; the FT_Face is closed by the user-data destructor when
        // cairo's last reference goes.
        if (f.cairo) cairo_font_face_destroy(f.cairo);
        f = {};
    }
    // Empties cairo's font caches, which closes the faces, before FreeType itself goes.
    cairo_debug_reset_static_data();
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

void setColour(cairo_t* cr, const Colour& c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// Only builds the path; the callers fill or stroke it. The radius is limited to half the shorter
// side, so a 10 x 4 rectangle asked for radius 5 gets 2 and has round ends. The arcs run clockwise
// from the top right, and cairo joins them with the straight edges.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    const double r = std::min(radius, std::min(w, h) / 2);
    // Without this, a current point left by earlier drawing would be joined to the first arc by a
    // line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void fillRounded(cairo_t* cr, double x, double y, double w, double h, double radius, const Colour& c)
{
    roundedRect(cr, x, y, w, h, radius);
    setColour(cr, c);
    cairo_fill(cr);
}

void fillRoundedGradient(cairo_t* cr, double x, double y, double w, double h, double radius, const Colour& top,
                         const Colour& bottom)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    roundedRect(cr, x, y, w, h, radius);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void strokeRounded(cairo_t* cr, double x, double y, double w, double h, double radius, double width, const Colour& c)
{
    roundedRect(cr, x, y, w, h, radius);
    setColour(cr, c);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

double textWidth(cairo_t* cr, Face face, double size, const std::string& s, double tracking)
{
    selectFace(cr, face, size);
    if (tracking == 0) return advance(cr, s);
    double w = 0;
    // Every character adds its advance plus tracking, and the tracking after the last one is taken
    // off below: three letters of advance 10 with tracking 2 give 36 - 2 = 34. It goes byte by
    // byte, so tracked text has to be ASCII.
    for (char ch : s) w += advance(cr, std::string(1, ch)) + tracking;
    return s.empty() ? 0 : w - tracking;
}

double text(cairo_t* cr, Face face, double size, double x, double y, Align align, const std::string& s, const Colour& c,
            double tracking)
{
    // Besides measuring, this selects the face and size that the drawing below uses.
    const double w = textWidth(cr, face, size, s, tracking);
    double left = x;
    if (align == Align::Centre) left = x - w / 2;
    if (align == Align::Right) left = x - w;
    // The baseline lies half a capital height below y: size 20 gives 20 * 1456 / 2048 / 2, about
    // 7.1.
    const double baseline = y + size * kCapHeight / 2;
    setColour(cr, c);
    if (tracking == 0) {
        cairo_move_to(cr, left, baseline);
        cairo_show_text(cr, s.c_str());
    } else {
        double pen = left;
        for (char ch : s) {
            const std::string one(1, ch);
            cairo_move_to(cr, pen, baseline);
            cairo_show_text(cr, one.c_str());
            pen += advance(cr, one) + tracking;
        }
    }
    return w;
}

cairo_surface_t* newSurface(int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("no image surface");
    return s;
}

void writePng(cairo_surface_t* surface, const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(path + ": cannot be encoded");
    writeAtomically(path, bytes);
}

void writeJpeg(cairo_surface_t* surface, const std::string& path)
{
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Rows start stride bytes apart, which is not bound to equal the pixel width times 4.
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            // The panel is opaque, so the premultiplied channels are the colour itself.
            const uint32_t p = row[x];
            unsigned char* o = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // ARGB32 pixels are native 32-bit words with alpha on top: 0xff3f74c4 gives 0x3f, 0x74
            // and 0xc4, each cast dropping the higher bits.
            o[0] = static_cast<unsigned char>(p >> 16);
            o[1] = static_cast<unsigned char>(p >> 8);
            o[2] = static_cast<unsigned char>(p);
        }
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool encoded = encodeJpeg(rgb, width, height, &out, &size);
    std::vector<unsigned char> bytes;
    if (encoded) bytes.assign(out, out + size);
    // Freed before the throw below, so both outcomes release it; free accepts null when the
    // encoder failed before giving a buffer.
    std::free(out);
    if (!encoded) throw std::runtime_error(path + ": cannot be encoded");
    writeAtomically(path, bytes);
}

}  // namespace artwork
