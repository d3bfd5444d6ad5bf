// make_assets: draws all of Mel-dorns' artwork with cairo and writes it out.
//
//   make_assets <output-dir>
//
// Writes the full-window pictures, the cube sheen, the corner menu button, the
// score label and digits, and a small SVG icon into <output-dir> (digits go to
// <output-dir>/numbers/). Everything is drawn from fixed coordinates, so the
// output is the same on every run.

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

// The window, and the stage in it, in stage pixels.
constexpr double kStageW = 600.0;
constexpr double kStageH = 800.0;

// Every full-window picture is 31 : 40, a little wider than the window's 3 : 4, so the
// game's "zoom" fit scales both of its axes alike, to the window's height: it shows
// 620 x 800 stage pixels at x = -10, whatever its own size. A wider window reveals the
// 10 pixels past x 600, a taller one the picture's bottom edge at y 800.
//
// The game places its 600 x 95 buttons in a picture's own pixels, from the middle of
// the picture; only a picture larger than the window, shown below scale 1, brings them
// inside it with room on both sides. So the pictures that carry buttons are drawn
// larger, 713 x 920, and shown at 20 / 23 (0.87): the start button then lies at stage
// x 54..575, the panels' buttons at 41..563. Smoothing blurs what is scaled; near scale
// 1 most of all (its sampling drifts slowly between texels), so a scale well below it
// keeps the letters' edges crisper (10-90 % rise 1.6 to 1.7 px at 0.87, 1.7 to 1.9 at
// 0.91 and 0.95, 1.3 unscaled). The background carries no button and stays at scale 1,
// texel for texel under the board.
struct Screen {
    int w, h;
    double scale() const { return kStageH / h; }
    // Where the game shows the picture's left edge: centred on the 600 px stage.
    double stageX() const { return (kStageW - w * scale()) / 2; }
};
constexpr Screen kBackgroundScreen{620, 800};
constexpr Screen kStartScreen{713, 920};
constexpr Screen kPanelScreen{713, 920};
static_assert(620 * 40 == 800 * 31 && 713 * 40 == 920 * 31);

// What the widest window shows of every picture: stage x -10..610.
constexpr double kArtLeft = -10.0;
constexpr double kArtRight = 610.0;

// The board of cubes on the stage: 10 x 14 cubes of 46 px, centred.
constexpr double kBoardX = 70.0;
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
// Button plates: a saturated cobalt, so that the game's white highlight (0.1 at rest,
// 0.2 under the pointer) lifts it into a brighter blue rather than greying it, by about
// 16 levels out of 255, and the white label stays above 5 : 1 against the lit plate.
constexpr Rgb kPlateTop = rgb(0x2B4BC4);
constexpr Rgb kPlateBottom = rgb(0x1A2D8E);

// The game's buttons are 600 x 95 picture pixels with corners of radius 5; each plate
// is drawn to exactly that outline, so that what shows as a button is where it reacts.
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
    // A full-window picture, drawn in stage pixels: user space is the stage, mapped to
    // the picture's pixels as the game shows them.
    explicit Canvas(const Screen& screen) : Canvas(screen.w, screen.h) {
        cairo_scale(cr_, 1 / screen.scale(), 1 / screen.scale());
        cairo_translate(cr_, -screen.stageX(), 0);
    }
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

// A button's outline on the stage, from where the game places it in its picture's pixels.
struct Plate {
    double x, y, w, h, r;
    double cx() const { return x + w / 2; }
    double cy() const { return y + h / 2; }
};

Plate plate_at(const Screen& screen, double px, double py) {
    const double s = screen.scale();
    return {screen.stageX() + px * s, py * s, kButtonW * s, kButtonH * s, kButtonRadius * s};
}

// The start button on the start picture: right of the middle by a 36th of its width,
// above it by a 20th of its height.
Plate start_plate() {
    const Screen& p = kStartScreen;
    return plate_at(p, (p.w - (kButtonW - kButtonW / 18)) * 0.5,
                    (p.h - (kButtonH + kButtonH / 10)) * 0.5);
}

// The panels' buttons: the menu's two, and the game-over overlay's one, which lies where
// the menu's lower one does.
double panel_button_x() { return (kPanelScreen.w - (kButtonW - kButtonW / 120)) * 0.5; }
Plate upper_plate() {
    return plate_at(kPanelScreen, panel_button_x(),
                    (kPanelScreen.h - (kButtonH + kButtonH * 2 / 1.5)) * 0.5);
}
Plate lower_plate() {
    return plate_at(kPanelScreen, panel_button_x(),
                    (kPanelScreen.h - (kButtonH - kButtonH * 2 / 1.85)) * 0.5);
}

// One button plate under the game's button: a cobalt rounded rectangle of exactly the
// button's outline, a soft shadow under it, a gloss that fades out well above the
// letters, and the label in white, centred on the plate.
void draw_plate(cairo_t* cr, const Plate& p, const std::string& label, double font_size) {
    soft_shadow(cr, p.x, p.y, p.w, p.h, p.r, 8, 3, 0.35);

    rounded_rect(cr, p.x, p.y, p.w, p.h, p.r);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, p.y, 0, p.y + p.h);
    add_stop(face, 0.0, kPlateTop);
    add_stop(face, 1.0, kPlateBottom);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    // Gloss: strongest along the top edge and gone a quarter of the way down, before
    // the tallest letter begins, so no edge of it crosses the label.
    cairo_save(cr);
    rounded_rect(cr, p.x, p.y, p.w, p.h, p.r);
    cairo_clip(cr);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, p.y, 0, p.y + p.h * 0.25);
    cairo_pattern_add_color_stop_rgba(gloss, 0.0, 1, 1, 1, 0.16);
    cairo_pattern_add_color_stop_rgba(gloss, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    cairo_paint(cr);
    cairo_pattern_destroy(gloss);
    cairo_restore(cr);

    // A dark rim, one pixel inside the outline, keeps the edge crisp on light card.
    rounded_rect(cr, p.x + 0.5, p.y + 0.5, p.w - 1, p.h - 1, p.r - 0.5);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0.02, 0.04, 0.12, 0.35);
    cairo_stroke(cr);

    select_font(cr, font_size);
    centred_text(cr, label, p.cx(), p.cy() + 2, rgb(0x0A1230), 0.35);
    centred_text(cr, label, p.cx(), p.cy(), rgb(0xFFFFFF));
}

// ---------------------------------------------------------------------------
// Edges a larger window reveals

// Past stage x 600 (which only a wider window shows) an opaque picture fades into the
// stage's white by its own edge at x 610.
void fade_right_edge_to_white(cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_linear(kStageW, 0, kArtRight, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 1.0, 1, 1, 1, 1.0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, kStageW, 0, kArtRight - kStageW, kStageH);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A transparent picture's content fades out over the same strip instead.
void fade_right_edge_out(cairo_t* cr) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_pattern_t* p = cairo_pattern_create_linear(kStageW, 0, kArtRight, 0);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 0, 0, 0, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 1.0, 0, 0, 0, 1.0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, kStageW, 0, kArtRight - kStageW, kStageH);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// The bottom edge lies on the window's own at y 800, so the last rows of an opaque
// picture turn to the stage's white, gently, below everything it shows.
constexpr double kFloorTop = 744.0;
void fade_bottom_to_white(cairo_t* cr) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, kFloorTop, 0, kStageH);
    cairo_pattern_add_color_stop_rgba(p, 0.0, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.35);
    cairo_pattern_add_color_stop_rgba(p, 1.0, 1, 1, 1, 1.0);
    cairo_set_source(cr, p);
    cairo_rectangle(cr, kArtLeft, kFloorTop, kArtRight - kArtLeft, kStageH - kFloorTop);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// ---------------------------------------------------------------------------
// Backdrops

// The calm sky gradient shared by all opaque pictures.
void paint_sky(cairo_t* cr) {
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, kStageH);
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
        {30, 140, 70, rgb(0xB9CCF0)},  {580, 230, 90, rgb(0xC8D9F5)},
        {20, 470, 110, rgb(0xC6D3EE)}, {590, 560, 80, rgb(0xBFD0F0)},
        {110, 760, 95, rgb(0xCBD8F2)}, {460, 790, 120, rgb(0xC4D2EE)},
        {320, 60, 60, rgb(0xD6E1F5)},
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

// The tray the board sits in: a little larger than the board, slightly darker than the
// sky, with a soft shadow and a light rim along its sides and bottom. It is open at the
// top: the cubes that come back fall in from far above, so above the board it fades
// into the sky with no edge across the columns.
constexpr double kTrayMargin = 8.0;
constexpr double kTrayLeft = kBoardX - kTrayMargin;
constexpr double kTrayRight = kBoardX + kBoardW + kTrayMargin;
constexpr double kTrayBottom = kBoardY + kBoardH + kTrayMargin;
constexpr double kTrayRadius = 14.0;
// The header's rule, and where the tray has faded in fully (the board's top).
constexpr double kRuleY = 35.0;

// The tray's outline: up the left side from the bottom, round the bottom, up the right
// side, starting and ending at `top` (above the picture, so no end of it shows).
void tray_path(cairo_t* cr, double grow, double top) {
    const double l = kTrayLeft - grow, r = kTrayRight + grow, b = kTrayBottom + grow;
    const double rad = kTrayRadius + grow;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, r, top);
    cairo_arc(cr, r - rad, b - rad, rad, 0, kPi / 2);
    cairo_arc(cr, l + rad, b - rad, rad, kPi / 2, kPi);
    cairo_line_to(cr, l, top);
}

void draw_tray(cairo_t* cr) {
    cairo_push_group(cr);
    // Soft shadow along the sides and the bottom.
    const int spread = 14;
    for (int i = spread; i >= 1; --i) {
        const double t = static_cast<double>(i) / spread;
        const double a = 0.35 * (1.0 - t) * (1.0 - t) * 2.0 / spread;
        cairo_save(cr);
        cairo_translate(cr, 0, 4);
        tray_path(cr, i, -100);
        cairo_close_path(cr);
        cairo_restore(cr);
        cairo_set_source_rgba(cr, 0.08, 0.12, 0.25, a);
        cairo_fill(cr);
    }
    tray_path(cr, 0, -100);
    cairo_close_path(cr);
    cairo_pattern_t* tray = cairo_pattern_create_linear(0, kBoardY, 0, kTrayBottom);
    add_stop(tray, 0.0, rgb(0xC3CEDF));
    add_stop(tray, 1.0, rgb(0xB5C2D6));
    cairo_set_source(cr, tray);
    cairo_fill(cr);
    cairo_pattern_destroy(tray);
    // The rim: the sides and the bottom only.
    tray_path(cr, 0, -100);
    cairo_set_line_width(cr, 1.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);

    // Above the board the whole tray, rim and shadow, fades out towards the header,
    // smoothly, with no line of its own.
    cairo_pattern_t* fade = cairo_pattern_create_linear(0, kRuleY - 25, 0, kBoardY);
    cairo_pattern_add_color_stop_rgba(fade, 0.0, 0, 0, 0, 0.0);
    cairo_pattern_add_color_stop_rgba(fade, 0.25, 0, 0, 0, 0.12);
    cairo_pattern_add_color_stop_rgba(fade, 0.75, 0, 0, 0, 0.88);
    cairo_pattern_add_color_stop_rgba(fade, 1.0, 0, 0, 0, 1.0);
    cairo_mask(cr, fade);
    cairo_pattern_destroy(fade);
}

bool make_background(const std::filesystem::path& out) {
    Canvas canvas(kBackgroundScreen);
    cairo_t* cr = canvas.cr();
    paint_sky(cr);
    paint_bokeh(cr, 0.35);

    // Keep the strip under the score display light and even.
    cairo_pattern_t* strip = cairo_pattern_create_linear(0, 0, 0, 60);
    add_stop(strip, 0.0, kSkyTop, 1.0);
    add_stop(strip, 0.6, kSkyTop, 0.9);
    add_stop(strip, 1.0, kSkyTop, 0.0);
    cairo_set_source(cr, strip);
    cairo_rectangle(cr, kArtLeft, 0, kArtRight - kArtLeft, 60);
    cairo_fill(cr);

    // The header's rule runs from the art's edges to the tray's sides, where it fades
    // out into the opening: nothing crosses the columns that the cubes fall through.
    for (const bool left : {true, false}) {
        const double from = left ? kArtLeft : kArtRight;
        const double to = left ? kTrayLeft + 6 : kTrayRight - 6;
        const double fade_from = left ? to - 24 : to + 24;
        cairo_pattern_t* rule = cairo_pattern_create_linear(fade_from, 0, to, 0);
        cairo_pattern_add_color_stop_rgba(rule, 0.0, 0.15, 0.2, 0.36, 0.08);
        cairo_pattern_add_color_stop_rgba(rule, 1.0, 0.15, 0.2, 0.36, 0.0);
        cairo_set_source(cr, rule);
        cairo_rectangle(cr, std::min(from, to), kRuleY, std::abs(to - from), 1);
        cairo_fill(cr);
        cairo_pattern_destroy(rule);
    }

    draw_tray(cr);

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
    soft_shadow(cr, 553, 753, 44, 44, 11, 6, 1, 0.15);
    rounded_rect(cr, 553, 753, 44, 44, 11);
    set_rgb(cr, kSkyTop, 0.7);
    cairo_fill(cr);

    // Last, so that the pad's shadow fades out too before the bottom edge.
    fade_bottom_to_white(cr);
    fade_right_edge_to_white(cr);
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
    const double x0 = kStageW / 2 - columns.size() * s / 2.0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (std::size_t r = 0; r < columns[c].size(); ++r) {
            draw_cube(cr, x0 + c * s, base - (r + 1) * s, s,
                      kCubeColours[columns[c][r]]);
        }
    }
    // Ground line under the stacks.
    cairo_set_source_rgba(cr, 0.15, 0.2, 0.36, 0.15);
    cairo_rectangle(cr, 10, base + 2, 580, 2);
    cairo_fill(cr);
}

// A few tumbling cubes around the title.
void draw_floating_cubes(cairo_t* cr) {
    struct Floater {
        double x, y, size, angle;
        int colour;
    };
    const Floater floaters[] = {
        {36, 70, 40, -0.30, 0},  {510, 58, 52, 0.22, 2},  {70, 275, 30, 0.45, 1},
        {490, 265, 34, -0.35, 4}, {250, 40, 24, 0.15, 3}, {390, 500, 28, 0.5, 0},
        {140, 520, 36, -0.2, 2},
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
// title's centre goes, `cx` the axis that the title and its small print share.
void draw_start_screen_base(cairo_t* cr, double cx, double title_y) {
    paint_sky(cr);
    paint_bokeh(cr, 0.6);
    draw_floating_cubes(cr);
    draw_cube_stacks(cr);
    fade_bottom_to_white(cr);
    draw_title(cr, cx, title_y, 92);

    select_font(cr, 20, false);
    centred_text(cr, "match three or more", cx, title_y + 77, kSubtleInk);
}

bool make_foreground(const std::filesystem::path& out) {
    Canvas canvas(kStartScreen);
    cairo_t* cr = canvas.cr();
    // The title, its small print and the button's label share one axis: the button's,
    // which the game puts right of the middle.
    const Plate start = start_plate();
    draw_start_screen_base(cr, start.cx(), 185);
    draw_plate(cr, start, "START", 44);
    fade_right_edge_to_white(cr);
    return canvas.save(out);
}

bool make_start(const std::filesystem::path& out) {
    Canvas canvas(kStartScreen);
    // Title only: it takes the middle that the button has on the real one.
    draw_start_screen_base(canvas.cr(), kStageW / 2, 370);
    fade_right_edge_to_white(canvas.cr());
    return canvas.save(out);
}

// ---------------------------------------------------------------------------
// Overlay cards (pause menu, game over)

// The opaque card that overlays sit on: a band across the whole window, holding the
// buttons with room on both sides. Only its top and bottom edges show, with a shadow
// along each; past x 600 it fades out with everything else on the panel.
void draw_card(cairo_t* cr, double y, double h) {
    const double x = kArtLeft - 40, w = kArtRight - kArtLeft + 80;  // past both sides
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
    Canvas canvas(kPanelScreen);
    cairo_t* cr = canvas.cr();
    // Everything on the card shares the plates' axis.
    const Plate upper = upper_plate(), lower = lower_plate();
    const double cx = upper.cx();

    draw_card(cr, 196, 326);

    select_font(cr, 30);
    centred_text(cr, "MENU", cx, 243, kInk);
    cairo_set_source_rgba(cr, kInk.r, kInk.g, kInk.b, 0.15);
    cairo_rectangle(cr, cx - 250, 272, 500, 2);
    cairo_fill(cr);

    draw_plate(cr, upper, "NEW GAME", 36);
    draw_plate(cr, lower, "CLOSE", 36);
    fade_right_edge_out(cr);
    return canvas.save(out);
}

bool make_game_over(const std::filesystem::path& out) {
    Canvas canvas(kPanelScreen);
    cairo_t* cr = canvas.cr();
    const Plate button = lower_plate();
    const double cx = button.cx();

    draw_card(cr, 236, 286);

    // A row of small cubes as a header ornament.
    for (int i = 0; i < 5; ++i) {
        draw_cube(cr, cx - 2.5 * 22 + 2 + i * 22, 254, 18, kCubeColours[i]);
    }

    select_font(cr, 62);
    centred_text(cr, "GAME OVER", cx, 338 + 3, kInk, 0.2);
    centred_text(cr, "GAME OVER", cx, 338, kInk);

    draw_plate(cr, button, "NEW GAME", 36);
    fade_right_edge_out(cr);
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
    add_stop(p, 0.0, rgb(0x3A5AD4));
    add_stop(p, 1.0, rgb(0x1D3190));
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
