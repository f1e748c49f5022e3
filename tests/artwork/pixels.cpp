/*
 * Compiles the stb_image decoder here, limited to PNG and JPEG, and uses it to turn a picture file
 * into packed RGBA bytes.
 */
#include "pixels.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

Pixels readPixels(const std::string& path)
{
    Pixels p;
    int channels = 0;
    // The last argument forces four channels whatever the file holds, matching the stride in
    // Pixels::at.
    unsigned char* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 4);
    if (!data) return {};
    p.rgba.assign(data, data + static_cast<size_t>(p.width) * p.height * 4);
    stbi_image_free(data);
    return p;
}
