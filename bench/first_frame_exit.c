// LD_PRELOAD library for the start-up benchmark: the program it is loaded
// into ends with status 0 as soon as its first top-level window has been
// drawn and the X server has taken the drawing, so that the time of the
// whole process is the time from its start to its first frame. Works on any
// GTK 3 program, unchanged: it wraps gtk_init and gtk_init_check, and after
// the real one it watches every top-level window that is mapped.
//
//   LD_PRELOAD=bench/libfirst_frame_exit.so PROGRAM ...
//
// FIRST_FRAME_HOLD=SECONDS keeps the process, with its main loop stopped,
// that long before it ends, so that a screenshot shows what the first frame
// drew and nothing later.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static gboolean window_drawn = FALSE;

// The frame's painting is over: the window's pixels were copied to its X
// window when the painting ended, and the round trip makes sure that the
// server has carried that out. Whatever the program does after its first
// frame (focus changes, a second frame) is not timed.
static void FramePainted(GdkFrameClock* clock, gpointer data) {
  (void)clock;
  (void)data;
  if (!window_drawn) return;
  gdk_display_sync(gdk_display_get_default());
  const char* hold = getenv("FIRST_FRAME_HOLD");
  if (hold != NULL) sleep((unsigned)atoi(hold));
  _exit(0);
}

// After everything of the window was drawn into the frame.
static gboolean WindowDrawn(GtkWidget* window, cairo_t* cr, gpointer data) {
  (void)window;
  (void)cr;
  (void)data;
  window_drawn = TRUE;
  return FALSE;
}

static void WindowRealized(GtkWidget* window, gpointer data) {
  (void)data;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
  if (clock != NULL) g_signal_connect(clock, "after-paint", G_CALLBACK(FramePainted), NULL);
}

// GTK emits "draw" only on widgets that have a handler of it (it calls the
// class's own drawing directly otherwise), so a handler goes on each
// top-level window as it is made; "map" and "realize" are always emitted.
static gboolean RealizeEmitted(GSignalInvocationHint* hint, guint count, const GValue* params,
                               gpointer data) {
  (void)hint;
  (void)count;
  (void)data;
  GObject* instance = g_value_get_object(&params[0]);
  if (GTK_IS_WINDOW(instance) && gtk_widget_is_toplevel(GTK_WIDGET(instance))) {
    WindowRealized(GTK_WIDGET(instance), NULL);
    g_signal_connect_after(instance, "draw", G_CALLBACK(WindowDrawn), NULL);
  }
  return TRUE;  // stay hooked
}

static void HookRealize(void) {
  guint signal = g_signal_lookup("realize", GTK_TYPE_WIDGET);
  if (signal != 0) g_signal_add_emission_hook(signal, 0, RealizeEmitted, NULL, NULL);
}

static void* Real(const char* name) {
  void* function = dlsym(RTLD_NEXT, name);
  if (function == NULL) {
    fprintf(stderr, "first_frame_exit: %s not found\n", name);
    _exit(127);
  }
  return function;
}

gboolean gtk_init_check(int* argc, char*** argv) {
  gboolean (*real)(int*, char***) = (gboolean(*)(int*, char***))Real("gtk_init_check");
  gboolean opened = real(argc, argv);
  if (opened) HookRealize();
  return opened;
}

void gtk_init(int* argc, char*** argv) {
  void (*real)(int*, char***) = (void (*)(int*, char***))Real("gtk_init");
  real(argc, argv);
  HookRealize();
}
