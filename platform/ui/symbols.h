#pragma once

#include <string>
#include <vector>

#include "platform/base/geometry.h"
#include "platform/desktop/color.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

// The pictograms a system symbol name stands for. Each is drawn from the desktop's icon
// theme where a freedesktop symbolic icon of that meaning is installed, else from the
// program's own drawing among its resources (symbols/NAME.svg), recoloured to the colour
// of the text it stands in.

// The symbolic icon names that show `symbol`, best first; empty for a symbol no icon of the
// naming scheme means.
const std::vector<std::string>& iconNamesFor(const std::string& symbol);
// Every symbol the program names.
std::vector<std::string> knownSymbols();
// The SVG file `symbol` is drawn from; empty when there is none.
std::string symbolFile(const std::string& symbol);
// The program's own drawing of `symbol` among the installed bundle's resources; empty when
// there is none.
std::string fallbackSymbolFile(const std::string& symbol);
// Draws `symbol` inside `rect` (user space of `cr`), keeping its aspect, in `color`.
// False when it has no picture.
bool drawSymbol(cairo_t* cr, const std::string& symbol, const Rect& rect, const Color& color);
// The same from a given SVG file.
bool drawSymbolFile(cairo_t* cr, const std::string& file, const Rect& rect, const Color& color);

}  // namespace platform::ui
