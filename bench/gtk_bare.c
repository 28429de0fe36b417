// The anchor of the start-up benchmark: the least that a GTK 3 program does
// to show a window, one window with one label, drawn once. Run under
// first_frame_exit it ends right after its first frame; alone it stays until
// its window is closed.
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "gtk_bare");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  GtkWidget* label = gtk_label_new("TOVIK が見つかりません。ダウンロードページを開きます。");
  gtk_container_add(GTK_CONTAINER(window), label);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
