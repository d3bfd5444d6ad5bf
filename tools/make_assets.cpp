// make_assets: draws all of Mel-dorns' artwork with cairo and writes it out.
//
//   make_assets <output-dir>
//
// Writes the full-screen pictures (620 x 800, shown at stage x = -10), the
// cube sheen, the corner menu button, the score label and digits, and a small
// SVG icon into <output-dir> (digits go to <output-dir>/numbers/).
// Everything is drawn from fixed coordinates, so the output is the same on
// every run.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Full-screen pictures are 20 px wider than the 600 px stage and are placed
// at stage x = -10, so picture x 10..610 is what the player sees.
constexpr int kScreenW = 620;
constexpr int kScreenH = 800;

// The board of cubes in picture coordinates (stage x 70..530, y 78..722).
constexpr double kBoardX = 80.0;
constexpr double kBoardY = 78.0;
constexpr double kBoardW = 460.0;
constexpr double kBoardH = 644.0;

constexpr int kCubeSize = 46;

const char* const kFont = "DejaVu Sans";

struct Rgb {
    double r, g, b;
};

constexpr Rgb rgb(unsigned hex) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0,
            (hex & 0xFF) / 255.0};
}

// The five cube colours the game uses.
constexpr Rgb kCubeColours[] = {rgb(0xFF0000), rgb(0x00FF00), rgb(0x0000FF),
                                rgb(0xF0F0F0), rgb(0x0F0F0F)};

// Shared palette: deep blue ink for text, soft blues for backdrops.
constexpr Rgb kInk = rgb(0x26335C);
constexpr Rgb kSkyTop = rgb(0xF6F8FC);
constexpr Rgb kSkyBottom = rgb(0xD9E3F0);
// Small print on the sky: dark enough to read at a glance (better than 7 : 1).
constexpr Rgb kSubtleInk = rgb(0x3D4A73);
// Button plates: a deep blue, so that the game's white highlight (0.1 at rest, 0.2
// under the pointer) changes them plainly, about 17 levels out of 255.
constexpr Rgb kPlateTop = rgb(0x3A4F96);
constexpr Rgb kPlateBottom = rgb(0x24366E);

// The game's buttons are 600 x 95 with corners of radius 5; each plate is drawn to
// exactly that outline, so that what shows as a button is where it reacts.
constexpr double kButtonW = 600.0;
constexpr double kButtonH = 95.0;
constexpr double kButtonRadius = 5.0;

void set_rgb(cairo_t* cr, Rgb c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void add_stop(cairo_pattern_t* p, double offset, Rgb c, double alpha = 1.0) {
    cairo_pattern_add_color_stop_rgba(p, offset, c.r, c.g, c.b, alpha);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    r = std::min(r, std::min(w, h) / 2.0);
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// A soft drop shadow: a stack of growing, faint rounded rectangles that
// approximates a blur without needing one.
void soft_shadow(cairo_t* cr, double x, double y, double w, double h, double r,
                 double spread, double dy, double alpha) {
    const int steps = static_cast<int>(spread);
    for (int i = steps; i >= 1; --i) {
        const double t = static_cast<double>(i) / steps;
        const double a = alpha * (1.0 - t) * (1.0 - t) * 2.0 / steps;
        rounded_rect(cr, x - i, y - i + dy, w + 2 * i, h + 2 * i, r + i);
        cairo_set_source_rgba(cr, 0.08, 0.12, 0.25, a);
        cairo_fill(cr);
    }
}

void select_font(cairo_t* cr, double size, bool bold = true) {
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

// Moves to the point that puts the ink of `text` centred on (cx, cy).
void move_to_centred(cairo_t* cr, const std::string& text, double cx, double cy) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_move_to(cr, cx - (ext.x_bearing + ext.width / 2.0),
                  cy - (ext.y_bearing + ext.height / 2.0));
}

void centred_text(cairo_t* cr, const std::string& text, double cx, double cy,
                  Rgb colour, double alpha = 1.0) {
    move_to_centred(cr, text, cx, cy);
    set_rgb(cr, colour, alpha);
    cairo_show_text(cr, text.c_str());
}

// Writes a surface as PNG and reports failures; returns false on error.
bool save_png(cairo_surface_t* surface, const std::filesystem::path& path) {
    cairo_surface_flush(surface);
    const cairo_status_t status =
        cairo_surface_write_to_png(surface, path.string().c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "make_assets: cannot write %s: %s\n",
                     path.string().c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

// Owns one ARGB surface and its context for the duration of one picture.
class Canvas {
public:
    Canvas(int w, int h)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)),
          cr_(cairo_create(surface_)) {}
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    bool save(const std::filesystem::path& path) const {
        if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "make_assets: drawing %s failed: %s\n",
                         path.string().c_str(),
                         cairo_status_to_string(cairo_status(cr_)));
            return false;
        }
        return save_png(surface_, path);
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// ---------------------------------------------------------------------------
// Cube sheen

// The light bevel the game lays over each coloured cube. Drawn into a
// size x size area at the current origin. Everything stays faint and the
// centre is left clear so the cube's own colour carries.
void draw_cube_sheen(cairo_t* cr, double size) {
    const double s = size;
    const double r = 4.0;      // matches the game's 8x8 corner ellipse
    const double bevel = 5.0;  // width of the lit / shaded edge band

    // Bevel band: the ring between the outer square and an inset one, lit
    // from the top-left and shaded towards the bottom-right.
    // It starts one pixel in, so it never stacks on top of the rim.
    cairo_save(cr);
    rounded_rect(cr, 1, 1, s - 2, s - 2, r - 1);
    rounded_rect(cr, bevel, bevel, s - 2 * bevel, s - 2 * bevel, 2.0);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, 0, s, s);
    cairo_pattern_add_color_stop_rgba(edge, 0.00, 1, 1, 1, 0.24);
    cairo_pattern_add_color_stop_rgba(edge, 0.42, 1, 1, 1, 0.10);
    cairo_pattern_add_color_stop_rgba(edge, 0.58, 0, 0, 0, 0.06);
    cairo_pattern_add_color_stop_rgba(edge, 1.00, 0, 0, 0, 0.30);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    cairo_pattern_destroy(edge);
    cairo_restore(cr);

    // Gloss: a soft highlight across the upper-left of the face that fades
    // out well before the middle.
    cairo_save(cr);
    rounded_rect(cr, bevel, bevel, s - 2 * bevel, s - 2 * bevel, 2.0);
    cairo_clip(cr);
    cairo_pattern_t* gloss =
        cairo_pattern_create_radial(s * 0.28, s * 0.24, 0, s * 0.28, s * 0.24, s * 0.42);
    cairo_pattern_add_color_stop_rgba(gloss, 0.0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(gloss, 0.5, 1, 1, 1, 0.10);
    cairo_pattern_add_color_stop_rgba(gloss, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    cairo_paint(cr);
    cairo_pattern_destroy(gloss);
    cairo_restore(cr);

    // A crisp one-pixel highlight just inside the top and left edges.
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, 1.5, s - r - 2);
    cairo_line_to(cr, 1.5, r + 1);
    cairo_arc(cr, r + 1.5, r + 1.5, r, kPi, 3 * kPi / 2);
    cairo_line_to(cr, s - r - 2, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.14);
    cairo_stroke(cr);
    cairo_restore(cr);

    // Darker one-pixel rim so neighbouring cubes stay apart.
    cairo_save(cr);
    rounded_rect(cr, 0.5, 0.5, s - 1, s - 1, r);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// A complete decorative cube the way the game shows one: the coloured
// square at 90 % opacity with the sheen on top. Drawn at (x, y), rotated
// by `angle` radians around its centre and scaled to `size`.
void draw_cube(cairo_t* cr, double x, double y, double size, Rgb colour,
               double angle = 0.0) {
    cairo_save(cr);
    cairo_translate(cr, x + size / 2, y + size / 2);
    cairo_rotate(cr, angle);
    cairo_scale(cr, size / kCubeSize, size / kCubeSize);
    cairo_translate(cr, -kCubeSize / 2.0, -kCubeSize / 2.0);
    rounded_rect(cr, 0, 0, kCubeSize, kCubeSize, 4.0);
    set_rgb(cr, colour, 0.9);
    cairo_fill(cr);
    draw_cube_sheen(cr, kCubeSize);
    cairo_restore(cr);
}

// ---------------------------------------------------------------------------
// Button plates

// Where the game puts its buttons, in picture pixels: the start button on the start
// picture, and the panel buttons (the menu's two, the game-over overlay's one, which
// lies where the menu's lower one does) on the 620 x 800 panel pictures.
constexpr double kStartButtonX = (kScreenW - (kButtonW - kButtonW / 18)) * 0.5;   // 26.67
constexpr double kStartButtonY = (kScreenH - (kButtonH + kButtonH / 10)) * 0.5;   // 347.75
constexpr double kPanelButtonX = (kScreenW - (kButtonW - kButtonW / 120)) * 0.5;  // 12.5
constexpr double kUpperButtonY = (kScreenH - (kButtonH + kButtonH * 2 / 1.5)) * 0.5;   // 289.17
constexpr double kLowerButtonY = (kScreenH - (kButtonH - kButtonH * 2 / 1.85)) * 0.5;  // 403.85

// One button plate under the game's button whose top-left corner is at (x, y): a deep
// blue rounded rectangle of exactly the button's outline, a soft shadow under it, a
// gloss that fades out well above the letters, and the label in white, centred on
// (label_cx, middle of the plate).
void draw_plate(cairo_t* cr, double x, double y, const std::string& label,
                double font_size, double label_cx) {
    const double w = kButtonW, h = kButtonH, r = kButtonRadius;
    soft_shadow(cr, x, y, w, h, r, 8, 3, 0.35);

    rounded_rect(cr, x, y, w, h, r);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, y, 0, y + h);
    add_stop(face, 0.0, kPlateTop);
    add_stop(face, 1.0, kPlateBottom);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    // Gloss: strongest along the top edge and gone a quarter of the way down, before
    // the tallest letter begins, so no edge of it crosses the label.
    cairo_save(cr);
    rounded_rect(cr, x, y, w, h, r);
    cairo_clip(cr);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, y, 0, y + h * 0.25);
    cairo_pattern_add_color_stop_rgba(gloss, 0.0, 1, 1, 1, 0.16);
    cairo_pattern_add_color_stop_rgba(gloss, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    cairo_paint(cr);
    cairo_pattern_destroy(gloss);
    cairo_restore(cr);

    // A dark rim, one pixel inside the outline, keeps the edge crisp on light card.
    rounded_rect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r - 0.5);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0.02, 0.04, 0.12, 0.35);
    cairo_stroke(cr);

    select_font(cr, font_size);
    centred_text(cr, label, label_cx, y + h / 2.0 + 2, rgb(0x0A1230), 0.35);
    centred_text(cr, label, label_cx, y + h / 2.0, rgb(0xFFFFFF));
}

// ---------------------------------------------------------------------------
// Backdrops

// The calm sky gradient shared by all opaque pictures.
void paint_sky(cairo_t* cr) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kScreenH);
    add_stop(sky, 0.0, kSkyTop);
    add_stop(sky, 0.08, kSkyTop);
    add_stop(sky, 1.0, kSkyBottom);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
}

// Faint blurred circles for a bit of depth; fixed positions, no randomness.
void paint_bokeh(cairo_t* cr, double alpha) {
    struct Dot {
        double x, y, r;
        Rgb c;
    };
    const Dot dots[] = {
        {40, 140, 70, rgb(0xB9CCF0)},  {590, 230, 90, rgb(0xC8D9F5)},
        {30, 470, 110, rgb(0xC6D3EE)}, {600, 560, 80, rgb(0xBFD0F0)},
        {120, 760, 95, rgb(0xCBD8F2)}, {470, 790, 120, rgb(0xC4D2EE)},
        {330, 60, 60, rgb(0xD6E1F5)},
    };
    for (const Dot& d : dots) {
        cairo_pattern_t* p = cairo_pattern_create_radial(d.x, d.y, 0, d.x, d.y, d.r);
        add_stop(p, 0.0, d.c, alpha);
        add_stop(p, 0.6, d.c, alpha * 0.5);
        add_stop(p, 1.0, d.c, 0.0);
        cairo_set_source(cr, p);
        cairo_arc(cr, d.x, d.y, d.r, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

bool make_background(const std::filesystem::path& out) {
    Canvas canvas(kScreenW, kScreenH);
    cairo_t* cr = canvas.cr();
    paint_sky(cr);
    paint_bokeh(cr, 0.35);

    // Keep the strip under the score display light and even.
    cairo_pattern_t* strip = cairo_pattern_create_linear(0, 0, 0, 60);
    add_stop(strip, 0.0, kSkyTop, 1.0);
    add_stop(strip, 0.6, kSkyTop, 0.9);
    add_stop(strip, 1.0, kSkyTop, 0.0);
    cairo_set_source(cr, strip);
    cairo_rectangle(cr, 0, 0, kScreenW, 60);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.15, 0.2, 0.36, 0.08);
    cairo_rectangle(cr, 10, 35, 600, 1);
    cairo_fill(cr);

    // The tray the board sits in: a little larger than the board, slightly
    // darker than the sky, with a soft shadow and an inner shade.
    const double m = 8.0;
    const double tx = kBoardX - m, ty = kBoardY - m;
    const double tw = kBoardW + 2 * m, th = kBoardH + 2 * m;
    const double tr = 14.0;
    soft_shadow(cr, tx, ty, tw, th, tr, 14, 4, 0.35);

    rounded_rect(cr, tx, ty, tw, th, tr);
    cairo_pattern_t* tray = cairo_pattern_create_linear(0, ty, 0, ty + th);
    add_stop(tray, 0.0, rgb(0xC3CEDF));
    add_stop(tray, 1.0, rgb(0xB5C2D6));
    cairo_set_source(cr, tray);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(tray);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_stroke(cr);

    // Inner shade along the top edge so the tray reads as recessed.
    cairo_save(cr);
    rounded_rect(cr, tx, ty, tw, th, tr);
    cairo_clip(cr);
    cairo_pattern_t* inner = cairo_pattern_create_linear(0, ty, 0, ty + 14);
    cairo_pattern_add_color_stop_rgba(inner, 0.0, 0.1, 0.15, 0.3, 0.18);
    cairo_pattern_add_color_stop_rgba(inner, 1.0, 0.1, 0.15, 0.3, 0.0);
    cairo_set_source(cr, inner);
    cairo_paint(cr);
    cairo_pattern_destroy(inner);
    cairo_restore(cr);

    // A faint grid of cells so an emptied board still looks like a board.
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    for (int col = 1; col < 10; ++col) {
        const double x = kBoardX + col * kCubeSize + 0.5;
        cairo_move_to(cr, x, kBoardY + 4);
        cairo_line_to(cr, x, kBoardY + kBoardH - 4);
    }
    for (int row = 1; row < 14; ++row) {
        const double y = kBoardY + row * kCubeSize + 0.5;
        cairo_move_to(cr, kBoardX + 4, y);
        cairo_line_to(cr, kBoardX + kBoardW - 4, y);
    }
    cairo_stroke(cr);

    // Plain pad behind the corner menu button (stage x 555..595, y 755..795).
    soft_shadow(cr, 563, 753, 44, 44, 11, 6, 1, 0.15);
    rounded_rect(cr, 563, 753, 44, 44, 11);
    set_rgb(cr, kSkyTop, 0.7);
    cairo_fill(cr);

    return canvas.save(out);
}

// The game title in big white letters with a deep blue outline and shadow.
void draw_title(cairo_t* cr, double cx, double cy, double size) {
    const std::string title = "Mel-dorns";
    select_font(cr, size);

    cairo_save(cr);
    cairo_translate(cr, 0, size * 0.06);
    move_to_centred(cr, title, cx, cy);
    cairo_text_path(cr, title.c_str());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, size * 0.14);
    cairo_set_source_rgba(cr, 0.08, 0.12, 0.25, 0.25);
    cairo_stroke(cr);
    cairo_restore(cr);

    move_to_centred(cr, title, cx, cy);
    cairo_text_path(cr, title.c_str());
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, size * 0.12);
    set_rgb(cr, kInk);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, cy - size * 0.4, 0, cy + size * 0.4);
    add_stop(fill, 0.0, rgb(0xFFFFFF));
    add_stop(fill, 1.0, rgb(0xDCE6FA));
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);
}

// A little staircase of cubes along the bottom of the start screens.
void draw_cube_stacks(cairo_t* cr) {
    const double s = 46.0;
    const double base = 740.0;
    // Column heights left to right, and the colour index of each cube.
    const std::vector<std::vector<int>> columns = {
        {2, 0, 1}, {4, 2}, {1}, {}, {3}, {0, 3}, {}, {}, {1, 4}, {2, 2, 0}, {3, 1, 4, 0},
    };
    const double x0 = 310.0 - columns.size() * s / 2.0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (std::size_t r = 0; r < columns[c].size(); ++r) {
            draw_cube(cr, x0 + c * s, base - (r + 1) * s, s,
                      kCubeColours[columns[c][r]]);
        }
    }
    // Ground line under the stacks.
    cairo_set_source_rgba(cr, 0.15, 0.2, 0.36, 0.15);
    cairo_rectangle(cr, 20, base + 2, 580, 2);
    cairo_fill(cr);
}

// A few tumbling cubes around the title.
void draw_floating_cubes(cairo_t* cr) {
    struct Floater {
        double x, y, size, angle;
        int colour;
    };
    const Floater floaters[] = {
        {46, 70, 40, -0.30, 0},  {520, 58, 52, 0.22, 2},  {80, 275, 30, 0.45, 1},
        {500, 265, 34, -0.35, 4}, {260, 40, 24, 0.15, 3}, {400, 500, 28, 0.5, 0},
        {150, 520, 36, -0.2, 2},
    };
    for (const Floater& f : floaters) {
        // Soft shadow under each cube.
        cairo_save(cr);
        cairo_translate(cr, f.x + f.size / 2 + 3, f.y + f.size / 2 + 6);
        cairo_rotate(cr, f.angle);
        rounded_rect(cr, -f.size / 2, -f.size / 2, f.size, f.size, f.size * 0.1);
        cairo_set_source_rgba(cr, 0.08, 0.12, 0.25, 0.12);
        cairo_fill(cr);
        cairo_restore(cr);
        draw_cube(cr, f.x, f.y, f.size, kCubeColours[f.colour], f.angle);
    }
}

// Sky, cubes and title shared by the start screens; `title_y` is where the
// title's centre goes.
void draw_start_screen_base(cairo_t* cr, double title_y) {
    paint_sky(cr);
    paint_bokeh(cr, 0.6);
    draw_floating_cubes(cr);
    draw_cube_stacks(cr);
    draw_title(cr, 310, title_y, 92);

    select_font(cr, 20, false);
    centred_text(cr, "match three or more", 310, title_y + 77, kSubtleInk);
}

bool make_foreground(const std::filesystem::path& out) {
    Canvas canvas(kScreenW, kScreenH);
    cairo_t* cr = canvas.cr();
    draw_start_screen_base(cr, 185);

    // The game lays its start button over picture x 26.67..626.67, y 347.75..442.75:
    // the picture (and the window) ends at x 620, so the plate runs off the right edge
    // on purpose, and its label is centred under the title rather than on the plate.
    draw_plate(cr, kStartButtonX, kStartButtonY, "START", 48, kScreenW / 2.0);
    return canvas.save(out);
}

bool make_start(const std::filesystem::path& out) {
    Canvas canvas(kScreenW, kScreenH);
    // Title only: it takes the middle that the button has on the real one.
    draw_start_screen_base(canvas.cr(), 370);
    return canvas.save(out);
}

// ---------------------------------------------------------------------------
// Overlay cards (pause menu, game over)

// The opaque card that overlays sit on: a band across the whole picture, since the
// game's 600 px buttons on it reach from picture x 12.5 past the window's right edge.
// Only its top and bottom edges show, with a shadow along each.
void draw_card(cairo_t* cr, double y, double h) {
    const double x = -40.0, w = kScreenW + 80.0;  // past both sides: no side edges
    soft_shadow(cr, x, y, w, h, 0, 18, 6, 0.45);
    cairo_rectangle(cr, x, y, w, h);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, y, 0, y + h);
    add_stop(face, 0.0, rgb(0xFFFFFF));
    add_stop(face, 1.0, rgb(0xEEF2F9));
    cairo_set_source(cr, face);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(face);
    cairo_set_line_width(cr, 2.0);
    set_rgb(cr, kInk, 0.25);
    cairo_stroke(cr);
}

bool make_menu_item(const std::filesystem::path& out) {
    Canvas canvas(kScreenW, kScreenH);
    cairo_t* cr = canvas.cr();
    const double cx = kScreenW / 2.0;

    draw_card(cr, 196, 326);

    select_font(cr, 30);
    centred_text(cr, "MENU", cx, 243, kInk);
    cairo_set_source_rgba(cr, kInk.r, kInk.g, kInk.b, 0.15);
    cairo_rectangle(cr, cx - 250, 272, 500, 2);
    cairo_fill(cr);

    draw_plate(cr, kPanelButtonX, kUpperButtonY, "NEW GAME", 36, cx);
    draw_plate(cr, kPanelButtonX, kLowerButtonY, "CLOSE", 36, cx);
    return canvas.save(out);
}

bool make_game_over(const std::filesystem::path& out) {
    Canvas canvas(kScreenW, kScreenH);
    cairo_t* cr = canvas.cr();
    const double cx = kScreenW / 2.0;

    draw_card(cr, 236, 286);

    // A row of small cubes as a header ornament.
    for (int i = 0; i < 5; ++i) {
        draw_cube(cr, cx - 2.5 * 22 + 2 + i * 22, 254, 18, kCubeColours[i]);
    }

    select_font(cr, 62);
    centred_text(cr, "GAME OVER", cx, 338 + 3, kInk, 0.2);
    centred_text(cr, "GAME OVER", cx, 338, kInk);

    draw_plate(cr, kPanelButtonX, kLowerButtonY, "NEW GAME", 36, cx);
    return canvas.save(out);
}

// ---------------------------------------------------------------------------
// Small pieces

bool make_cube(const std::filesystem::path& out) {
    Canvas canvas(kCubeSize, kCubeSize);
    draw_cube_sheen(canvas.cr(), kCubeSize);
    return canvas.save(out);
}

bool make_menu_button(const std::filesystem::path& out) {
    Canvas canvas(40, 40);
    cairo_t* cr = canvas.cr();

    rounded_rect(cr, 1, 2, 38, 38, 9);
    cairo_set_source_rgba(cr, 0.05, 0.08, 0.2, 0.3);
    cairo_fill(cr);

    rounded_rect(cr, 1, 1, 38, 37, 9);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 1, 0, 38);
    add_stop(p, 0.0, rgb(0x4A63A8));
    add_stop(p, 1.0, rgb(0x2B3C72));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);

    rounded_rect(cr, 1.5, 1.5, 37, 36, 8.5);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_stroke(cr);

    // Three white bars.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 3.5);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (double y : {12.5, 19.5, 26.5}) {
        cairo_move_to(cr, 11, y);
        cairo_line_to(cr, 29, y);
    }
    cairo_stroke(cr);
    return canvas.save(out);
}

// Score label and digits share one font size and one baseline so they line
// up when the game places them side by side. The game puts each picture straight
// after the one before it, so a picture's width is its glyph's spacing: a digit's
// picture is one pixel wider than the font's own (tabular) advance, which leaves the
// digits 2 to 4 px apart like the letters of the label, and the label ends in a word
// space before the first digit. The label and four digits stay within the game's
// 120 px for the score.
constexpr double kScoreFontSize = 15.0;
constexpr int kScoreH = 24;
constexpr int kScoreLabelW = 62;
constexpr int kDigitW = 11;

double score_baseline(cairo_t* cr) {
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "SCORE", &ext);
    return kScoreH / 2.0 - (ext.y_bearing + ext.height / 2.0);
}

void score_text(cairo_t* cr, const std::string& text, double x, double baseline) {
    // A faint light halo keeps the text readable on any backdrop.
    cairo_move_to(cr, x, baseline + 1);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.6);
    cairo_show_text(cr, text.c_str());
    cairo_move_to(cr, x, baseline);
    set_rgb(cr, kInk);
    cairo_show_text(cr, text.c_str());
}

bool make_score_label(const std::filesystem::path& out) {
    Canvas canvas(kScoreLabelW, kScoreH);
    cairo_t* cr = canvas.cr();
    select_font(cr, kScoreFontSize);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, "SCORE", &ext);
    // The word at the left; what is left on the right is the space before the digits.
    const double x = 2.0 - ext.x_bearing;
    score_text(cr, "SCORE", x, score_baseline(cr));
    return canvas.save(out);
}

bool make_digit(int digit, const std::filesystem::path& out) {
    Canvas canvas(kDigitW, kScoreH);
    cairo_t* cr = canvas.cr();
    select_font(cr, kScoreFontSize);
    const std::string text(1, static_cast<char>('0' + digit));
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    // DejaVu's digits all share one advance; the glyph keeps its own side bearings at
    // the left, on a whole pixel so that it stays crisp, and the spare pixel goes right.
    const double x = std::floor((kDigitW - ext.x_advance) / 2.0);
    score_text(cr, text, x, score_baseline(cr));
    return canvas.save(out);
}

// Mixes a colour towards white (amount > 0) or black (amount < 0) and
// returns it as "#rrggbb".
std::string svg_tint(Rgb c, double amount) {
    auto channel = [amount](double v) {
        const double t = amount >= 0 ? v + (1.0 - v) * amount : v * (1.0 + amount);
        return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * 255.0));
    };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", channel(c.r), channel(c.g),
                  channel(c.b));
    return buf;
}

// One 25 px cube for the icon at (x, y): the face, a light band along the
// top and left, a dark band along the bottom and right, and a dark rim.
// Solid pre-mixed colours only, so every SVG renderer shows it the same.
std::string svg_cube(double x, double y, Rgb c) {
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "  <g transform=\"translate(%g %g)\">\n"
                  "    <rect x=\"0.5\" y=\"0.5\" width=\"24\" height=\"24\" rx=\"3\" fill=\"%s\"/>\n"
                  "    <path d=\"M1.5,1.5 H23.5 L20.5,4.5 H4.5 V20.5 L1.5,23.5 Z\" fill=\"%s\"/>\n"
                  "    <path d=\"M23.5,1.5 V23.5 H1.5 L4.5,20.5 H20.5 V4.5 Z\" fill=\"%s\"/>\n"
                  "    <rect x=\"0.5\" y=\"0.5\" width=\"24\" height=\"24\" rx=\"3\" fill=\"none\" stroke=\"%s\" stroke-width=\"1\"/>\n"
                  "  </g>\n",
                  x, y, svg_tint(c, 0.0).c_str(), svg_tint(c, 0.4).c_str(),
                  svg_tint(c, -0.3).c_str(), svg_tint(c, -0.55).c_str());
    return buf;
}

// A 64x64 icon of three stacked cubes, written as plain SVG text.
bool make_icon(const std::filesystem::path& out) {
    std::ofstream svg(out, std::ios::binary);
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" "
           "viewBox=\"0 0 64 64\">\n"
           "  <title>Mel-dorns</title>\n";
    svg << svg_cube(19.5, 6, kCubeColours[1]);   // green on top
    svg << svg_cube(4, 33, kCubeColours[0]);     // red bottom left
    svg << svg_cube(35, 33, kCubeColours[2]);    // blue bottom right
    svg << "</svg>\n";
    svg.close();
    if (!svg) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", out.string().c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output-dir>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir / "numbers", ec);
    if (ec) {
        std::fprintf(stderr, "make_assets: cannot create %s: %s\n",
                     (dir / "numbers").string().c_str(), ec.message().c_str());
        return 1;
    }

    bool ok = true;
    ok &= make_background(dir / "background.png");
    ok &= make_foreground(dir / "foreground.png");
    ok &= make_start(dir / "start.png");
    ok &= make_menu_item(dir / "menuItem.png");
    ok &= make_game_over(dir / "gameOver.png");
    ok &= make_cube(dir / "cube.png");
    ok &= make_menu_button(dir / "menu.png");
    ok &= make_score_label(dir / "score.png");
    for (int d = 0; d <= 9; ++d) {
        ok &= make_digit(d, dir / "numbers" / (std::to_string(d) + ".png"));
    }
    ok &= make_icon(dir / "nme.svg");
    return ok ? 0 : 1;
}
