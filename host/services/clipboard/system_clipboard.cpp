/*
 * Carries out the clipboard calls on GTK's CLIPBOARD selection. Text and images use GTK's own
 * setters. HTML is offered through gtk_clipboard_set_with_data with a heap HtmlOffer: provide_html
 * serves it on each request, and release_html deletes it when ownership passes on. Reads put the
 * move-only callback in a heap Pending and pass it as user data. The GTK callback takes it back
 * into a unique_ptr, so it is freed right after its one call.
 */
#include "host/services/clipboard/system_clipboard.h"

#include <gtk/gtk.h>

#include <cstring>
#include <memory>

#include "host/system/gobject_ref.h"

namespace korvane::services {
namespace {

GtkClipboard* clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

// The HTML offer: kept alive by GTK until another owner takes the clipboard.
struct HtmlOffer {
  std::string html;
  std::string text;
};
// Info numbers registered with the targets. provide_html compares against them to choose which
// form to hand out.
constexpr guint kHtmlTarget = 1;
constexpr guint kTextTarget = 0;

// GTK calls this each time another program asks for the data. Any info other than kHtmlTarget
// comes from one of the text targets, so it gets the plain text.
void provide_html(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  const auto* offer = static_cast<const HtmlOffer*>(data);
  if (info == kHtmlTarget) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string("text/html"), 8,
                           reinterpret_cast<const guchar*>(offer->html.data()),
                           static_cast<gint>(offer->html.size()));
  } else {
    gtk_selection_data_set_text(selection, offer->text.data(),
                                static_cast<gint>(offer->text.size()));
  }
}

// Runs when the clipboard changes owner or is cleared. Once GTK has accepted the offer, this is
// the only place it is freed.
void release_html(GtkClipboard*, gpointer data) { delete static_cast<HtmlOffer*>(data); }

template <class Done>
struct Pending {
  Done done;
};

// A tightly packed RGBA copy of any 8-bit pixbuf (GTK may hand RGB or padded rows).
ClipboardImage image_from_pixbuf(GdkPixbuf* pixbuf) {
  // A pixbuf without alpha gets a new copy with an opaque alpha channel added, adopted because the
  // copy is a new reference. One that already has alpha is retained as it is.
  auto held =
      gdk_pixbuf_get_has_alpha(pixbuf)
          ? system::GObjectRef<GdkPixbuf>::retain(pixbuf)
          : system::GObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  GdkPixbuf* rgba = held.get();
  ClipboardImage image;
  image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
  image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
  // Rows are copied one at a time because the rowstride may be larger than width * 4. Only the
  // first width * 4 bytes of each row are taken; for example, width 5 takes 20 bytes even if the
  // stride is 24.
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
  const std::size_t row = std::size_t{image.width} * 4;
  image.rgba.resize(row * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    std::memcpy(image.rgba.data() + y * row, pixels + std::size_t(y) * stride, row);
  }
  return image;
}

}  // namespace

void write_clipboard_text(const std::string& text) {
  gtk_clipboard_set_text(clipboard(), text.data(), static_cast<gint>(text.size()));
}

void write_clipboard_html(const std::string& html, const std::optional<std::string>& alternative) {
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, kHtmlTarget);
  gtk_target_list_add_text_targets(list, kTextTarget);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  // Without an alternative, the text form is the HTML itself.
  auto* offer = new HtmlOffer{html, alternative.value_or(html)};
  // On success GTK owns the offer and will call release_html. On failure no callback will run, so
  // the offer is deleted here.
  if (gtk_clipboard_set_with_data(clipboard(), targets, static_cast<guint>(count), provide_html,
                                  release_html, offer)) {
    // Marks every target as storable, so keep_clipboard_after_exit can hand the HTML to a
    // clipboard manager.
    gtk_clipboard_set_can_store(clipboard(), nullptr, 0);
  } else {
    delete offer;
  }
  // gtk_clipboard_set_with_data keeps its own copy of the targets, so the table and list are freed
  // in both outcomes.
  gtk_target_table_free(targets, count);
  gtk_target_list_unref(list);
}

void write_clipboard_image(const ClipboardImage& image) {
  // The pixbuf copies the bytes, so the page's buffer need not outlive the call.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  auto pixbuf = system::GObjectRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                static_cast<int>(image.height), static_cast<int>(image.width * 4)));
  gtk_clipboard_set_image(clipboard(), pixbuf.get());
  g_bytes_unref(bytes);
}

void clear_clipboard() {
  // Clearing gives up only what this program owns: take the clipboard first, then let it go.
  gtk_clipboard_set_text(clipboard(), "", 0);
  gtk_clipboard_clear(clipboard());
}

void read_clipboard_text(std::move_only_function<void(std::optional<std::string>)> done) {
  using Done = std::move_only_function<void(std::optional<std::string>)>;
  auto* pending = new Pending<Done>{std::move(done)};
  gtk_clipboard_request_text(
      clipboard(),
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
        // GTK passes null when nothing on the clipboard converts to text, and that becomes
        // nullopt. Otherwise the text is copied into a std::string before the callback returns.
        pending->done(text ? std::optional<std::string>(text) : std::nullopt);
      },
      pending);
}

void read_clipboard_image(std::move_only_function<void(std::optional<ClipboardImage>)> done) {
  using Done = std::move_only_function<void(std::optional<ClipboardImage>)>;
  auto* pending = new Pending<Done>{std::move(done)};
  gtk_clipboard_request_image(
      clipboard(),
      [](GtkClipboard*, GdkPixbuf* pixbuf, gpointer data) {
        std::unique_ptr<Pending<Done>> pending(static_cast<Pending<Done>*>(data));
        // An image with other than 8 bits per sample is reported as absent, because
        // image_from_pixbuf copies samples as single bytes.
        if (pixbuf == nullptr || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
          return pending->done(std::nullopt);
        }
        pending->done(image_from_pixbuf(pixbuf));
      },
      pending);
}

void keep_clipboard_after_exit() { gtk_clipboard_store(clipboard()); }

}  // namespace korvane::services
