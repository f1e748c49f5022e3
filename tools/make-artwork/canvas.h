#pragma once

// Drawing on cairo image surfaces with the Roboto faces loaded straight from their files,
// unhinted and with unhinted metrics, so the same sources always give the same pixels.

#include <cairo.h>

#include <string>

namespace artwork {

struct Colour {
    double r, g, b, a = 1.0;
    Colour withAlpha(double alpha) const { return {r, g, b, alpha}; }
    Colour scaled(double k) const { return {r * k, g * k, b * k, a}; }
    Colour mixed(const Colour& o, double t) const
    {
        return {r + (o.r - r) * t, g + (o.g - g) * t, b + (o.b - b) * t, a + (o.a - a) * t};
    }
};

constexpr Colour rgb(int hex, double alpha = 1.0)
{
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0, alpha};
}

enum class Face { Regular, Medium, Bold, Condensed };

enum class Align { Left, Centre, Right };

// The faces, loaded once from the font folder; throws when a face cannot be read.
void loadFaces(const std::string& fontDir);
void releaseFaces();

void setColour(cairo_t* cr, const Colour& c);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void fillRounded(cairo_t* cr, double x, double y, double w, double h, double radius, const Colour& c);
// A vertical gradient from top to bottom colour over the rounded rectangle.
void fillRoundedGradient(cairo_t* cr, double x, double y, double w, double h, double radius, const Colour& top,
                         const Colour& bottom);
void strokeRounded(cairo_t* cr, double x, double y, double w, double h, double radius, double width, const Colour& c);

// Text whose capitals are centred vertically on y; tracking adds space between letters.
// Returns the drawn width.
double text(cairo_t* cr, Face face, double size, double x, double y, Align align, const std::string& s, const Colour& c,
            double tracking = 0);
double textWidth(cairo_t* cr, Face face, double size, const std::string& s, double tracking = 0);

// An ARGB surface of the given size, cleared to transparent; throws on failure.
cairo_surface_t* newSurface(int width, int height);
void writePng(cairo_surface_t* surface, const std::string& path);
// Baseline JPEG at a fixed quality, without metadata.
void writeJpeg(cairo_surface_t* surface, const std::string& path);

}  // namespace artwork
