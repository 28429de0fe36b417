#include "ui/gtk/dialog_layout.h"

#include <pango/pangocairo.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/texts.h"
#include "platform/local_text.h"

namespace tovik::gtkui {

namespace {

// The Japanese faces the dialogs name are Windows fonts; IPA's gothic faces
// stand in for them where they are missing: the proportional one for the
// proportional dialog fonts, the fixed-pitch one for the fixed-pitch face.
constexpr char kProportionalFallback[] = "IPAPGothic,IPAGothic";
constexpr char kFixedPitchFallback[] = "MS Gothic,IPAGothic";

// MulDiv: the product divided with rounding, halves away from zero.
int MulDiv(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : -((-product + half) / denominator));
}

// Measures font in a context of map. A font map serves one thread only: a
// thread that measures ahead has a map of its own, of the same kind as the
// GTK thread's and reading the same font configuration.
BaseUnits Measure(PangoFontMap* map, const FontChoice& font) {
  BaseUnits units{6, 13};
  // A context of its own, not the screen's, so that the result does not
  // depend on the desktop's font settings.
  PangoContext* context = pango_font_map_create_context(map);
  if (context == nullptr) return units;
  pango_context_set_language(context, pango_language_from_string("ja"));
  PangoFontDescription* description = pango_font_description_new();
  pango_font_description_set_family(description, font.families.c_str());
  pango_font_description_set_absolute_size(description, font.pixelSize * PANGO_SCALE);
  pango_font_description_set_weight(description, static_cast<PangoWeight>(font.weight));

  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  if (width > 0) units.x = (width / 26 + 1) / 2;

  PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
  if (metrics != nullptr) {
    int cell = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(metrics)) +
               PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(metrics));
    if (cell > 0) units.y = cell;
    pango_font_metrics_unref(metrics);
  }
  g_object_unref(layout);
  pango_font_description_free(description);
  g_object_unref(context);
  return units;
}

bool SameFont(const FontChoice& a, const FontChoice& b) {
  return a.families == b.families && a.pixelSize == b.pixelSize && a.weight == b.weight;
}

// The fonts measured ahead and their figures. The font list does not change
// once the thread has started; the figures are handed over under the mutex.
struct MeasuredAhead {
  std::vector<FontChoice> fonts;
  std::mutex mutex;
  std::condition_variable measured;
  std::vector<BaseUnits> units;
  std::vector<bool> ready;
  bool started = false;
  // A process shows one dialog: once its font is taken, no other is wanted.
  bool stop = false;
  bool done = false;
  std::thread thread;

  ~MeasuredAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    if (thread.joinable()) thread.join();
  }

  void Run() {
    PangoFontMap* map = pango_cairo_font_map_new();
    for (size_t i = 0; i < fonts.size(); ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (stop) break;
      }
      BaseUnits figures = Measure(map, fonts[i]);
      std::lock_guard<std::mutex> lock(mutex);
      units[i] = figures;
      ready[i] = true;
      measured.notify_all();
    }
    g_object_unref(map);
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
    measured.notify_all();
  }
};

MeasuredAhead& Ahead() {
  static MeasuredAhead ahead;
  return ahead;
}

}  // namespace

FontChoice InstallDialogFont() {
  // 9 points on a 96-dpi screen: an em of 12 pixels.
  return {std::string("MS UI Gothic,") + kProportionalFallback, 12, 400};
}

FontChoice HostMissingDialogFont() {
  // 8 points on a 96-dpi screen: an em of 11 pixels.
  return {std::string("MS Shell Dlg,MS UI Gothic,") + kProportionalFallback, 11, 400};
}

FontChoice HeadingFont() {
  return {platform::LocalToDisplayText(texts::kFixedPitchFace) + "," + kFixedPitchFallback, 12,
          700};
}

FontChoice FooterFont() {
  return {platform::LocalToDisplayText(texts::kFixedPitchFace) + "," + kFixedPitchFallback, 10,
          400};
}

BaseUnits MeasureBaseUnits(const FontChoice& font) {
  MeasuredAhead& ahead = Ahead();
  for (size_t i = 0; i < ahead.fonts.size(); ++i) {
    if (!SameFont(ahead.fonts[i], font)) continue;
    std::unique_lock<std::mutex> lock(ahead.mutex);
    ahead.measured.wait(lock, [&] { return ahead.ready[i] || ahead.done; });
    ahead.stop = true;
    if (ahead.ready[i]) return ahead.units[i];
    break;  // the thread stopped before this font: measured here
  }
  return Measure(pango_cairo_font_map_get_default(), font);
}

void MeasureBaseUnitsAhead(std::vector<FontChoice> fonts) {
  MeasuredAhead& ahead = Ahead();
  if (ahead.started) return;
  ahead.started = true;
  ahead.units.resize(fonts.size());
  ahead.ready.assign(fonts.size(), false);
  ahead.fonts = std::move(fonts);
  try {
    ahead.thread = std::thread([&ahead] { ahead.Run(); });
  } catch (const std::system_error&) {
    ahead.fonts.clear();  // measured when asked for, as without this call
  }
}

PixelRect MapDialogRect(const BaseUnits& units, int x, int y, int width, int height) {
  int left = MulDiv(x, units.x, 4);
  int top = MulDiv(y, units.y, 8);
  int right = MulDiv(x + width, units.x, 4);
  int bottom = MulDiv(y + height, units.y, 8);
  return {left, top, right - left, bottom - top};
}

}  // namespace tovik::gtkui
