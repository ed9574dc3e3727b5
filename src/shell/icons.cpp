/*
 * Decodes the embedded PNG icons no larger than a given size into GdkPixbufs whose owning pointers
 * drop their reference when destroyed.
 */
#include "shell/icons.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace orvi::shell {
void PixbufUnref::operator()(GdkPixbuf* pixbuf) const {
  g_object_unref(pixbuf);
}

std::vector<Pixbuf> icon_pixbufs(const AppContext& context, int largest) {
  std::vector<Pixbuf> pixbufs;
  for (const IconFile& file : context.icon_files) {
    if (file.size > largest) continue;
    GInputStream* stream = g_memory_input_stream_new_from_data(
        file.png.data(), static_cast<gssize>(file.png.size()), nullptr);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
    // The pixbuf has already been read in full from the stream, so the stream's reference can be
    // dropped here.
    g_object_unref(stream);
    if (pixbuf) pixbufs.emplace_back(pixbuf);
  }
  return pixbufs;
}
}  // namespace orvi::shell
