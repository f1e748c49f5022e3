// The image reader and writer, compiled once for the graphics layer.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_NO_STDIO_WRITE_WARNINGS
#include "stb/stb_image.h"
#include "stb/stb_image_write.h"
