#pragma once
#include <memory>
#include <vector>

#include "shell/app_context.hpp"

typedef struct _GdkPixbuf GdkPixbuf;

namespace orvi::shell {
struct PixbufUnref {
  void operator()(GdkPixbuf* pixbuf) const;
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufUnref>;

// The embedded icon files of at most `largest` pixels, decoded, smallest first. A file that
// does not decode is left out.
std::vector<Pixbuf> icon_pixbufs(const AppContext& context, int largest);
}  // namespace orvi::shell
