/*
 * Turns a JSON drawing description into texture fields. GenerateDrawing sets aside the texture
 * keys, DrawPicture paints the picture on a Cairo ARGB32 surface, and TextureFromPixels builds the
 * fields from the pixels. DrawPicture checks the size, paints the optional background, then passes
 * each shape in order to DrawShape. DrawShape checks the shape's keys, builds one path (rect,
 * circle, polygon or line, arrow, or text), then fills and/or strokes it. The first bad shape
 * stops the drawing, and its error is named by position, as in "shapes[3].fill". The finished
 * surface is converted from premultiplied native ARGB words, top row first, to straight RGBA
 * bytes, bottom row first.
 */
#include "Tools/BundleBuilder/DrawnTextures.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/SourceParsing.h"
#include "Tools/BundleBuilder/TextureSources.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace BundleTools
{
namespace
{
// Bounds both width and height. The largest picture, 4096 x 4096 x 4 bytes, takes 64 MiB of RGBA.
constexpr int kMaxSide = 4096;

// Channels run from 0 to 1. Alpha defaults to 1, so a colour given with three parts is opaque.
struct Colour
{
    double r = 0, g = 0, b = 0, a = 1;
};

// The colour is written only after all parts pass. For example, [1, 0.5, 0] becomes {1, 0.5, 0,
// 1}, because the missing alpha keeps its 1 from parts.
bool ReadColour(const Json& value, const std::string& where, Colour& colour, std::string* error)
{
    if (!value.is_array() || (value.size() != 3 && value.size() != 4))
        return Fail(error, where + " must be [r, g, b] or [r, g, b, a] from 0 to 1");
    double parts[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < value.size(); ++i)
    {
        // The range test is negated, so a NaN fails as well as values outside 0..1.
        if (!value[i].is_number() || !(value[i].get<double>() >= 0 && value[i].get<double>() <= 1))
            return Fail(error, where + " must be [r, g, b] or [r, g, b, a] from 0 to 1");
        parts[i] = value[i].get<double>();
    }
    colour = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}

// Requires exactly `count` finite numbers. Callers wrap single scalars such as "radius" or
// "lineWidth" in a one-element array to reuse this check. On failure, `out` may already hold some
// of the numbers.
bool ReadNumbers(const Json& value, size_t count, const std::string& where, double* out, std::string* error)
{
    if (!value.is_array() || value.size() != count)
        return Fail(error, where + " must be " + std::to_string(count) + " numbers");
    for (size_t i = 0; i < count; ++i)
    {
        if (!value[i].is_number() || !std::isfinite(value[i].get<double>()))
            return Fail(error, where + " must be " + std::to_string(count) + " numbers");
        out[i] = value[i].get<double>();
    }
    return true;
}

// The first point starts a new sub-path with move_to, and the rest join it with line_to. Only
// polygons close back to the first point; a line stays open.
bool PathOfPoints(cairo_t* cr, const Json& points, bool close, const std::string& where, std::string* error)
{
    if (!points.is_array() || points.size() < 2)
        return Fail(error, where + " must hold at least 2 [x, y] points");
    for (size_t i = 0; i < points.size(); ++i)
    {
        double p[2];
        if (!ReadNumbers(points[i], 2, where + "[" + std::to_string(i) + "]", p, error))
            return false;
        i == 0 ? cairo_move_to(cr, p[0], p[1]) : cairo_line_to(cr, p[0], p[1]);
    }
    if (close)
        cairo_close_path(cr);
    return true;
}

void SetSource(cairo_t* cr, const Colour& c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

// An arrow from its tail to its tip: a shaft "width" wide, then a head "head" long and 1.2 times as
// wide, so lane markings read as directions at a glance. A head longer than the arrow takes it all.
bool ArrowPath(cairo_t* cr, const Json& shape, const std::string& where, std::string* error)
{
    const Json& ends = shape["arrow"];
    // Shaft width 4 and head length 12 apply when the shape leaves those keys out.
    double tail[2], tip[2], width = 4, head = 12;
    if (!ends.is_array() || ends.size() != 2)
        return Fail(error, where + ".arrow must be [[x, y] of the tail, [x, y] of the tip]");
    if (!ReadNumbers(ends[0], 2, where + ".arrow[0]", tail, error) ||
        !ReadNumbers(ends[1], 2, where + ".arrow[1]", tip, error) ||
        (shape.contains("width") && !ReadNumbers(Json::array({shape["width"]}), 1, where + ".width", &width, error)) ||
        (shape.contains("head") && !ReadNumbers(Json::array({shape["head"]}), 1, where + ".head", &head, error)))
        return false;
    // For example, tail (0, 0) and tip (20, 0) give length 20, unit (1, 0) and normal (0, 1).
    const double dx = tip[0] - tail[0], dy = tip[1] - tail[1], length = std::hypot(dx, dy);
    // The negated test also rejects a NaN length.
    if (!(length > 0))
        return Fail(error, where + ".arrow must have its tip away from its tail");
    if (!(width > 0 && head > 0))
        return Fail(error, where + ": an arrow's \"width\" and \"head\" must be above 0");
    // (nx, ny) is the unit direction turned a quarter turn. It offsets points sideways from the
    // centre line.
    const double ux = dx / length, uy = dy / length, nx = -uy, ny = ux;
    // barb is half the head's width, 0.6 x head = half of 1.2 x head. It never falls below half
    // the shaft, so a thin head still covers the shaft. With the defaults: shaft 2 and barb 7.2,
    // so the head is 14.4 wide.
    const double headLength = std::min(head, length), shaft = width / 2, barb = std::max(shaft, head * 0.6);
    // The neck is where shaft meets head. In the 20-long example with head 12, it lies at (8, 0).
    const double neckX = tip[0] - ux * headLength, neckY = tip[1] - uy * headLength;
    // The seven corners run round the outline: shaft side at the tail, shaft side at the neck,
    // barb, tip, the other barb, the other neck side, the other tail side.
    const double points[7][2] = {{tail[0] + nx * shaft, tail[1] + ny * shaft},
                                 {neckX + nx * shaft, neckY + ny * shaft},
                                 {neckX + nx * barb, neckY + ny * barb},
                                 {tip[0], tip[1]},
                                 {neckX - nx * barb, neckY - ny * barb},
                                 {neckX - nx * shaft, neckY - ny * shaft},
                                 {tail[0] - nx * shaft, tail[1] - ny * shaft}};
    // With a fresh sub-path, the first line_to acts as a move_to, so the outline does not join any
    // earlier path.
    cairo_new_sub_path(cr);
    for (const auto& point : points)
        cairo_line_to(cr, point[0], point[1]);
    cairo_close_path(cr);
    return true;
}

bool DrawShape(cairo_t* cr, const Json& shape, const std::string& where, std::string* error)
{
    // Every key here is accepted on any shape. "radius", "at", "size" and "bold" are read only by
    // their own kind and ignored elsewhere.
    static const std::set<std::string> keys = {"rect", "circle", "polygon", "line", "text", "arrow", "radius", "fill",
                                               "to", "stroke", "lineWidth", "dash", "width", "head", "at", "size",
                                               "bold"};
    if (!shape.is_object())
        return Fail(error, where + " must be an object");
    int kinds = 0;
    for (auto it = shape.begin(); it != shape.end(); ++it)
    {
        if (!keys.count(it.key()))
            return Fail(error, where + ": unknown key \"" + it.key() + "\"");
        // Counts the kind keys, because exactly one kind must be present.
        kinds += it.key() == "rect" || it.key() == "circle" || it.key() == "polygon" || it.key() == "line" ||
                 it.key() == "text" || it.key() == "arrow";
    }
    if (kinds != 1)
        return Fail(error, where + " must be one of rect, circle, polygon, line, arrow or text");
    if ((shape.contains("width") || shape.contains("head")) && !shape.contains("arrow"))
        return Fail(error, where + ": \"width\" and \"head\" belong to an arrow");
    Colour fill, to, stroke;
    // All colours and the line width are checked before any path is built.
    const bool hasFill = shape.contains("fill"), hasTo = shape.contains("to"), hasStroke = shape.contains("stroke");
    if ((hasFill && !ReadColour(shape["fill"], where + ".fill", fill, error)) ||
        (hasTo && !ReadColour(shape["to"], where + ".to", to, error)) ||
        (hasStroke && !ReadColour(shape["stroke"], where + ".stroke", stroke, error)))
        return false;
    double lineWidth = 1;
    if (shape.contains("lineWidth") && !ReadNumbers(Json::array({shape["lineWidth"]}), 1, where + ".lineWidth", &lineWidth, error))
        return false;
    // A gradient exists only for rect and circle. On the other kinds, "to" is accepted but the
    // fill stays flat.
    if (hasTo && !hasFill)
        return Fail(error, where + ": \"to\" needs a \"fill\" to start from");
    // When there is no "dash", these zeros go to cairo_set_dash with count 0, which means a solid
    // line.
    double dash[2] = {0, 0};
    if (shape.contains("dash"))
    {
        if (!ReadNumbers(shape["dash"], 2, where + ".dash", dash, error))
            return false;
        if (!(dash[0] > 0 && dash[1] > 0))
            return Fail(error, where + ".dash must be [on, off] lengths above 0");
        if (!hasStroke)
            return Fail(error, where + ": \"dash\" needs a \"stroke\"");
    }

    // Set only for a rect or circle with "to". It is destroyed on every return path.
    std::unique_ptr<cairo_pattern_t, void (*)(cairo_pattern_t*)> gradient(nullptr, cairo_pattern_destroy);
    if (shape.contains("rect"))
    {
        double r[4], radius = 0;
        if (!ReadNumbers(shape["rect"], 4, where + ".rect", r, error) ||
            (shape.contains("radius") && !ReadNumbers(Json::array({shape["radius"]}), 1, where + ".radius", &radius, error)))
            return false;
        // Keeps the corner arcs inside the rectangle. For example, [0, 0, 20, 10] with radius 8 is
        // cut to 5. Radius 0 turns each arc into a sharp corner point.
        radius = std::clamp(radius, 0.0, std::min(r[2], r[3]) / 2);
        cairo_new_sub_path(cr);
        // Four quarter arcs, clockwise in Cairo's y-down space, starting at the top right corner.
        cairo_arc(cr, r[0] + r[2] - radius, r[1] + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, r[0] + r[2] - radius, r[1] + r[3] - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, r[0] + radius, r[1] + r[3] - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, r[0] + radius, r[1] + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        // The gradient is vertical: "fill" sits at the rect's top edge and "to" at its bottom.
        if (hasTo)
            gradient.reset(cairo_pattern_create_linear(0, r[1], 0, r[1] + r[3]));
    }
    else if (shape.contains("circle"))
    {
        double c[3];
        if (!ReadNumbers(shape["circle"], 3, where + ".circle", c, error))
            return false;
        cairo_new_sub_path(cr);
        // A negative radius draws as a point. The radial gradient runs from "fill" at the centre
        // to "to" at the rim.
        cairo_arc(cr, c[0], c[1], std::max(0.0, c[2]), 0, 2 * M_PI);
        if (hasTo)
            gradient.reset(cairo_pattern_create_radial(c[0], c[1], 0, c[0], c[1], std::max(0.0, c[2])));
    }
    else if (shape.contains("polygon") || shape.contains("line"))
    {
        const bool polygon = shape.contains("polygon");
        if (!PathOfPoints(cr, shape[polygon ? "polygon" : "line"], polygon, where + (polygon ? ".polygon" : ".line"), error))
            return false;
        // Checked after the path is built, but the failure stops the whole drawing.
        if (!polygon && hasFill)
            return Fail(error, where + ": a line is stroked, not filled");
    }
    else if (shape.contains("arrow"))
    {
        if (!ArrowPath(cr, shape, where, error))
            return false;
    }
    else
    {
        if (!shape["text"].is_string())
            return Fail(error, where + ".text must be a string");
        double at[2] = {0, 0}, size = 12;
        if ((shape.contains("at") && !ReadNumbers(shape["at"], 2, where + ".at", at, error)) ||
            (shape.contains("size") && !ReadNumbers(Json::array({shape["size"]}), 1, where + ".size", &size, error)))
            return false;
        const bool bold = shape.value("bold", false);
        // The DejaVu family the game's fonts come from; the toy text API keeps this dependency-free.
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, size);
        // Cairo places text with the left end of its baseline at the current point, so "at" is
        // that baseline start, not the top left of the text.
        cairo_move_to(cr, at[0], at[1]);
        cairo_text_path(cr, shape["text"].get<std::string>().c_str());
    }
    // A shape that only builds a path and neither fills nor strokes it is an error.
    if (!hasFill && !hasStroke)
        return Fail(error, where + " needs a \"fill\" or a \"stroke\"");
    if (hasFill)
    {
        if (gradient)
        {
            cairo_pattern_add_color_stop_rgba(gradient.get(), 0, fill.r, fill.g, fill.b, fill.a);
            cairo_pattern_add_color_stop_rgba(gradient.get(), 1, to.r, to.g, to.b, to.a);
            cairo_set_source(cr, gradient.get());
        }
        else
            SetSource(cr, fill);
        // fill_preserve keeps the path so the stroke can follow the same outline, drawn over the
        // fill.
        hasStroke ? cairo_fill_preserve(cr) : cairo_fill(cr);
    }
    if (hasStroke)
    {
        SetSource(cr, stroke);
        cairo_set_line_width(cr, lineWidth);
        cairo_set_dash(cr, dash, shape.contains("dash") ? 2 : 0, 0);
        cairo_stroke(cr);
        // Leaves the context undashed after each shape.
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    return true;
}

// Everything except the four drawing keys is treated as a texture key. An unknown key is reported
// before any drawing starts.
bool GenerateDrawing(const Json& params, Json& fields, std::string* error)
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    TextureKeys keys;
    Json textureParams = Json::object();
    // The is_object test in the loop condition leaves textureParams empty for non-object params.
    // DrawPicture then reports the error.
    for (auto it = params.begin(); params.is_object() && it != params.end(); ++it)
        if (it.key() != "width" && it.key() != "height" && it.key() != "background" && it.key() != "shapes")
            textureParams[it.key()] = it.value();
    static const std::set<std::string> textureKeys = {"format", "mipmaps", "readable", "filterMode", "wrapMode", "aniso", "mipBias"};
    for (auto it = textureParams.begin(); it != textureParams.end(); ++it)
        if (!textureKeys.count(it.key()))
            return Fail(error, "unknown key \"" + it.key() + "\"");
    return DrawPicture(params, width, height, rgba, error) && ReadTextureKeys(textureParams, keys, error) &&
           TextureFromPixels(width, height, rgba.data(), keys, fields, error);
}
} // namespace

bool DrawPicture(const Json& params, int& width, int& height, std::vector<uint8_t>& rgba, std::string* error)
{
    if (!params.is_object())
        return Fail(error, "params must be an object");
    // Read as int64 before the range test, so a huge value cannot wrap into range.
    for (const char* key : {"width", "height"})
        if (!params.contains(key) || !params[key].is_number_integer() || params[key].get<int64_t>() < 1 ||
            params[key].get<int64_t>() > kMaxSide)
            return Fail(error, std::string("\"") + key + "\" must be 1 to " + std::to_string(kMaxSide) + " pixels");
    width = params["width"].get<int>();
    height = params["height"].get<int>();
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    std::unique_ptr<cairo_t, void (*)(cairo_t*)> context(cairo_create(surface.get()), cairo_destroy);
    cairo_t* cr = context.get();
    // Cairo makes an error context when the surface fails, so this one test covers both.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return Fail(error, "the drawing surface cannot be made");
    if (params.contains("background"))
    {
        Colour background;
        if (!ReadColour(params["background"], "background", background, error))
            return false;
        SetSource(cr, background);
        // SOURCE writes the background colour as given instead of blending it. OVER is restored so
        // the shapes blend over it.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    if (params.contains("shapes"))
    {
        if (!params["shapes"].is_array())
            return Fail(error, "\"shapes\" must be an array");
        for (size_t i = 0; i < params["shapes"].size(); ++i)
            if (!DrawShape(cr, params["shapes"][i], "shapes[" + std::to_string(i) + "]", error))
                return false;
    }
    // Cairo's error status is sticky, so one check after all the shapes catches a failure in any
    // of them.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
        return Fail(error, std::string("the drawing failed: ") + cairo_status_to_string(cairo_status(cr)));
    // Flushes pending drawing before the pixel memory is read directly.
    cairo_surface_flush(surface.get());
    // Cairo keeps premultiplied native-endian ARGB words, top row first; textures want straight RGBA
    // bytes, bottom row first.
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    for (int y = 0; y < height; ++y)
    {
        // Rows are addressed by stride, which may be larger than width x 4.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride);
        // Source row y goes to row height-1-y, which flips the picture to bottom row first.
        uint8_t* out = rgba.data() + size_t(height - 1 - y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x)
        {
            const uint32_t p = row[x];
            // Reading each pixel as a native uint32 makes the shifts independent of byte order.
            const uint32_t a = p >> 24;
            // Undoes premultiplication with rounding, capped at 255. For a = 128 and c = 64:
            // (16320 + 64) / 128 = 128. A fully transparent pixel gets colour 0.
            const auto straight = [a](uint32_t c) { return uint8_t(a ? std::min<uint32_t>(255, (c * 255 + a / 2) / a) : 0); };
            out[4 * x + 0] = straight((p >> 16) & 255);
            out[4 * x + 1] = straight((p >> 8) & 255);
            out[4 * x + 2] = straight(p & 255);
            out[4 * x + 3] = uint8_t(a);
        }
    }
    return true;
}

std::map<std::string, ContentGenerator> DrawnTextureGenerators()
{
    MarkGeneratorCached("drawing");
    return {{"drawing", &GenerateDrawing}};
}
}
